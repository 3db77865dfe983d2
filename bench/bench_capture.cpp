// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-capture against the pyserial script a rig builder would write
// (bench/capture_pyserial.py), on the same simulated line in one run: the
// CPU and the wake-ups each takes per waveform, the wake-ups of each while
// it waits between rounds, and whether the program's memory stays flat over
// a long run, with and without --limits.

#include "BenchSupport.h"
#include "tests/sim/SimProcess.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>

#include <benchmark/benchmark.h>

#include <csignal>

namespace {

// The voluntary context switches of all threads of a running process so
// far, from /proc/PID/task/*/status.
long wakeUpsSoFar(pid_t pid)
{
    long total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task + QStringLiteral("/status")));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                total += line.mid(24).trimmed().toLong();
    }
    return total;
}

// `baud`: the line's speed, for a simulator that sends at it; `limits`: a
// limits file each block is judged against.
ChildCost capture(const QString& device, int rounds, const QString& out, int baud = 0, const QString& limits = {})
{
    QStringList command{QStringLiteral(VELMORIT_CAPTURE_BINARY), QStringLiteral("-q"), QStringLiteral("-p"), device,
                        QStringLiteral("--repeat"), QString::number(rounds), QStringLiteral("-o"), out};
    if (baud > 0)
        command << QStringLiteral("--baud") << QString::number(baud);
    if (!limits.isEmpty())
        command << QStringLiteral("--limits") << limits;
    return runChild(command << QStringLiteral(":acq1:mem"));
}

ChildCost script(const QString& device, int rounds, const QString& out)
{
    return runChild({QStringLiteral("/usr/bin/python3"), QStringLiteral(PYSERIAL_SCRIPT), device,
                     QString::number(rounds), out});
}

// Two rounds a minute apart; the wake-ups per second of the wait between
// them, from a second after the simulator wrote the first reply's last
// byte (the quiet period and the log's writing are over by then), over
// `seconds`. Negative when the program did not run that long.
double idleWakeUpsPerSecond(SimProcess& sim, const QStringList& command, int seconds)
{
    const pid_t pid = spawnChild(command);
    if (pid <= 0)
        return -1;
    QProcess& simLog = sim.process();
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains("written ") && waited.elapsed() < 10000) {
        simLog.waitForReadyRead(100);
        said += simLog.readAll();
    }
    QThread::msleep(1000);
    const long before = wakeUpsSoFar(pid);
    QThread::msleep(1000 * seconds);
    const long after = wakeUpsSoFar(pid);
    int status = 0;
    const bool running = ::waitpid(pid, &status, WNOHANG) == 0;
    ::kill(pid, SIGTERM);
    waitChild(pid);
    if (!running || !said.contains("written "))
        return -1;
    return double(after - before) / seconds;
}

