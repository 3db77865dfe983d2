// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The cost of completing a waveform reply on the real window, offscreen:
// from the tick that ends the quiet period until the log holds the 4000
// lines and the window has repainted, for the 1st, 100th and 1000th
// waveform of one session; and the memory each waveform adds.

#include "BenchSupport.h"
#include "sim/Instrument.h"
#include "tests/support/PollFakes.h"
#include "tests/support/TestEnv.h"
#include "ui/CommandCombo.h"
#include "ui/LogMemo.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <string>

namespace {

struct Session {
    TestEnv env;
    FakeErrors errors;
    TForm1 form{&errors};
    const std::string block = sim::waveformBlock(1);

    Session()
    {
        form.show();
        QApplication::processEvents();
        form.findChild<CommandCombo*>("ComboBox1")->setFieldText(":acq1:mem");
    }

    // One waveform reply; returns the nanoseconds of its completion.
    double waveform()
    {
        form.session().SendCurrentCommand();
        WindowSession& receiver = form.session();
        for (std::size_t at = 0; at < block.size(); at += 2048) {
            const std::size_t size = std::min<std::size_t>(2048, block.size() - at);
            receiver.CaptureResponse(block.data() + at, std::int32_t(size));
        }
        receiver.TickQuietTimer();
        receiver.TickQuietTimer();
        QElapsedTimer timer;
        timer.start();
        receiver.TickQuietTimer();
        form.repaint();
        return double(timer.nsecsElapsed());
    }
};

// The median of the completions around the n-th, so one stray pause of the
// machine does not decide the figure.
double medianAround(const std::vector<double>& times, std::size_t n)
{
    const std::size_t from = n > 3 ? n - 3 : 1;
    return median({times.begin() + long(from - 1), times.begin() + long(std::min(n + 2, times.size()))});
}

void BM_WaveformCompletion(benchmark::State& state)
{
    constexpr std::size_t kWaveforms = 1000;
    std::vector<double> times;
    long before = 0;
    long after = 0;
    qsizetype logBytes = 0;
    for (auto _ : state) {
        Session session;
        session.waveform(); // warms caches and fonts up
        session.form.log().clearLog();
        QApplication::processEvents();
        before = residentKiB();
        times.clear();
        for (std::size_t i = 0; i < kWaveforms; ++i)
            times.push_back(session.waveform());
        after = residentKiB();
        logBytes = session.form.log().logText().size();
        state.SetIterationTime(0.001);
    }
    const double first = medianAround(times, 1);
    const double hundredth = medianAround(times, 100);
    const double thousandth = medianAround(times, 1000);
    state.counters["1st_ms"] = first / 1e6;
    state.counters["100th_ms"] = hundredth / 1e6;
    state.counters["1000th_ms"] = thousandth / 1e6;
    state.counters["100th_over_1st"] = hundredth / first;
    const double perWaveformKiB = double(after - before) / kWaveforms;
    const double textKiB = double(logBytes) / 1024.0 / kWaveforms;
    state.counters["rss_per_waveform_KiB"] = perWaveformKiB;
    state.counters["text_per_waveform_KiB"] = textKiB;
    state.counters["rss_over_text"] = perWaveformKiB / textKiB;
}
BENCHMARK(BM_WaveformCompletion)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VELMORIT_BENCH_MAIN(QApplication)
