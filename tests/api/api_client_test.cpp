/*
 * Runs ApiClient over real local sockets and checks both what goes out on the wire and how replies
 * and failures come back, as Json or as an ApiErrorKind with its text. A typical test scripts a
 * reply on the fake server, keyed by RPC method or by verb and path, builds a client from
 * testClientConfig, starts the request as a task and reads the value with get() or the failure
 * through failureOf. The config carries the timers: the system's, or VirtualTimers that the test
 * advances by hand once the socket event it needs has happened. A client counts its failures and
 * holds back its next request, so the table-driven tests build a fresh client for each row.
 */
#include "support/api_test_support.h"

#include "core/app_debug.h"
#include "core/app_version.h"
#include "support/virtual_time.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

using namespace merrow;
using namespace merrow::test;
using namespace std::chrono_literals;

namespace {

using ApiClientFake = FakeServiceTest;

// The fake server picks its scripted reply by this method name, so a test that needs a special
// reply passes its own name here and to onRpc.
Json ping(const QString &method = QStringLiteral("ping"))
{
    return ApiClient::rpcRequest(method, Json::object());
}

// Copied out of the exception by value, so a test can compare both parts after the probe and its
// error are gone.
struct Outcome {
    ApiErrorKind kind;
    QString text;
};

// Uses EXPECT and not ASSERT because GoogleTest's ASSERT macros return without a value and so work
// only in void functions. The 15 s is how long the test itself waits, apart from the client's own
// timeouts.
Outcome failureOf(const TaskProbe<Json> &probe)
{
    EXPECT_TRUE(probe.wait(15s));
    EXPECT_TRUE(probe.error()) << "the request did not fail";
    // With no error there is nothing to classify. The check above has already failed the test, and
    // the empty text matches none of the texts expected here.
    if (!probe.error())
        return {ApiErrorKind::errorResponse, {}};
    auto e = classified(probe.error());
    return {e->kind(), e->message()};
}

// Nothing happens for 19.999 s of virtual time; at 20 s the request fails as `kind`.
void expectFailsAfterTwentySeconds(VirtualTimers &timers, const TaskProbe<Json> &probe, ApiErrorKind kind,
                                   const QString &text)
{
    // Virtual time moves only through advance(), so the client's timeout must already be running
    // at this point. Callers therefore wait first until the server side has seen the connection or
    // the request.
    timers.advance(19999ms);
    EXPECT_FALSE(probe.isDone());
    timers.advance(1ms);
    const Outcome outcome = failureOf(probe);
    EXPECT_EQ(outcome.kind, kind);
    EXPECT_EQ(outcome.text, text);
}

} // namespace

TEST_F(ApiClientFake, SendsBaseHeadersOnceAndTheBodyAsJson)
{
    fake.onRpc("ping", FakeReply::result("pong"));
    ApiClient client(testClientConfig(TimeSource::system().timers));
    const Json reply = startTask(client.post(fake.baseUrl() + "/jyx", ping())).get();
    EXPECT_EQ(reply["result"], "pong");
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "POST");
    EXPECT_EQ(request.path, "/jyx");
    EXPECT_EQ(request.header("user-agent"), "JsSIP linux merrow-desk 1.0.0 main 0123456789abcdef");
    // Counted apart from the value, so that a second copy of the header fails the test.
    EXPECT_EQ(request.headerCount("user-agent"), 1);
    EXPECT_EQ(request.header("Content-Type"), "application/json; charset=UTF-8");
    EXPECT_EQ(request.headerCount("Content-Type"), 1);
    // Compared as raw text, so the key order and the absence of spaces are checked too.
    EXPECT_EQ(request.body, R"({"id":"1","method":"ping","params":{}})");
    EXPECT_EQ(client.errorCount(), 0);
}

