// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Start-up: from process start until the window is shown with the port
// probe done, against a minimal Qt window program started the same way.

#include "BenchSupport.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QProcess>

#include <benchmark/benchmark.h>

namespace {

double runOnce(const QString& mode, const TestEnv& env)
{
    QProcess app;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configDir());
    app.setProcessEnvironment(environment);
    app.setWorkingDirectory(env.workDir());
    QElapsedTimer timer;
    timer.start();
    app.start(QStringLiteral(STARTUP_APP), {mode});
    app.waitForFinished(30000);
    return double(timer.nsecsElapsed()) / 1e6;
}

void startup(benchmark::State& state, bool pinned)
{
    TestEnv env;
    Pty line;
    // Pinned: COM1 is the line and the other probed ports lead nowhere.
    // Unpinned: the probe looks for the machine's serial devices itself.
    if (pinned)
        env.pinOnly({{QStringLiteral("COM1"), line.devicePath()}});
    std::vector<double> program;
    std::vector<double> minimal;
    for (auto _ : state) {
        program.push_back(runOnce(QStringLiteral("velmorit"), env));
        minimal.push_back(runOnce(QStringLiteral("minimal"), env));
        state.SetIterationTime(program.back() / 1e3);
    }
    state.counters["velmorit_ms"] = median(program);
    state.counters["minimal_ms"] = median(minimal);
    state.counters["ratio"] = median(program) / median(minimal);
}

void BM_StartupPinnedPorts(benchmark::State& state)
{
    startup(state, true);
}
BENCHMARK(BM_StartupPinnedPorts)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartupSearchingPorts(benchmark::State& state)
{
    startup(state, false);
}
BENCHMARK(BM_StartupSearchingPorts)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VELMORIT_BENCH_MAIN(QCoreApplication)
