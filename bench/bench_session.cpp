// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// A long session on the real window, offscreen: saving the log of 100
// waveforms against copying a file of the same size, and the CPU a quiet
// connected line costs.

#include "BenchSupport.h"
#include "poll/files/LogFile.h"
#include "sim/Instrument.h"
#include "tests/support/PollFakes.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"
#include "ui/CommandCombo.h"
#include "ui/LogMemo.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

// Sets the command field to ":acq1:mem", then for each of `count` rounds sends it, feeds the
// simulated channel-1 block as the reply and ticks the session's quiet timer three times before
// the next send.
void fillWithWaveforms(TForm1& form, int count)
{
    form.findChild<CommandCombo*>("ComboBox1")->setFieldText(":acq1:mem");
    const std::string block = sim::waveformBlock(1);
    for (int i = 0; i < count; ++i) {
        form.session().SendCurrentCommand();
        form.session().CaptureResponse(block.data(), std::int32_t(block.size()));
        for (int tick = 0; tick < 3; ++tick)
            form.session().TickQuietTimer();
    }
}

// Builds the window's log once before the loop, so each of the 15 iterations times only saveLog
// writing that text to kLogFileName and then a `cp` of the written file to copy.csv. Only the
// save's time is the iteration time; the copy of a file the same size is the yardstick for the
// save_over_cp ratio of the two medians.
void BM_SaveHundredWaveforms(benchmark::State& state)
{
    TestEnv env;
    FakeErrors errors;
    TForm1 form(&errors);
    form.show();
    fillWithWaveforms(form, 100);
    std::vector<double> saves;
    std::vector<double> copies;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        saveLog(form.log().logText(), QString::fromLatin1(kLogFileName), errors);
        saves.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        QProcess::execute(QStringLiteral("cp"), {QString::fromLatin1(kLogFileName), QStringLiteral("copy.csv")});
        copies.push_back(double(timer.nsecsElapsed()) / 1e6);
        // The times are kept in milliseconds, but SetIterationTime takes seconds, so a 12 ms save
        // is passed as 0.012.
        state.SetIterationTime(saves.back() / 1e3);
    }
    // The size is read from the file the last iteration wrote, so it is the size of what was saved
    // and copied.
    state.counters["file_MB"] = double(QFile(kLogFileName).size()) / 1e6;
    state.counters["save_ms"] = median(saves);
    state.counters["cp_ms"] = median(copies);
    state.counters["save_over_cp"] = median(saves) / median(copies);
    // FakeErrors collects every iteration's messages, so one failed save in any of the 15 runs
    // marks the whole benchmark as failed once its counters are set.
    if (!errors.messages.isEmpty())
        state.SkipWithError("the save failed");
}
BENCHMARK(BM_SaveHundredWaveforms)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

// Pins COM1 to a pseudo-terminal, so the window connects to a line on which nothing arrives, and
// measures the process's CPU while the window sits idle on it.
void BM_IdleConnected(benchmark::State& state)
{
    TestEnv env;
    Pty line;
    env.pinOnly({{"COM1", line.devicePath()}});
    FakeErrors errors;
    TForm1 form(&errors);
    form.show();
    // Waits until the window is exposed, so that showing and painting it are not part of the idle
    // figure.
    QTest::qWaitForWindowExposed(&form);
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    // Records whether the port was still open at the end, so a low figure from a window that never
    // connected can be told apart from a real one.
    state.counters["connected"] = form.session().driverForTests().IsOpen() ? 1 : 0;
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_IdleConnected)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The floor to hold the figure above against: an empty Qt window with a
// 10 ms and a 100 ms timer that do nothing.
void BM_IdleBareQtTimers(benchmark::State& state)
{
    QWidget window;
    window.show();
    QTimer poll;
    QTimer tick;
    QObject::connect(&poll, &QTimer::timeout, [] {});
    QObject::connect(&tick, &QTimer::timeout, [] {});
    poll.start(10);
    tick.start(100);
    double percent = 0;
    for (auto _ : state) {
        percent = cpuPercentOver(10000);
        state.SetIterationTime(10.0);
    }
    state.counters["cpu_percent_of_a_core"] = percent;
}
BENCHMARK(BM_IdleBareQtTimers)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

VELMORIT_BENCH_MAIN(QApplication)