TEST_F(ApiClientFake, HeadersSetOnOneClientStayForItsLaterRequestsOnly)
{
    // Two clients talk to the same server, which shows that the headers belong to one client and
    // are not shared.
    fake.onRpc("ping", FakeReply::result(true));
    ApiClient withKey(testClientConfig(TimeSource::system().timers));
    ApiClient other(testClientConfig(TimeSource::system().timers));
    withKey.setHeaders({{"auth-key", "first"}});
    startTask(withKey.post(fake.baseUrl() + "/qel-api-v3", ping())).get();
    // The name differs from the first call only in case and must replace that header: the next
    // request carries one auth-key, "second", and not both values.
    withKey.setHeaders({{"Auth-Key", "second"}, {"x-project-id", "7"}});
    // No reply is scripted for this GET, and its outcome does not matter: wait() only lets it
    // finish so that its recorded headers can be read.
    startTask(withKey.get(fake.baseUrl() + "/calls/list")).wait();
    startTask(other.post(fake.baseUrl() + "/qel-api-v3", ping())).get();

    ASSERT_EQ(fake.requests().size(), 3u);
    EXPECT_EQ(fake.requests()[0].header("auth-key"), "first");
    EXPECT_EQ(fake.requests()[1].header("auth-key"), "second");
    EXPECT_EQ(fake.requests()[1].headerCount("auth-key"), 1);
    EXPECT_EQ(fake.requests()[1].header("x-project-id"), "7");
    // setHeaders adds to the base headers and leaves the user agent in place.
    EXPECT_EQ(fake.requests()[1].header("user-agent"), fake.requests()[0].header("user-agent"));
    EXPECT_EQ(fake.requests()[2].headerCount("auth-key"), 0);
    EXPECT_EQ(fake.requests()[2].headerCount("x-project-id"), 0);
}

TEST_F(ApiClientFake, GetReturnsAnyJsonAndSendsPercentEncodedQueryValues)
{
    // The reply is a list on purpose: get() hands back any JSON, while post() refuses a list as
    // unableToProcess.
    fake.onRest("GET", "/calls/list", FakeReply::json(Json::array({{{"calldate", "2026-01-15"}}})));
    ApiClient client(testClientConfig(TimeSource::system().timers));
    // The third value holds the characters that would break a query if left bare: & would start a
    // new pair, and + may be read as a space. "a&b=c d+é" becomes a%26b%3Dc%20d%2B%C3%A9, with é
    // as two UTF-8 bytes.
    const QString url = ApiClient::withQuery(fake.baseUrl() + "/calls/list",
                                             {{"from", "2026-01-08"},
                                              {"filters", "employee_number=101"},
                                              {"auth-key", "a&b=c d+é"},
                                              {"order", "calldate desc"}});
    const Json reply = startTask(client.get(url)).get();
    ASSERT_TRUE(reply.is_array());
    EXPECT_EQ(reply[0]["calldate"], "2026-01-15");
    ASSERT_EQ(fake.requests().size(), 1u);
    const FakeRequest &request = fake.requests().front();
    EXPECT_EQ(request.verb, "GET");
    // The raw query is compared because a decoded one would look the same for different encodings.
    // It also shows that the pairs keep the order they were given in.
    EXPECT_EQ(request.rawQuery,
              "from=2026-01-08&filters=employee_number%3D101&auth-key=a%26b%3Dc%20d%2B%C3%A9&order=calldate%20desc");
    EXPECT_EQ(request.queryValue("auth-key"), QStringLiteral("a&b=c d+é"));
    EXPECT_EQ(request.queryValue("filters"), "employee_number=101");
}

