#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <ctime>
#include <vector>

// Runs the event loop for `ms` milliseconds.
inline void spinFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time of the whole process (every thread) so far.
inline double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Percent of one core used by the process in each of `windows` one-second stretches of a running
// event loop.
inline std::vector<double> cpuPercentPerSecond(int windows)
{
    std::vector<double> percents;
    for (int i = 0; i < windows; ++i) {
        QElapsedTimer elapsed;
        elapsed.start();
        const double before = processCpuSeconds();
        spinFor(1000);
        percents.push_back(100.0 * (processCpuSeconds() - before) / (double(elapsed.nsecsElapsed()) / 1e9));
    }
    return percents;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
