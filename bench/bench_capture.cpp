// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-capture against the pyserial script a rig builder would write
// (bench/capture_pyserial.py), on the same simulated line in one run: the
// CPU each takes per waveform, and whether the program's memory stays flat
// over a long run.

#include "BenchSupport.h"
#include "SimProcess.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct ChildCost {
    double cpuSeconds = 0;
    long maxResidentKiB = 0;
    int status = -1;
};

// Runs a program to its end and tells what it cost.
ChildCost runChild(const QStringList& command)
{
    std::vector<QByteArray> arguments;
    for (const QString& argument : command)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    ChildCost cost;
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return cost;
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    cost.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    cost.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    cost.maxResidentKiB = usage.ru_maxrss;
    return cost;
}

ChildCost capture(const QString& device, int rounds, const QString& out)
{
    return runChild({QStringLiteral(VELMORIT_CAPTURE_BINARY), QStringLiteral("-q"), QStringLiteral("-p"), device,
                     QStringLiteral("--repeat"), QString::number(rounds), QStringLiteral("-o"), out,
                     QStringLiteral(":acq1:mem")});
}

ChildCost script(const QString& device, int rounds, const QString& out)
{
    return runChild({QStringLiteral("/usr/bin/python3"), QStringLiteral(PYSERIAL_SCRIPT), device,
                     QString::number(rounds), out});
}

void BM_CaptureCpuPerWaveform(benchmark::State& state)
{
    constexpr int kRounds = 40;
    TestEnv env;
    SimProcess sim;
    std::vector<double> program;
    std::vector<double> peer;
    for (auto _ : state) {
        const ChildCost ours = capture(sim.device(), kRounds, env.workDir() + "/capture.csv");
        const ChildCost theirs = script(sim.device(), kRounds, env.workDir() + "/script.csv");
        if (ours.status != 0 || theirs.status != 0) {
            state.SkipWithError("a run failed");
            return;
        }
        program.push_back(ours.cpuSeconds / kRounds * 1e3);
        peer.push_back(theirs.cpuSeconds / kRounds * 1e3);
        state.SetIterationTime(ours.cpuSeconds);
    }
    state.counters["capture_ms_cpu_per_waveform"] = median(program);
    state.counters["pyserial_ms_cpu_per_waveform"] = median(peer);
    state.counters["ratio"] = median(program) / median(peer);
}
BENCHMARK(BM_CaptureCpuPerWaveform)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CaptureMemoryOverRounds(benchmark::State& state)
{
    TestEnv env;
    SimProcess sim;
    ChildCost few;
    ChildCost many;
    for (auto _ : state) {
        few = capture(sim.device(), 10, env.workDir() + "/few.csv");
        many = capture(sim.device(), 200, env.workDir() + "/many.csv");
        state.SetIterationTime(many.cpuSeconds);
    }
    if (few.status != 0 || many.status != 0)
        state.SkipWithError("a run failed");
    state.counters["max_rss_10_rounds_KiB"] = double(few.maxResidentKiB);
    state.counters["max_rss_200_rounds_KiB"] = double(many.maxResidentKiB);
    state.counters["growth_KiB"] = double(many.maxResidentKiB - few.maxResidentKiB);
}
BENCHMARK(BM_CaptureMemoryOverRounds)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

VELMORIT_BENCH_MAIN(QCoreApplication)