// Every status outside 200..299 is a failure classified by the status.
TEST_F(ApiClientFake, StatusesAreClassified)
{
    // 400, 401 and 403 share one kind, while 402 and 502 have no kind of their own and end up as
    // unexpectedError.
    const struct {
        int status;
        ApiErrorKind kind;
        const char *text;
    } cases[] = {
        {400, ApiErrorKind::unauthorizedRequest, "Unauthorized request error occurred"},
        {401, ApiErrorKind::unauthorizedRequest, "Unauthorized request error occurred"},
        {402, ApiErrorKind::unexpectedError, "Unexpected error occurred"},
        {403, ApiErrorKind::unauthorizedRequest, "Unauthorized request error occurred"},
        {404, ApiErrorKind::notFound, "Not found request error occurred"},
        {408, ApiErrorKind::requestTimeout, "Connection request timeout"},
        {409, ApiErrorKind::conflict, "Error due to a conflict"},
        {429, ApiErrorKind::tooManyRequests, "Too many requests"},
        {500, ApiErrorKind::internalServerError, "Internal Server Error"},
        {502, ApiErrorKind::unexpectedError, "Unexpected error occurred"},
        {503, ApiErrorKind::serviceUnavailable, "Service unavailable"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        const QString method = QStringLiteral("status%1").arg(c.status);
        fake.onRpc(method, FakeReply::httpStatus(c.status));
        // A client that has failed once delays its next request, and these timers run in real
        // time. A new one per row avoids that wait and makes the count of 1 below exact.
        ApiClient client(testClientConfig(TimeSource::system().timers));
        const Outcome outcome = failureOf(startTask(client.post(fake.baseUrl() + "/jyx", ping(method))));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(client.errorCount(), 1);
    }
}

TEST_F(ApiClientFake, RepliesThatAreNotTheJsonObjectNeededAreClassified)
{
    // Two kinds are told apart: JSON that breaks off in the middle is a formatException, while a
    // body that is not JSON, is empty or is valid JSON but no object is unableToProcess.
    const struct {
        const char *name;
        FakeReply reply;
        ApiErrorKind kind;
        const char *text;
    } cases[] = {
        {"html page with 200", FakeReply::raw("<html><body>Welcome</body></html>"), ApiErrorKind::unableToProcess,
         "Unable to process the data"},
        {"plain text", FakeReply::raw("OK", "text/plain"), ApiErrorKind::unableToProcess, "Unable to process the data"},
        {"empty body", FakeReply::raw("", "text/html"), ApiErrorKind::unableToProcess, "Unable to process the data"},
        {"broken json", FakeReply::raw("{\"result\": tru", "application/json"), ApiErrorKind::formatException,
         "Format error occurred"},
        {"json list", FakeReply::json(Json::array({1, 2})), ApiErrorKind::unableToProcess,
         "Unable to process the data"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Scripting the same method again replaces the reply of the previous row.
        fake.onRpc("odd", c.reply);
        ApiClient client(testClientConfig(TimeSource::system().timers));
        const Outcome outcome = failureOf(startTask(client.post(fake.baseUrl() + "/jyx", ping("odd"))));
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(outcome.text, c.text);
    }
}

TEST_F(ApiClientFake, RepliesNestedBeyondTheLimitAreFormatErrors)
{
    // The reply object is one level; the lists inside make up the rest.
    const auto nested = [](int lists) {
        // nested(2) gives {"result":[[]]}, which is three levels deep: the object and two lists.
        return QByteArray("{\"result\":") + QByteArray(lists, '[') + QByteArray(lists, ']') + "}";
    };
    ApiClient client(testClientConfig(TimeSource::system().timers));
    // maxJsonDepth - 1 lists plus the object make exactly maxJsonDepth levels, the deepest reply
    // that is accepted. The first pass of the loop below adds one list and is refused.
    fake.onRpc("deep", FakeReply::raw(nested(maxJsonDepth - 1), "application/json"));
    const Json reply = startTask(client.post(fake.baseUrl() + "/jyx", ping("deep"))).get();
    EXPECT_TRUE(reply["result"].is_array());

    // A 200 KB reply nested 100,000 deep is refused while it is read, long before anything copies it.
    for (const int lists : {maxJsonDepth, 100000}) {
        SCOPED_TRACE(lists);
        fake.onRpc("deep", FakeReply::raw(nested(lists), "application/json"));
        // One client serves both passes, so the second request follows a failure and may be held
        // back. The wait in failureOf leaves room for that.
        const Outcome outcome = failureOf(startTask(client.post(fake.baseUrl() + "/jyx", ping("deep"))));
        EXPECT_EQ(outcome.kind, ApiErrorKind::formatException);
        EXPECT_EQ(outcome.text, "Format error occurred");
    }
}

TEST_F(ApiClientFake, RefusedPortIsNoInternetConnection)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    // Listening first lets the system choose a free port; closing it leaves a port where nothing
    // answers, so the connection is refused. A fixed number could belong to another program.
    closed.close();
    ApiClient client(testClientConfig(TimeSource::system().timers));
    const Outcome outcome =
        failureOf(startTask(client.post(QStringLiteral("https://127.0.0.1:%1/jyx").arg(port), ping())));
    EXPECT_EQ(outcome.kind, ApiErrorKind::noInternetConnection);
    EXPECT_EQ(outcome.text, "No internet connection");
}

TEST_F(ApiClientFake, ConnectionClosedInTheMiddleOfTheBodyIsServiceUnavailable)
{
    // The server was reached and had begun its reply, so this counts as a fault of the service and
    // not as a missing connection, unlike the refused port.
    fake.onRpc("cut", FakeReply::cutMidBody());
    ApiClient client(testClientConfig(TimeSource::system().timers));
    const Outcome outcome = failureOf(startTask(client.post(fake.baseUrl() + "/jyx", ping("cut"))));
    EXPECT_EQ(outcome.kind, ApiErrorKind::serviceUnavailable);
    EXPECT_EQ(outcome.text, "Service unavailable");
}

TEST_F(ApiClientFake, UntrustedCertificateIsBadCertificate)
{
    // The default TLS configuration is shared by the whole process. The test swaps its certificate
    // authorities for the system's own, which do not vouch for the fake server.
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    QSslConfiguration untrusting = saved;
    untrusting.setCaCertificates(QSslConfiguration::systemCaCertificates());
    QSslConfiguration::setDefaultConfiguration(untrusting);
    // Puts the old configuration back however the test ends; otherwise later tests in this process
    // would fail their TLS handshakes.
    struct Restore {
        QSslConfiguration config;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(config); }
    } restore{saved};

    fake.onRpc("ping", FakeReply::result(true));
    ApiClient client(testClientConfig(TimeSource::system().timers));
    const Outcome outcome = failureOf(startTask(client.post(fake.baseUrl() + "/jyx", ping())));
    EXPECT_EQ(outcome.kind, ApiErrorKind::badCertificate);
    EXPECT_EQ(outcome.text, "Invalid SSL certificate");
    // The handshake fails before any HTTP is written, so neither headers nor body reach the
    // server.
    EXPECT_TRUE(fake.requests().empty());
}

