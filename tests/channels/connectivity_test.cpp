// The connectivity monitor, its TCP probe and the connectivity repository over it.
#include "platform/connectivity_monitor.h"
#include "repositories/connectivity_repository.h"
#include "support/fake_system.h"
#include "support/log_capture.h"
#include "support/virtual_time.h"
#include "support/wait.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

// Drives a connectivity monitor by hand and records what its listeners hear. The test answers each
// check through a fake probe and moves a virtual clock to bring the next one; a finding passes
// from the probe to the monitor, and the repository's listeners append their name and the finding
// to one shared list, so its order shows the order of the calls. The later tests use real loopback
// sockets instead, with virtual time still driving the timeouts and the intervals between checks.
class ConnectivityTest : public ::testing::Test {
protected:
    VirtualClock clock;
    VirtualTimers timers{clock};
    // The monitor below owns this object through its unique_ptr; the raw pointer is kept so that
    // tests can answer checks. It has to be declared before the monitor, whose initializer uses
    // it, as do the timers.
    FakeProbe *probe = new FakeProbe;
    ConnectivityMonitor monitor{std::unique_ptr<ConnectivityProbe>(probe), timers.source(), 10s, false};
    ConnectivityRepository repository{monitor};
    QStringList calls;

    // The caller must keep the returned subscription, because releasing it ends the calls. The
    // explicit std::function is needed since a lambda and nullptr have no common type for the
    // conditional.
    Subscription helper(const QString &name, bool withOffline = true)
    {
        return repository.listen([this, name] { calls << name + ":connected"; },
                                 withOffline ? std::function<void()>([this, name] { calls << name + ":offline"; })
                                             : nullptr);
    }
};

} // namespace

TEST_F(ConnectivityTest, StartsOnFirstListenerAndChecksEveryTenSeconds)
{
    // Three whole intervals pass without a listener, and still no check is made.
    timers.advance(30s);
    EXPECT_EQ(probe->checks, 0);
    EXPECT_FALSE(monitor.isStarted());
    auto a = helper("a");
    EXPECT_EQ(probe->checks, 1); // at once
    probe->answer(true);
    timers.advance(10s);
    EXPECT_EQ(probe->checks, 2);
    probe->answer(true);
    // The second check came at 10 s and the third is due at 20 s, so 19 s must still show two.
    timers.advance(9s);
    EXPECT_EQ(probe->checks, 2);
    timers.advance(1s);
    EXPECT_EQ(probe->checks, 3);
}

TEST_F(ConnectivityTest, FirstFindingGoesToListenersPresentThenAndLaterOnlyChanges)
{
    auto a = helper("a");
    auto b = helper("b"); // joined while the first check runs: hears the first finding
    probe->answer(true);
    EXPECT_EQ(calls, (QStringList{"a:connected", "b:connected"}));

    calls.clear();
    auto late = helper("late"); // hears only changes
    timers.advance(10s);
    probe->answer(true); // no change: nobody is called
    EXPECT_TRUE(calls.isEmpty());
    timers.advance(10s);
    probe->answer(false);
    EXPECT_EQ(calls, (QStringList{"a:offline", "b:offline", "late:offline"}));
    calls.clear();
    timers.advance(10s);
    probe->answer(true);
    EXPECT_EQ(calls, (QStringList{"a:connected", "b:connected", "late:connected"}));
}

TEST_F(ConnectivityTest, ListenerWithoutOfflineIgnoresDisconnectedAndAReleasedOneIsNotCalled)
{
    auto quiet = helper("quiet", false);
    Subscription gone = helper("gone");
    // This first finding is an offline one, so only the listener that gave an offline callback
    // records it.
    probe->answer(false);
    EXPECT_EQ(calls, QStringList{"gone:offline"});
    calls.clear();
    gone.reset();
    timers.advance(10s);
    probe->answer(true);
    EXPECT_EQ(calls, QStringList{"quiet:connected"});
}

