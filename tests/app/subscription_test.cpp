// The one subscription token and the ordered listener list that hands it out.
#include "core/listener_list.h"
#include "core/subscription.h"

#include <QObject>

#include <gtest/gtest.h>

#include <optional>

using namespace merrow;

namespace {

// A source that counts the releases of the one subscription it hands out.
struct CountingSource {
    // Stands for the life of the source. A subscription does not keep it alive, and once it is
    // gone the release is no longer called.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    int releases = 0;
    // The release counts through `this`, so a source must not be copied or moved while its
    // subscriptions are held: the count would go to the old object.
    Subscription subscribe()
    {
        return Subscription(alive, [this] { ++releases; });
    }
};

} // namespace

TEST(Subscription, ReleasesOnceWhetherResetOrDestroyed)
{
    CountingSource source;
    {
        // Two resets and then the destructor give three chances to release, and the count must
        // still be 1. The second block releases through the destructor alone and brings it to 2.
        Subscription subscription = source.subscribe();
        EXPECT_TRUE(subscription.isActive());
        subscription.reset();
        subscription.reset();
        EXPECT_FALSE(subscription.isActive());
    }
    EXPECT_EQ(source.releases, 1);
    {
        Subscription subscription = source.subscribe();
    }
    EXPECT_EQ(source.releases, 2);
}

TEST(Subscription, MovingHandsOverTheReleaseAndAssigningReleasesTheOldOne)
{
    CountingSource first;
    CountingSource second;
    Subscription held = first.subscribe();
    Subscription moved = std::move(held);
    held.reset(); // moved from: holds nothing
    EXPECT_EQ(first.releases, 0);
    // Assigning first releases what `moved` held, so first goes to 1. The temporary on the right
    // has handed its release over, so its destruction leaves second at 0.
    moved = second.subscribe();
    EXPECT_EQ(first.releases, 1);
    EXPECT_EQ(second.releases, 0);
    moved = Subscription();
    EXPECT_EQ(second.releases, 1);
}

TEST(Subscription, OutlivingItsSourceReleasesNothing)
{
    Subscription outliving;
    int releases = 0;
    {
        // The only owner, so the token dies with this block while the subscription lives on.
        auto alive = std::make_shared<int>(0);
        outliving = Subscription(alive, [&releases] { ++releases; });
    }
    EXPECT_FALSE(outliving.isActive());
    outliving.reset();
    EXPECT_EQ(releases, 0);
}

TEST(Subscription, OfAConnectionDisconnectsAndOutlivesItsSender)
{
    int pings = 0;
    // Held in an optional so that the test can destroy the sender midway.
    std::optional<QObject> sender(std::in_place);
    // Qt emits objectNameChanged only when the name really changes, so each ping needs a new name.
    const auto ping = [&sender](const char *name) { sender->setObjectName(QString::fromLatin1(name)); };
    Subscription connection =
        Subscription::ofConnection(QObject::connect(&*sender, &QObject::objectNameChanged, [&pings] { ++pings; }));
    ping("a");
    connection.reset();
    ping("b");
    EXPECT_EQ(pings, 1);

    connection =
        Subscription::ofConnection(QObject::connect(&*sender, &QObject::objectNameChanged, [&pings] { ++pings; }));
    sender.reset();
    connection.reset(); // the sender is gone: nothing to disconnect, nothing breaks
    EXPECT_EQ(pings, 1);
}

TEST(ListenerList, EachSubscriptionRemovesItsOwnListenerAndReportsIt)
{
    ListenerList<std::function<void()>> list;
    QStringList calls;
    int released = 0;
    Subscription a = list.add([&calls] { calls << "a"; }, [&released] { ++released; });
    Subscription b = list.add([&calls] { calls << "b"; });
    // Does the same as the first listener. Resetting `a` must remove that one and leave this one,
    // so the order left is b, a.
    Subscription again = list.add([&calls] { calls << "a"; });
    list.forEach([](const std::function<void()> &listener) { listener(); });
    EXPECT_EQ(calls, (QStringList{"a", "b", "a"}));

    calls.clear();
    a.reset();
    list.forEach([](const std::function<void()> &listener) { listener(); });
    EXPECT_EQ(calls, (QStringList{"b", "a"}));
    EXPECT_EQ(released, 1);
    EXPECT_EQ(list.size(), 2u);
}

TEST(ListenerList, AListenerThatRemovesItselfStaysAliveUntilItsCallReturns)
{
    ListenerList<std::function<void()>> list;
    Subscription self;
    QStringList calls;
    auto witness = std::make_shared<int>(0);
    self = list.add([&self, &calls, witness] {
        self.reset();
        calls << QString::number(witness.use_count()); // its captures are still there
    });
    // Leaves the listener's own capture as the one owner, so the use count it notes during the
    // call is 1. The second delivery adds nothing, as the listener is gone by then.
    witness.reset();
    list.forEach([](const std::function<void()> &listener) { listener(); });
    list.forEach([](const std::function<void()> &listener) { listener(); });
    EXPECT_EQ(calls, QStringList{"1"});
    EXPECT_TRUE(list.empty());
}

TEST(ListenerList, DeliveryStopsWhenACallDestroysTheList)
{
    auto list = std::make_unique<ListenerList<std::function<void()>>>();
    QStringList calls;
    // Captures the list pointer by reference and destroys the list in the middle of its own
    // delivery. The second listener is still subscribed at that moment but must not be called.
    Subscription first = list->add([&] {
        calls << "first";
        list.reset();
    });
    Subscription second = list->add([&calls] { calls << "second"; });
    list->forEach([](const std::function<void()> &listener) { listener(); });
    EXPECT_EQ(calls, QStringList{"first"});
    first.reset(); // the list is gone: releasing does nothing
    second.reset();
}