// A server that accepts the TCP connection and never starts TLS: the connect phase times out
// after 20 s.
TEST_F(ApiClientFake, SilentServerTimesOutWhileConnectingAfterTwentySeconds)
{
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets open, since a closed one would end the request as a dropped
    // connection and not as a timeout. Declared after the server, it is destroyed first, so each
    // socket leaves its parent before the server deletes its remaining children.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (silent.hasPendingConnections())
            held.emplace_back(silent.nextPendingConnection());
    });
    VirtualClock clock;
    VirtualTimers timers(clock);
    ApiClient client(testClientConfig(&timers));
    auto probe = startTask(client.post(QStringLiteral("https://127.0.0.1:%1/jyx").arg(silent.serverPort()), ping()));
    // The connection is made in real time, so the test waits for it before it moves the virtual
    // clock.
    ASSERT_TRUE(waitUntil([&] { return !held.empty(); }));
    expectFailsAfterTwentySeconds(timers, probe, ApiErrorKind::connectTimeout, "Connection request timeout");
}

TEST_F(ApiClientFake, ServerThatNeverAnswersTimesOutWhileReceivingAfterTwentySeconds)
{
    fake.onRpc("slow", FakeReply::neverAnswer());
    VirtualClock clock;
    VirtualTimers timers(clock);
    ApiClient client(testClientConfig(&timers));
    auto probe = startTask(client.post(fake.baseUrl() + "/jyx", ping("slow")));
    // Once the server has the request, connecting and sending are over, and the 20 s count against
    // the receive phase. Advancing earlier could run out the timeout of another phase.
    ASSERT_TRUE(fake.waitForRequests(1));
    expectFailsAfterTwentySeconds(timers, probe, ApiErrorKind::receiveTimeout, "Connection receive timeout");
}