TEST_F(ConnectivityTest, ThrowingCallbackDoesNotStopTheOthers)
{
    LogCapture logs;
    // The throwing listener is registered before the good one, so an exception that escaped would
    // keep the good one from being called.
    Subscription bad = repository.listen([] { throw std::runtime_error("boom"); });
    auto good = helper("good");
    probe->answer(true);
    EXPECT_EQ(calls, QStringList{"good:connected"});
    EXPECT_EQ(logs.errors("ConnectivityMonitor:onStatus"), 1);
}

TEST(TcpConnectivityProbe, ReachableListeningPortUnreachableClosedPortAndTimeout)
{
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTcpServer server;
    // Without a port argument the system picks a free one, which serverPort() then reports.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QObject context;
    std::optional<bool> result;

    // The server speaks no TLS although the URL is https, so a true result can come only from the
    // TCP connection.
    auto open =
        TcpConnectivityProbe::forUrl(QStringLiteral("https://127.0.0.1:%1/jyx").arg(server.serverPort()), 3s, &timers);
    open->check(&context, [&](bool r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000ms));
    EXPECT_TRUE(*result);

    // A port bound but never listening refuses connections, and no other test running beside this
    // one can take it meanwhile (a closed server's port can be).
    const int refusing = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(refusing, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr *>(&address), &length), 0);
    const quint16 closedPort = ntohs(address.sin_port);
    // Emptied first, or the wait below would end at once on the previous result.
    result.reset();
    TcpConnectivityProbe closed(QStringLiteral("127.0.0.1"), closedPort, 3s, &timers);
    closed.check(&context, [&](bool r) { result = r; });
    // Virtual time stands still here, so the false comes from the refused connection and not from
    // the 3 s timeout.
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 10000ms));
    EXPECT_FALSE(*result);
    ::close(refusing);

    // A server that does not answer, on loopback: a listening socket whose accept queue is full
    // drops further connection requests, so the probe gives up after its timeout.
    const int full = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(full, 0);
    // Cleared because getsockname() stored the earlier socket's port here; with port 0, bind()
    // picks a new free one.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof(address);
    ASSERT_EQ(::bind(full, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ASSERT_EQ(::getsockname(full, reinterpret_cast<sockaddr *>(&address), &length), 0);
    ASSERT_EQ(::listen(full, 0), 0);
    // Nobody accepts these connections, and the sockets must stay alive to keep the queue full. On
    // Linux a backlog of 0 still admits one connection, so a single client would not be enough;
    // the second may never connect, which is why the wait's result is ignored.
    std::vector<std::unique_ptr<QTcpSocket>> queued;
    for (int i = 0; i < 2; ++i) {
        queued.push_back(std::make_unique<QTcpSocket>());
        queued.back()->connectToHost(QHostAddress::LocalHost, ntohs(address.sin_port));
        queued.back()->waitForConnected(1000);
    }
    result.reset();
    TcpConnectivityProbe silent(QStringLiteral("127.0.0.1"), ntohs(address.sin_port), 3s, &timers);
    silent.check(&context, [&](bool r) { result = r; });
    waitUntil([&] { return result.has_value(); }, 300ms); // never holds: the server stays silent
    EXPECT_FALSE(result.has_value()) << "the probe gave up before its timeout";
    // The timeout fires inside advance(), so the result is there without another wait.
    timers.advance(3s);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    queued.clear();
    ::close(full);
}

TEST(ConnectivityMonitorForApi, FindsTheApiServerAndLosesItWhenItStops)
{
    VirtualClock clock;
    VirtualTimers timers{clock};
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    auto monitor =
        ConnectivityMonitor::forApi(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()), timers.source());
    QStringList calls;
    ConnectivityRepository repository(*monitor);
    Subscription listening = repository.listen([&] { calls << "connected"; }, [&] { calls << "offline"; });
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 1; }, 10000ms));
    server.close();
    // Closing the server calls nobody by itself; the loss is found by the next check, 10 s of
    // virtual time later.
    timers.advance(10s);
    ASSERT_TRUE(waitUntil([&] { return calls.size() == 2; }, 10000ms));
    EXPECT_EQ(calls, (QStringList{"connected", "offline"}));
}
