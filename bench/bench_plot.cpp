// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot's work on a log of 100 waveforms: reading it and drawing
// the pictures, in pages as the program does, as PNG and as SVG.

#include "BenchSupport.h"
#include "format/WaveformLog.h"
#include "plot/PagedPictures.h"
#include "plot/WaveformPlot.h"
#include "sim/Instrument.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

QByteArray hundredWaveforms()
{
    PollRig rig;
    for (int i = 0; i < 100; ++i)
        rig.exchange(i % 2 ? ":acq2:mem" : ":acq1:mem", QByteArray::fromStdString(sim::waveformBlock(1 + i % 2)));
    return rig.log.text;
}

void plot(benchmark::State& state, const QString& file)
{
    TestEnv env;
    const QByteArray log = hundredWaveforms();
    std::vector<double> reads;
    std::vector<double> draws;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const WaveformLogRead read = readWaveformLog(log);
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        if (read.waveforms.size() != 100 || !savePictures(read.waveforms, file, kDefaultPanelsPerPage).error.isEmpty())
            state.SkipWithError("no picture");
        draws.push_back(double(timer.nsecsElapsed()) / 1e6);
        state.SetIterationTime((reads.back() + draws.back()) / 1e3);
    }
    state.counters["log_MB"] = double(log.size()) / 1e6;
    state.counters["read_ms"] = median(reads);
    state.counters["draw_ms"] = median(draws);
}

void BM_PlotHundredWaveformsPng(benchmark::State& state)
{
    plot(state, QStringLiteral("w.png"));
}
BENCHMARK(BM_PlotHundredWaveformsPng)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlotHundredWaveformsSvg(benchmark::State& state)
{
    plot(state, QStringLiteral("w.svg"));
}
BENCHMARK(BM_PlotHundredWaveformsSvg)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

VELMORIT_BENCH_MAIN(QGuiApplication)