// A server that completes TLS but stops reading: the body cannot be written and the send phase
// times out (short timeout, real sockets).
TEST_F(ApiClientFake, ServerThatStopsReadingTimesOutWhileSending)
{
    QSslServer stalled;
    stalled.setSslConfiguration(testTls().serverConfiguration());
    // Plain pointers are enough here: the sockets stay children of the server, which deletes them.
    std::vector<QTcpSocket *> held;
    // This signal comes when a connection enters the pending queue, which for QSslServer is after
    // the TLS handshake, so the client is already past its connect phase.
    QObject::connect(&stalled, &QTcpServer::pendingConnectionAvailable, [&] {
        while (stalled.hasPendingConnections()) {
            QTcpSocket *socket = stalled.nextPendingConnection();
            // With a one-byte buffer Qt stops draining the socket; the system buffers fill up and
            // the client's writes stall.
            socket->setReadBufferSize(1);
            held.push_back(socket);
        }
    });
    ASSERT_TRUE(stalled.listen(QHostAddress::LocalHost));
    ApiClientConfig config = testClientConfig(TimeSource::system().timers);
    // Real timers are in use, so a short timeout spares the test a 20 s wait.
    config.sendTimeout = 300ms;
    ApiClient client(config);
    // 16 MiB is meant to exceed what the socket buffers on both sides can take in. A small body
    // would be written in full, and the request would move on to the receive phase.
    const Json big = ApiClient::rpcRequest("upload", Json{{"blob", std::string(16 * 1024 * 1024, 'a')}});
    auto probe = startTask(client.post(QStringLiteral("https://127.0.0.1:%1/jyx").arg(stalled.serverPort()), big));
    const Outcome outcome = failureOf(probe);
    EXPECT_EQ(outcome.kind, ApiErrorKind::sendTimeout);
    EXPECT_EQ(outcome.text, "Send timeout in connection with API server");
}

TEST_F(ApiClientFake, DestroyingTheClientCancelsItsRequests)
{
    fake.onRpc("slow", FakeReply::neverAnswer());
    auto client = std::make_unique<ApiClient>(testClientConfig(TimeSource::system().timers));
    auto probe = startTask(client->post(fake.baseUrl() + "/jyx", ping("slow")));
    ASSERT_TRUE(fake.waitForRequests(1));
    // The probe outlives the client, so the pending request must still finish, as cancelled, and
    // not leave its waiter hanging.
    client.reset();
    const Outcome outcome = failureOf(probe);
    EXPECT_EQ(outcome.kind, ApiErrorKind::requestCancelled);
    EXPECT_EQ(outcome.text, "Request Cancelled");
}

