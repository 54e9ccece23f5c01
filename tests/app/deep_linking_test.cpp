/*
 * Checks how a link from the system becomes a phone number and reaches the application.
 * tryGetPhoneNumberFromUri() filters and cleans the link. AppDeepLinking gets its links from the
 * source given to ensureInitialized(): the number of the start link is kept until it is taken, and
 * numbers from later links go to the registered handlers. A handler stays registered only as long
 * as its Subscription is held.
 */
#include "app/app_deep_linking.h"
#include "core/app_logs.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace merrow;

namespace {

class FakeLinkSource final : public DeepLinkSource {
public:
    std::optional<QString> initialLink() const override { return initial; }
    // The tests look at the results right after this call without running an event loop, so the
    // handlers must have finished when it returns.
    void send(const QString &link) { Q_EMIT linkReceived(link); }
    std::optional<QString> initial;
};

} // namespace

TEST(AppDeepLinking, CleaningTable)
{
    // Ten thousand digits pass whole: the cleaning sets no upper limit on the length.
    const QString longLink = QStringLiteral("tel:+") + QString(10'000, QLatin1Char('1'));
    const std::vector<std::pair<std::optional<QString>, std::optional<QString>>> cases = {
        {"tel:+38 (044) 123-45-67", "+380441234567"},
        {"tel:+38%20(044)%20123-45-67", "+380441234567"},
        {"callto:john_doe", "john_doe"},
        {"callto:john.doe", "johndoe"},
        {"qvtel:0441234567", "0441234567"},
        {"qvmsg:+380441234567", "+380441234567"},
        {"tel:+12", std::nullopt},
        {"tel:+123", "+123"},
        {"tel:7", std::nullopt},
        {"tel:12", "12"},
        {"tel:+1+2+3", "+1+2+3"},
        {"tel:+abc", std::nullopt},
        {"tel:abc-def", "abcdef"},
        {"TEL:+380441234567", "+380441234567"},
        {"mailto:someone@example.com", std::nullopt},
        {"https://example.com/123", std::nullopt},
        {"tel://380441234567", std::nullopt},
        {"380441234567", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
        {"tel:", std::nullopt},
        {"tel:\xD0\x9E\xD0\xBB\xD0\xB5\xD0\xB3 12", "12"},
        {longLink, QStringLiteral("+") + QString(10'000, QLatin1Char('1'))},
    };
    for (const auto &[link, expected] : cases)
        EXPECT_EQ(AppDeepLinking::tryGetPhoneNumberFromUri(link), expected) << link.value_or("<none>").toStdString();
}

TEST(AppDeepLinking, StartNumberComesFromTheStartLink)
{
    FakeLinkSource source;
    source.initial = QStringLiteral("tel:+380441234567");
    AppDeepLinking links;
    links.ensureInitialized(source);
    EXPECT_EQ(links.getInitialNumber(), "+380441234567");
    // Asked twice because reading must leave the number in place; only takeInitialNumber() clears
    // it.
    EXPECT_EQ(links.getInitialNumber(), "+380441234567");
    EXPECT_EQ(links.takeInitialNumber(), "+380441234567");
    EXPECT_EQ(links.takeInitialNumber(), std::nullopt) << "taken once";
    EXPECT_EQ(links.getInitialNumber(), std::nullopt);

    FakeLinkSource refused;
    refused.initial = QStringLiteral("mailto:x@y.z");
    AppDeepLinking other;
    other.ensureInitialized(refused);
    EXPECT_EQ(other.getInitialNumber(), std::nullopt);
}

TEST(AppDeepLinking, HandlersRunInOrderAndAFailureDoesNotStopTheOthers)
{
    FakeLinkSource source;
    AppDeepLinking links;
    links.ensureInitialized(source);
    std::vector<QString> calls;
    Subscription first = links.addPhoneHandler([&](const QString &n) { calls.push_back("1:" + n); });
    // The exception has to be stopped inside AppDeepLinking, or it would leave send() and the
    // third handler would not run.
    Subscription failing = links.addPhoneHandler([&](const QString &) { throw std::runtime_error("boom"); });
    Subscription third = links.addPhoneHandler([&](const QString &n) { calls.push_back("3:" + n); });

    source.send(QStringLiteral("tel:+380441234567"));
    source.send(QStringLiteral("mailto:x@y.z"));
    source.send(QStringLiteral("callto:7"));
    // Only the first link gets through: mailto is no phone scheme, and "7" is too short.
    EXPECT_EQ(calls, (std::vector<QString>{"1:+380441234567", "3:+380441234567"}));
    // A link that arrives while running does not become the start number.
    EXPECT_EQ(links.getInitialNumber(), std::nullopt);
}

TEST(AppDeepLinking, HandlerIsRemovedWithItsOwner)
{
    FakeLinkSource source;
    AppDeepLinking links;
    links.ensureInitialized(source);
    std::vector<QString> calls;
    struct Owner {
        Subscription token;
    };
    auto owner = std::make_unique<Owner>();
    owner->token = links.addPhoneHandler([&](const QString &n) { calls.push_back(n); });
    source.send(QStringLiteral("tel:101"));
    EXPECT_EQ(links.handlerCount(), 1u);
    // Destroying the owner destroys its token, which removes the handler without an explicit call.
    owner.reset();
    EXPECT_EQ(links.handlerCount(), 0u);
    // No handler: the number is dropped, nothing breaks.
    source.send(QStringLiteral("tel:102"));
    EXPECT_EQ(calls, (std::vector<QString>{"101"}));

    // A handler that unregisters itself while the link is delivered.
    Subscription self;
    int selfCalls = 0;
    self = links.addPhoneHandler([&](const QString &) {
        ++selfCalls;
        // Drops the registration while its own handler is still running, so delivery must cope
        // with the list changing under it. The next link then finds no handler, and the count
        // stays at 1.
        self.reset();
    });
    source.send(QStringLiteral("tel:103"));
    source.send(QStringLiteral("tel:104"));
    EXPECT_EQ(selfCalls, 1);

    // A subscription that outlives the deep-link object does nothing when released.
    Subscription outliving;
    {
        AppDeepLinking shortLived;
        outliving = shortLived.addPhoneHandler([](const QString &) {});
        EXPECT_TRUE(outliving.isActive());
    }
    // The token has noticed that its registry is gone, so releasing it later touches nothing.
    EXPECT_FALSE(outliving.isActive());
}

TEST(AppDeepLinking, SourceDestroyedStopsTheStream)
{
    AppDeepLinking links;
    int calls = 0;
    // Registered before there is a source, and kept when the source is replaced. One link from
    // each source makes the expected count of 2.
    Subscription token = links.addPhoneHandler([&](const QString &) { ++calls; });
    {
        FakeLinkSource source;
        links.ensureInitialized(source);
        source.send(QStringLiteral("tel:101"));
    }
    FakeLinkSource next;
    links.ensureInitialized(next);
    next.send(QStringLiteral("tel:102"));
    EXPECT_EQ(calls, 2);
}
