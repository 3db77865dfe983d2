// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// A block's figures (--measure) and its spectrum (the windowed FFT of
// --spectrum), each per block, beside numpy doing the same over the same
// samples in the same run; and velmorit-plot --measure on the whole log.

#include "BenchSupport.h"
#include "format/WaveformLog.h"
#include "judge/Measurements.h"
#include "plot/Spectrum.h"
#include "judge/Volts.h"
#include "sim/Instrument.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <benchmark/benchmark.h>

namespace {

// Per-block figures divide by this, so it must match the number of blocks hundredWaveforms writes;
// for example, 2 ms over 100 blocks gives 20 µs a block.
constexpr int kBlocks = 100;

QByteArray hundredWaveforms()
{
    PollRig rig;
    // The simulator's settings first: the channels' volts per division.
    rig.exchange("*lrn?", QByteArray::fromStdString(sim::replyTo("*lrn?").value()));
    // Even rounds ask for channel 1 and odd rounds for channel 2, so the log holds 50 blocks of
    // each, alternating, each followed by the simulator's block for that channel.
    for (int i = 0; i < kBlocks; ++i)
        rig.exchange(i % 2 ? ":acq2:mem" : ":acq1:mem", QByteArray::fromStdString(sim::waveformBlock(1 + i % 2)));
    return rig.log.text;
}

const std::vector<LoggedWaveform>& blocks()
{
    // The log is built and parsed once, on first use, and shared by both per-block benchmarks and
    // numpyFigures, so parsing never falls inside a timed round.
    static const std::vector<LoggedWaveform> read = readWaveformLog(hundredWaveforms()).waveforms;
    return read;
}

// The median over rounds of the time a block takes, in microseconds.
template <typename Work>
double microsecondsPerBlock(benchmark::State& state, Work work)
{
    std::vector<double> perBlock;
    // Each round times one pass over every block, then records the per-block share in
    // microseconds. For example, 0.004 s over 100 blocks records 40 µs. The whole pass goes to
    // SetIterationTime, since the benchmarks use manual time.
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (const LoggedWaveform& w : blocks())
            work(w);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        perBlock.push_back(seconds / kBlocks * 1e6);
        state.SetIterationTime(seconds);
    }
    return median(perBlock);
}

// numpy's figures for the same blocks, from bench/analysis_numpy.py:
// "measure_us N" and "fft_us N". OpenBLAS's processor settings of this
// machine are left out for it alone: they slow a current numpy.
std::map<QString, double> numpyFigures()
{
    // The figures are kept in a static after the first successful run. A failed run leaves the map
    // empty, so the next call tries again.
    static std::map<QString, double> figures;
    if (!figures.empty())
        return figures;
    QFile samples(QStringLiteral("blocks.bin"));
    QFile scales(QStringLiteral("scales.bin"));
    if (!samples.open(QIODevice::WriteOnly) || !scales.open(QIODevice::WriteOnly))
        return figures;
    // Samples go out as raw int16 in the same order as blocks(), and each block's volts per
    // division as one native double, so the script can pair them by index.
    for (const LoggedWaveform& w : blocks()) {
        samples.write(reinterpret_cast<const char*>(w.samples.data()), qint64(w.samples.size() * sizeof(std::int16_t)));
        const double scale = w.voltsPerDivision.value();
        scales.write(reinterpret_cast<const char*>(&scale), sizeof scale);
    }
    samples.close();
    scales.close();
    QProcess python;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("OPENBLAS_CORETYPE"));
    environment.remove(QStringLiteral("OPENBLAS_L2_SIZE"));
    python.setProcessEnvironment(environment);
    // Only the first block's sample interval is passed, with 17 significant digits so the double
    // survives the round trip through text.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ANALYSIS_NUMPY_SCRIPT), QStringLiteral("blocks.bin"), QStringLiteral("scales.bin"),
                  QString::number(blocks().front().interval, 'g', 17)});
    // The script gets up to five minutes, and its stderr is echoed either way.
    if (!python.waitForFinished(300000) || python.exitCode() != 0) {
        std::fprintf(stderr, "numpy peer failed: %s\n", python.readAllStandardError().constData());
        return figures;
    }
    std::fprintf(stderr, "%s", python.readAllStandardError().constData());
    // Only stdout lines of the form "name number" become entries; any other line is ignored.
    static const QRegularExpression line(QStringLiteral("^(\\w+) ([0-9.eE+-]+)$"), QRegularExpression::MultilineOption);
    for (auto match = line.globalMatch(QString::fromUtf8(python.readAllStandardOutput())); match.hasNext();) {
        const auto m = match.next();
        figures[m.captured(1)] = m.captured(2).toDouble();
    }
    return figures;
}

void BM_MeasurePerBlock(benchmark::State& state)
{
    TestEnv env;
    // The results feed into sink, which is handed to DoNotOptimize, so the compiler cannot drop
    // the measured work; a block with no frequency adds 0.
    double sink = 0;
    state.counters["velmorit_us"] = microsecondsPerBlock(state, [&](const LoggedWaveform& w) {
        const Measurements m = measure(sampleValues(w, SampleUnit::Volts), w.indices, w.interval);
        sink += m.frequencyHz.value_or(0);
    });
    benchmark::DoNotOptimize(sink);
    // The numpy run happens after the timed rounds. Indexing a copy of the map yields 0 when the
    // script gave no such figure.
    state.counters["numpy_us"] = numpyFigures()["measure_us"];
}
BENCHMARK(BM_MeasurePerBlock)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_HannSpectrumPerBlock(benchmark::State& state)
{
    TestEnv env;
    double sink = 0;
    state.counters["velmorit_us"] = microsecondsPerBlock(state, [&](const LoggedWaveform& w) {
        sink += amplitudeSpectrum(sampleValues(w, SampleUnit::Volts), SpectrumWindow::Hann)[10];
    });
    benchmark::DoNotOptimize(sink);
    state.counters["numpy_us"] = numpyFigures()["fft_us"];
}
BENCHMARK(BM_HannSpectrumPerBlock)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

// The whole program: reading the log of 100 blocks (4.1 MB), measuring, writing the table.
void BM_PlotMeasureHundredBlocks(benchmark::State& state)
{
    TestEnv env;
    QFile log(QStringLiteral("scope.csv"));
    if (!log.open(QIODevice::WriteOnly) || log.write(hundredWaveforms()) < 0)
        state.SkipWithError("no log");
    log.close();
    std::vector<double> runs;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        QProcess plot;
        // Each round launches the program afresh, so its start-up, the parse of the whole log and
        // the writing of m.csv are all inside the time.
        plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), {QStringLiteral("--measure"), QStringLiteral("scope.csv"),
                                                         QStringLiteral("-o"), QStringLiteral("m.csv")});
        if (!plot.waitForFinished(60000) || plot.exitCode() != 0)
            state.SkipWithError("velmorit-plot --measure failed");
        runs.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Runs are kept in milliseconds, while SetIterationTime takes seconds.
        state.SetIterationTime(runs.back() / 1e3);
    }
    state.counters["run_ms"] = median(runs);
    // The median run is converted to microseconds and spread over the blocks; for example, 400 ms
    // gives 400 × 1000 / 100 = 4000 µs a block.
    state.counters["per_block_us"] = median(runs) * 1e3 / kBlocks;
}
BENCHMARK(BM_PlotMeasureHundredBlocks)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The benchmarks here need no widgets, so a QCoreApplication is enough.
VELMORIT_BENCH_MAIN(QCoreApplication)