// After failures in a row (counted up to 3) the next request waits 1..count whole seconds before
// anything is sent; a success resets the count.
TEST_F(ApiClientFake, BacksOffAfterFailuresAndNotAfterASuccess)
{
    // Queued replies are used up first, in order: requests 1 to 4 get status 500, and from the
    // fifth on the standing reply answers.
    fake.queueRpc("flaky", FakeReply::httpStatus(500))
        .queueRpc("flaky", FakeReply::httpStatus(500))
        .queueRpc("flaky", FakeReply::httpStatus(500))
        .queueRpc("flaky", FakeReply::httpStatus(500))
        .onRpc("flaky", FakeReply::result(true));
    VirtualClock clock;
    VirtualTimers timers(clock);
    std::vector<int> draws;
    ApiClientConfig config = testClientConfig(&timers);
    // Replaces the random draw: max is the upper limit the client asks for, and returning it makes
    // each wait predictable. The recorded limits are checked at the end.
    config.randomSeconds = [&](int max) {
        draws.push_back(max);
        return max; // the longest wait
    };
    ApiClient client(config);
    const QString url = fake.baseUrl() + "/jyx";

    // expectedRequests is the total since the test began, this request included. With a back-off
    // of 0 the clock is not moved, so a request that waited on a timer would never be sent and the
    // check would fail.
    auto send = [&](std::size_t expectedRequests, Millis backOff) {
        auto probe = startTask(client.post(url, ping("flaky")));
        if (backOff > 0ms) {
            timers.advance(backOff - 1ms);
            EXPECT_EQ(fake.requests().size(), expectedRequests - 1) << "sent before the back-off ended";
            timers.advance(1ms);
        }
        EXPECT_TRUE(fake.waitForRequests(expectedRequests));
        // The request must be finished before the next one starts, because its result sets the
        // failure count that decides the next wait.
        EXPECT_TRUE(probe.wait());
        return probe;
    };

    EXPECT_TRUE(send(1, 0ms).error());
    EXPECT_EQ(client.errorCount(), 1);
    EXPECT_TRUE(send(2, 1s).error());
    EXPECT_TRUE(send(3, 2s).error());
    EXPECT_EQ(client.errorCount(), 3);
    // Three failures so far give a wait of 3 s. The fourth leaves the count at 3, so the fifth
    // request also waits 3 s and not 4.
    EXPECT_TRUE(send(4, 3s).error());
    EXPECT_EQ(client.errorCount(), 3); // at most 3
    EXPECT_FALSE(send(5, 3s).error());
    EXPECT_EQ(client.errorCount(), 0);
    EXPECT_FALSE(send(6, 0ms).error()); // at once after a success
    // Four draws for six requests: the first and the sixth start with a count of 0 and draw
    // nothing.
    EXPECT_EQ(draws, (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(ApiClientFake, ErrorRepliesAreReturnedAndLoggedWith32404OnlyAtDebugLevel)
{
    fake.onRpc("numberCode", FakeReply::error(32404, "No data"))
        .onRpc("textCode", FakeReply::error("32404", "No data as text"))
        .onRpc("otherCode", FakeReply::error(500, "Broken"));
    // An error inside an RPC reply is handed back as a value and does not count as a failure, so
    // one client can send all three requests without a back-off.
    ApiClient client(testClientConfig(TimeSource::system().timers));
    LogCapture logs;
    const Json numberCode = startTask(client.post(fake.baseUrl() + "/jyx", ping("numberCode"))).get();
    const Json textCode = startTask(client.post(fake.baseUrl() + "/jyx", ping("textCode"))).get();
    const Json otherCode = startTask(client.post(fake.baseUrl() + "/jyx", ping("otherCode"))).get();
    EXPECT_EQ(numberCode["error"]["code"], 32404);
    // The code keeps the type it was sent with. Only the number 32404 is logged as ignored; the
    // text "32404" gets a warning like other errors.
    EXPECT_EQ(textCode["error"]["code"], "32404");
    EXPECT_EQ(otherCode["error"]["message"], "Broken");
    EXPECT_EQ(client.errorCount(), 0);

    const QStringList ignored = logs.matching("ApiClient:post error ignored: ");
    ASSERT_EQ(ignored.size(), 1);
    EXPECT_TRUE(ignored[0].startsWith("[D]"));
    EXPECT_TRUE(ignored[0].contains(R"({"code":32404,"message":"No data"})"));
    // The colon right after "error" keeps the "error ignored" line out of this search, so the two
    // lists do not overlap.
    const QStringList warned = logs.matching("ApiClient:post error: ");
    ASSERT_EQ(warned.size(), 2);
    EXPECT_TRUE(warned[0].startsWith("[W]"));
    EXPECT_TRUE(warned[0].endsWith("ApiClient:post error: No data as text"));
    EXPECT_TRUE(warned[1].endsWith("ApiClient:post error: Broken"));
}

TEST_F(ApiClientFake, LogLinesCarryNoKeysOrTokens)
{
    fake.onRest("GET", "/calls/list", FakeReply::httpStatus(404));
    fake.onRpc("ping", FakeReply::error(1, "bad key"));
    ApiClient client(testClientConfig(TimeSource::system().timers));
    // Each secret value contains the word SECRET, so one search over the log lines covers them
    // all. The three requests take different paths: a failed status with a key in the URL, an RPC
    // error reply and a refused connection.
    client.setHeaders({{"Authorization", "Bearer TOKEN-SECRET"}, {"apikey", "APIKEY-SECRET"}});
    LogCapture logs;
    startTask(client.get(ApiClient::withQuery(fake.baseUrl() + "/calls/list", {{"auth-key", "AUTHKEY-SECRET"}})))
        .wait();
    ApiClient second(testClientConfig(TimeSource::system().timers)); // no back-off after the first client's failure
    second.setHeaders({{"apikey", "APIKEY-SECRET"}});
    startTask(second.post(fake.baseUrl() + "/jyx", ping())).wait();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    ApiClient refused(testClientConfig(TimeSource::system().timers));
    refused.setHeaders({{"Authorization", "Bearer TOKEN-SECRET"}});
    startTask(refused.get(QStringLiteral("https://127.0.0.1:%1/calls/list?auth-key=AUTHKEY-SECRET").arg(port))).wait();

    // Without any captured lines the loop below would pass without having checked anything.
    ASSERT_FALSE(logs.lines().isEmpty());
    for (const QString &line : logs.lines()) {
        EXPECT_FALSE(line.contains("SECRET")) << line.toStdString();
    }
    // Shows that the token really was sent, so its absence from the log is not due to its never
    // having been used.
    EXPECT_EQ(fake.requests()[0].header("Authorization"), "Bearer TOKEN-SECRET");
}

TEST(ApiClientRequests, JsonRpcBodiesKeepTheirKeyOrder)
{
    // The parameters stay in insertion order, "b" before "a", and are not sorted by name.
    EXPECT_EQ(ApiClient::rpcRequest("checkVersion", Json{{"b", 1}, {"a", 2}}).dump(),
              R"({"id":"1","method":"checkVersion","params":{"b":1,"a":2}})");
    // The id keeps the type it is given: the text "999" stays quoted here, and the number 1 below
    // does not.
    EXPECT_EQ(ApiClient::rpc2Request("getDialogs", Json::object(), "999").dump(),
              R"({"id":"999","jsonrpc":"2.0","method":"getDialogs","params":{}})");
    EXPECT_EQ(ApiClient::rpc2Request("getRealtimeUsers", Json::object(), 1).dump(),
              R"({"id":1,"jsonrpc":"2.0","method":"getRealtimeUsers","params":{}})");
}

TEST(ApiClientConfigForBuild, UserAgentNamesTheBuildAndTheProxyNeedsDebugMode)
{
    const AppVersion version(AppInfo{"merrow-desk", "1.2.3", "main", "0123456789abcdef0123", "linux"});
    AppDebug debug;
    debug.debugProxy = QStringLiteral("127.0.0.1:8888");
    // The proxy address is already set, but qelDebug is still off, so the address must not reach
    // the configuration.
    const ApiClientConfig production = ApiClientConfig::forBuild(version, debug);
    EXPECT_EQ(production.userAgent, "JsSIP linux merrow-desk 1.2.3 main 0123456789abcdef0123");
    EXPECT_FALSE(production.debugProxy);
    EXPECT_EQ(production.connectTimeout, 20s);
    EXPECT_EQ(production.sendTimeout, 20s);
    EXPECT_EQ(production.receiveTimeout, 20s);
    // Only this flag changes between the two builds, so it alone decides whether the proxy is
    // used.
    debug.qelDebug = true;
    EXPECT_EQ(ApiClientConfig::forBuild(version, debug).debugProxy, QStringLiteral("127.0.0.1:8888"));
}

// In debug mode with a proxy every request goes through it, with no direct fallback.
TEST_F(ApiClientFake, DebugProxyCarriesEveryConnection)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost));
    QByteArray received;
    // Declared after the buffer and so destroyed before it: no read handler can run once the
    // buffer is gone.
    std::vector<std::unique_ptr<QTcpSocket>> held;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        while (proxy.hasPendingConnections()) {
            QTcpSocket *socket = proxy.nextPendingConnection();
            // The socket is also the context object of the connection, so the handler goes away
            // with it.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] { received += socket->readAll(); });
            held.emplace_back(socket);
        }
    });
    fake.onRpc("ping", FakeReply::result(true));
    VirtualClock clock;
    VirtualTimers timers(clock);
    ApiClientConfig config = testClientConfig(&timers);
    config.debugProxy = QStringLiteral("127.0.0.1:%1").arg(proxy.serverPort());
    ApiClient client(config);
    auto probe = startTask(client.post(fake.baseUrl() + "/jyx", ping()));
    // The blank line ends the header block of the CONNECT request, so the whole request line has
    // arrived before it is compared.
    ASSERT_TRUE(waitUntil([&] { return received.contains("\r\n\r\n"); }));
    EXPECT_TRUE(received.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(fake.port()))) << received.toStdString();
    timers.advance(20s); // the proxy never answers: the connect phase times out
    EXPECT_TRUE(probe.wait());
    // The fake server is running and would answer this method, so an empty list proves that the
    // client did not go around the silent proxy.
    EXPECT_TRUE(fake.requests().empty());
}
