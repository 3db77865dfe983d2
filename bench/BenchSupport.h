// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// Small helpers shared by the benchmarks.

#include "tests/support/ProcessCpu.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

inline long residentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The share of one core this process uses while its event loop runs for
// `milliseconds`, in percent.
inline double cpuPercentOver(int milliseconds)
{
    // A plain event loop: QTest::qWait would add wake-ups of its own.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    const double before = processCpuSeconds();
    loop.exec();
    return (processCpuSeconds() - before) / (milliseconds / 1000.0) * 100.0;
}

// A main() that makes the Qt application `App` (headless) and runs the
// benchmarks of the file.
#define VELMORIT_BENCH_MAIN(App)                                                                   \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                                   \
        App app(argc, argv);                                                                       \
        benchmark::Initialize(&argc, argv);                                                        \
        benchmark::RunSpecifiedBenchmarks();                                                       \
        benchmark::Shutdown();                                                                     \
        return 0;                                                                                  \
    }

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// A program run as a child of the benchmark, and what it cost.
struct ChildCost {
    double cpuSeconds = 0;
    // Voluntary context switches: each is a wait the program woke from.
    long wakeUps = 0;
    long maxResidentKiB = 0;
    int status = -1;
};

// Starts a program; 0 when it cannot be started.
inline pid_t spawnChild(const QStringList& command)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    return pid;
}

// Waits for a program started by spawnChild to end, and tells what it cost.
inline ChildCost waitChild(pid_t pid)
{
    ChildCost cost;
    int status = 0;
    rusage usage{};
    if (pid <= 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.wakeUps = usage.ru_nvcsw;
    cost.maxResidentKiB = usage.ru_maxrss;
    return cost;
}

// Runs a program to its end and tells what it cost.
inline ChildCost runChild(const QStringList& command)
{
    return waitChild(spawnChild(command));
}

