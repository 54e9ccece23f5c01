// Requests per second of ApiClient for a trivial JSON-RPC method against the in-process fake
// service over HTTPS (keep-alive connections): the client's own overhead per request.
#include "api/api_client.h"
#include "core/app_logs.h"
#include "support/fake_service.h"
#include "support/test_tls.h"
#include "support/wait.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace merrow;
using namespace merrow::test;

// Times batches of concurrent posts: each iteration starts a whole batch, then waits for its
// replies. Service, client and request body are built once before the timed loop, so their set-up
// stays out of the figure. A request that fails or doesn't finish ends the run with an error.
static void ApiClientPostTrivialRpc(benchmark::State &state)
{
    trustTestCa();
    FakeService fake;
    fake.onRpc("ping", FakeReply::result(true));
    ApiClientConfig config;
    config.userAgent = QStringLiteral("JsSIP bench");
    config.timers = TimeSource::system().timers;
    ApiClient client(config);
    const QString url = fake.baseUrl() + QStringLiteral("/jyx");
    const Json body = ApiClient::rpcRequest(QStringLiteral("ping"), Json::object());
    const int inFlight = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<TaskProbe<Json>> probes;
        for (int i = 0; i < inFlight; ++i)
            probes.push_back(startTask(client.post(url, body)));
        // Waiting starts only after the whole batch is posted; waiting inside the loop above would
        // send the requests one by one.
        for (auto &probe : probes) {
            if (!probe.wait() || probe.error()) {
                state.SkipWithError("request failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
    // kIsRate divides the total by the elapsed time: 1000 iterations of 6 requests in 2 s give
    // 3000.
    state.counters["requests/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * inFlight), benchmark::Counter::kIsRate);
}
// Rates use wall time, since CPU time would leave out waiting for replies.
BENCHMARK(ApiClientPostTrivialRpc)->Arg(1)->Arg(6)->UseRealTime();

int main(int argc, char **argv)
{
    // Qt's event loop needs the application object before any benchmark runs.
    QCoreApplication app(argc, argv);
    log().ensureInitialized(false); // lines are dropped, as in a shipped build
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
