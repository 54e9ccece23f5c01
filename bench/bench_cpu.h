#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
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

// CPU seconds so far of this process's live threads, summed by thread name with digits dropped
// ("queue3:src" and "queue12:src" are both "queue:src"): which kinds of thread carry the load.
// Reads the scheduler's nanosecond counter of each thread.
inline std::map<std::string, double> threadCpuSecondsByKind()
{
    std::map<std::string, double> seconds;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        QFile schedstat(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
            continue; // the thread ended meanwhile
        std::string kind;
        for (char c : comm.readAll().trimmed().toStdString())
            if (c < '0' || c > '9')
                kind += c;
        seconds[kind] += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

// Prints to stderr, largest first, the percent of one core each kind of thread used between two
// readings `ms` milliseconds apart, divided by `share` (the number of call ends, say).
inline void printThreadKinds(const std::map<std::string, double> &before, const std::map<std::string, double> &after,
                             double ms, double share)
{
    std::vector<std::pair<double, std::string>> rows;
    for (const auto &[kind, total] : after) {
        const auto was = before.find(kind);
        const double used = total - (was == before.end() ? 0.0 : was->second);
        rows.emplace_back(100.0 * used / (ms / 1000.0) / share, kind);
    }
    std::sort(rows.rbegin(), rows.rend());
    for (const auto &[percent, kind] : rows)
        if (percent >= 0.005)
            std::fprintf(stderr, "  %-18s %6.2f %%\n", kind.c_str(), percent);
}

// cpuPercentPerSecond(windows), and to stderr, under `title`, what each kind of thread used in those
// windows divided by `share`.
inline std::vector<double> cpuPercentPerSecondByThread(int windows, const char *title, double share = 1.0)
{
    const auto before = threadCpuSecondsByKind();
    QElapsedTimer measured;
    measured.start();
    std::vector<double> percents = cpuPercentPerSecond(windows);
    std::fprintf(stderr, "%s by kind of thread:\n", title);
    printThreadKinds(before, threadCpuSecondsByKind(), double(measured.elapsed()), share);
    return percents;
}
