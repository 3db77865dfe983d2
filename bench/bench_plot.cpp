// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot's work on a log of 100 waveforms: reading it and drawing
// the pictures, in pages as the program does, as PNG and as SVG. And
// velmorit-plot -o NAME.sr on logs of 100 to 10000 blocks, beside a Python
// zipfile script doing the same (bench/session_zipfile.py) in the same run.

#include "BenchSupport.h"
#include "format/WaveformLog.h"
#include "plot/PagedPictures.h"
#include "plot/WaveformPlot.h"
#include "sim/Instrument.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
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

// The 100 waveforms' log, again and again to `blocks` blocks, as a file.
bool writeLogOf(const QString& path, int blocks)
{
    static const QByteArray hundred = hundredWaveforms();
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < blocks / 100; ++i) {
        if (file.write(hundred) != hundred.size())
            return false;
    }
    return file.flush();
}

// Wall time and the largest resident set of a child, run to its end. The
// resident set is GNU time's: wait4's counts a child spawned from this
// process at the parent's size.
struct Run {
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

Run timed(const QStringList& command)
{
    const QString peakFile = QStringLiteral("peak.txt");
    QElapsedTimer timer;
    timer.start();
    const ChildCost cost = runChild(QStringList{QStringLiteral("/usr/bin/time"), QStringLiteral("-f"), QStringLiteral("%M"),
                                                QStringLiteral("-o"), peakFile}
                                    + command);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    QFile peak(peakFile);
    const long kib = peak.open(QIODevice::ReadOnly) ? peak.readAll().trimmed().toLong() : 0;
    return {seconds, kib, cost.status == 0 && kib > 0};
}

void BM_SessionAgainstZipfile(benchmark::State& state)
{
    TestEnv env;
    const int blocks = int(state.range(0));
    if (!writeLogOf(QStringLiteral("scope.csv"), blocks))
        state.SkipWithError("no log");
    Run velmorit;
    Run zipfile;
    for (auto _ : state) {
        velmorit = timed({QStringLiteral(VELMORIT_PLOT_BINARY), QStringLiteral("-o"), QStringLiteral("v.sr"),
                          QStringLiteral("scope.csv")});
        zipfile = timed({QStringLiteral("/usr/bin/python3"), QStringLiteral(SESSION_ZIPFILE_SCRIPT),
                         QStringLiteral("scope.csv"), QStringLiteral("p.sr")});
        if (!velmorit.ok || !zipfile.ok)
            state.SkipWithError("a session was not written");
        state.SetIterationTime(velmorit.seconds);
    }
    state.counters["velmorit_s"] = velmorit.seconds;
    state.counters["zipfile_s"] = zipfile.seconds;
    state.counters["ratio"] = velmorit.seconds / zipfile.seconds;
    state.counters["velmorit_peak_MiB"] = double(velmorit.peakKiB) / 1024;
    state.counters["zipfile_peak_MiB"] = double(zipfile.peakKiB) / 1024;
    state.counters["velmorit_MB"] = double(QFile(QStringLiteral("v.sr")).size()) / 1e6;
    state.counters["zipfile_MB"] = double(QFile(QStringLiteral("p.sr")).size()) / 1e6;
}
BENCHMARK(BM_SessionAgainstZipfile)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

VELMORIT_BENCH_MAIN(QGuiApplication)