void BM_CaptureCpuPerWaveform(benchmark::State& state)
{
    constexpr int kRounds = 40;
    TestEnv env;
    SimProcess sim;
    std::vector<double> program;
    std::vector<double> peer;
    std::vector<double> programWakeUps;
    std::vector<double> peerWakeUps;
    for (auto _ : state) {
        const ChildCost ours = capture(sim.device(), kRounds, env.workDir() + "/capture.csv");
        const ChildCost theirs = script(sim.device(), kRounds, env.workDir() + "/script.csv");
        if (ours.status != 0 || theirs.status != 0) {
            state.SkipWithError("a run failed");
            return;
        }
        program.push_back(ours.cpuSeconds / kRounds * 1e3);
        peer.push_back(theirs.cpuSeconds / kRounds * 1e3);
        programWakeUps.push_back(double(ours.wakeUps) / kRounds);
        peerWakeUps.push_back(double(theirs.wakeUps) / kRounds);
        state.SetIterationTime(ours.cpuSeconds);
    }
    state.counters["capture_ms_cpu_per_waveform"] = median(program);
    state.counters["pyserial_ms_cpu_per_waveform"] = median(peer);
    state.counters["ratio"] = median(program) / median(peer);
    state.counters["capture_wakeups_per_waveform"] = median(programWakeUps);
    state.counters["pyserial_wakeups_per_waveform"] = median(peerWakeUps);
}
BENCHMARK(BM_CaptureCpuPerWaveform)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same on a line paced at its speed, as a real scope's is: a block
// takes 0.70 s on the wire at 115200 bit/s, 8.3 s at 9600.
void BM_CapturePacedCpuPerWaveform(benchmark::State& state)
{
    const int baud = int(state.range(0));
    const int rounds = baud >= 115200 ? 10 : 3;
    TestEnv env;
    SimProcess sim({QStringLiteral("--baud"), QString::number(baud)});
    ChildCost ours;
    ChildCost theirs;
    for (auto _ : state) {
        ours = capture(sim.device(), rounds, env.workDir() + "/capture.csv", baud);
        theirs = script(sim.device(), rounds, env.workDir() + "/script.csv");
        if (ours.status != 0 || theirs.status != 0) {
            state.SkipWithError("a run failed");
            return;
        }
        state.SetIterationTime(ours.cpuSeconds);
    }
    state.counters["capture_ms_cpu_per_waveform"] = ours.cpuSeconds / rounds * 1e3;
    state.counters["pyserial_ms_cpu_per_waveform"] = theirs.cpuSeconds / rounds * 1e3;
    state.counters["ratio"] = ours.cpuSeconds / theirs.cpuSeconds;
    state.counters["capture_wakeups_per_waveform"] = double(ours.wakeUps) / rounds;
    state.counters["pyserial_wakeups_per_waveform"] = double(theirs.wakeUps) / rounds;
}
BENCHMARK(BM_CapturePacedCpuPerWaveform)->Arg(115200)->Arg(9600)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_CaptureIdleWakeUps(benchmark::State& state)
{
    constexpr int kSeconds = 5;
    TestEnv env;
    // The simulator says when it has written each reply.
    SimProcess sim({QStringLiteral("--log")});
    double ours = -1;
    double theirs = -1;
    for (auto _ : state) {
        ours = idleWakeUpsPerSecond(sim,
                                    {QStringLiteral(VELMORIT_CAPTURE_BINARY), QStringLiteral("-q"), QStringLiteral("-p"),
                                     sim.device(), QStringLiteral("--repeat"), QStringLiteral("2"),
                                     QStringLiteral("--every"), QStringLiteral("60"), QStringLiteral("-o"),
                                     env.workDir() + "/idle.csv", QStringLiteral(":acq1:mem")},
                                    kSeconds);
        theirs = idleWakeUpsPerSecond(sim,
                                      {QStringLiteral("/usr/bin/python3"), QStringLiteral(PYSERIAL_SCRIPT), sim.device(),
                                       QStringLiteral("2"), env.workDir() + "/idle-script.csv", QStringLiteral("60")},
                                      kSeconds);
        state.SetIterationTime(2.0 * kSeconds);
    }
    if (ours < 0 || theirs < 0)
        state.SkipWithError("a run did not last");
    state.counters["capture_wakeups_per_s_between_rounds"] = ours;
    state.counters["pyserial_wakeups_per_s_between_rounds"] = theirs;
}
BENCHMARK(BM_CaptureIdleWakeUps)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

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

// --limits over a night: the resident memory of 10,000 rounds against that
// of 100, each block judged (the goal: within 2 MB), and the CPU a block's
// verdict adds, beside the same runs without limits. The runs take some
// 0.3 s a round (the reply's quiet period): about an hour in all.
void BM_CaptureLimitsOverRounds(benchmark::State& state)
{
    const int rounds = int(state.range(0));
    TestEnv env;
    SimProcess sim;
    const QString limits = env.workDir() + "/rig.limits";
    QFile file(limits);
    if (!file.open(QIODevice::WriteOnly)
        || file.write("[channel 1]\npeak_to_peak = 140 .. 160\nfrequency_hz = 499 .. 501 Hz\n") < 0) {
        state.SkipWithError("cannot write the limits file");
        return;
    }
    file.close();
    ChildCost judged;
    ChildCost plain;
    for (auto _ : state) {
        judged = capture(sim.device(), rounds, env.workDir() + "/judged.csv", 0, limits);
        plain = capture(sim.device(), rounds, env.workDir() + "/plain.csv");
        state.SetIterationTime(judged.cpuSeconds);
    }
    if (judged.status != 0 || plain.status != 0)
        state.SkipWithError("a run failed");
    state.counters["max_rss_judged_KiB"] = double(judged.maxResidentKiB);
    state.counters["max_rss_plain_KiB"] = double(plain.maxResidentKiB);
    state.counters["judged_ms_cpu_per_waveform"] = judged.cpuSeconds / rounds * 1e3;
    state.counters["plain_ms_cpu_per_waveform"] = plain.cpuSeconds / rounds * 1e3;
    state.counters["verdict_ms_cpu_per_waveform"] = (judged.cpuSeconds - plain.cpuSeconds) / rounds * 1e3;
}
BENCHMARK(BM_CaptureLimitsOverRounds)->Arg(100)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

VELMORIT_BENCH_MAIN(QCoreApplication)
