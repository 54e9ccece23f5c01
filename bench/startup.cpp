// Start-up to the first painted frame of the splash page, in-process on the offscreen platform.
#include "app/app_bootstrap.h"
#include "views/splash/splash_page.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

namespace {

// Installed on the application object, so events for every receiver pass through it; the cast
// picks out the paint events of the splash page.
class FirstPaint : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<merrow::SplashPage *>(watched))
            painted = true;
        // False hands the event on, so the page still paints.
        return false;
    }
};

void BM_StartupToFirstPaint(benchmark::State &state)
{
    for (auto _ : state) {
        FirstPaint spy;
        qApp->installEventFilter(&spy);
        {
            merrow::AppBootstrap bootstrap;
            merrow::runStartup(bootstrap);
            QElapsedTimer guard;
            guard.start();
            // The wait gives up after 5000 ms, so a page that stays unpainted can't hang the run.
            while (!spy.painted && guard.elapsed() < 5000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!spy.painted)
                state.SkipWithError("the splash page was never painted");
            // Paused before the block closes, which keeps the destruction of the bootstrap out of
            // the measurement.
            state.PauseTiming();
        }
        qApp->removeEventFilter(&spy);
        // Carries out pending deleteLater calls while the clock is stopped, not in the next
        // iteration.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

int main(int argc, char **argv)
{
    // Has to precede QApplication, whose constructor loads the platform plugin. A platform already
    // chosen in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
