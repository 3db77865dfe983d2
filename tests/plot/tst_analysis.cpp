// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The figures of a block, its spectrum and its volts, as pure functions.
// Every expected value is computed here from the figure's definition.

#include "format/WaveformLog.h"
#include "judge/Measurements.h"
#include "plot/Spectrum.h"
#include "judge/Volts.h"
#include "tests/support/PollRig.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <optional>
#include <thread>

namespace {

constexpr double kPi = std::numbers::pi;
const double kInf = std::numeric_limits<double>::infinity();
constexpr double kDt = 2.5e-6;

using Values = std::vector<double>;
using Figure = std::optional<double>;

// A square of `period` samples, `high` of them at the start of each at
// `top`, the rest at `bottom`.
Values square(int samples, int period, int high, double top, double bottom)
{
    Values x(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        x[std::size_t(i)] = i % period < high ? top : bottom;
    return x;
}

Values sine(int samples, double amplitude, double cycles, double phase = 0, double offset = 0)
{
    Values x(static_cast<std::size_t>(samples));
    for (int i = 0; i < samples; ++i)
        x[std::size_t(i)] = offset + amplitude * std::sin(2 * kPi * cycles * i / samples + phase);
    return x;
}

// The same fixed pseudo-random values on every run.
Values noise(int samples, double amplitude)
{
    Values x(static_cast<std::size_t>(samples));
    std::uint32_t state = 12345;
    for (double& v : x) {
        state = state * 1664525u + 1013904223u;
        v = amplitude * (double(state >> 8) / double(1u << 24) - 0.5);
    }
    return x;
}

// The figures that follow from the samples alone, as their definitions say.
struct Plain {
    double min, max, mean, rms, acRms;
};

Plain plainFigures(const Values& x)
{
    Plain p{x[0], x[0], 0, 0, 0};
    for (const double v : x) {
        p.min = std::min(p.min, v);
        p.max = std::max(p.max, v);
        p.mean += v;
    }
    p.mean /= double(x.size());
    for (const double v : x) {
        p.rms += v * v;
        p.acRms += (v - p.mean) * (v - p.mean);
    }
    p.rms = std::sqrt(p.rms / double(x.size()));
    p.acRms = std::sqrt(p.acRms / double(x.size()));
    return p;
}

bool near(double got, double expected, double tolerance)
{
    return std::abs(got - expected) <= tolerance * std::max(1.0, std::abs(expected));
}

#define COMPARE_FIGURE(got, expected, tolerance)                                                              \
    do {                                                                                                      \
        const Figure g_ = (got);                                                                              \
        const Figure e_ = (expected);                                                                         \
        QVERIFY2(g_.has_value() == e_.has_value(), #got " present or missing when it should not be");       \
        if (e_)                                                                                               \
            QVERIFY2(near(*g_, *e_, tolerance),                                                               \
                     qPrintable(QStringLiteral(#got " %1, expected %2").arg(*g_, 0, 'g', 17).arg(*e_, 0, 'g', 17))); \
    } while (false)

// The window as written in its definition.
double windowAt(SpectrumWindow window, int i, int n)
{
    if (n == 1 || window == SpectrumWindow::Rectangular)
        return 1;
    const double t = 2 * kPi * i / n;
    if (window == SpectrumWindow::Hann)
        return 0.5 - 0.5 * std::cos(t);
    return 0.21557895 - 0.41663158 * std::cos(t) + 0.277263158 * std::cos(2 * t) - 0.083578947 * std::cos(3 * t)
        + 0.006947368 * std::cos(4 * t);
}

// The amplitude spectrum from a direct DFT of x·w.
Values directSpectrum(const Values& x, SpectrumWindow window)
{
    const int n = int(x.size());
    double weight = 0;
    for (int i = 0; i < n; ++i)
        weight += windowAt(window, i, n);
    Values amplitude;
    for (int k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (int i = 0; i < n; ++i)
            sum += x[std::size_t(i)] * windowAt(window, i, n) * std::polar(1.0, -2 * kPi * double(k) * i / n);
        const bool single = k == 0 || (n % 2 == 0 && k == n / 2);
        amplitude.push_back(std::abs(sum) * (single ? 1 : 2) / weight);
    }
    return amplitude;
}

struct ExpectedTiming {
    Figure periodSamples;  // the period in samples, when it exists
    Figure duty;
    double tolerance = 1e-9;  // relative
};

} // namespace

Q_DECLARE_METATYPE(Values)
Q_DECLARE_METATYPE(ExpectedTiming)
Q_DECLARE_METATYPE(SpectrumWindow)

class TestAnalysis : public QObject {
    Q_OBJECT

private slots:
    void measurements_data();
    void measurements();
    void spectrumAgainstDirectDft_data();
    void spectrumAgainstDirectDft();
    void sineAtABinCentre_data();
    void sineAtABinCentre();
    void spectraFromThreads();
    void windowNames();
    void peakAboveRounding_data();
    void peakAboveRounding();
    void scaleBeforeEachBlock_data();
    void scaleBeforeEachBlock();
    void countsInVolts();
};

void TestAnalysis::measurements_data()
{
    QTest::addColumn<Values>("values");
    QTest::addColumn<std::vector<std::uint16_t>>("indices");
    QTest::addColumn<double>("interval");
    QTest::addColumn<ExpectedTiming>("timing");

    const std::vector<std::uint16_t> inOrder;
    // Ten periods of 400 samples; the first rising crossing is the one
    // after the first period, as the block starts high.
    QTest::newRow("sine at a bin's centre") << sine(4000, 1000, 10) << inOrder << kDt << ExpectedTiming{400.0, 0.5};
    // The middle level is then a little off the sine's own, as its peaks
    // fall between samples, and so is the duty cycle.
    QTest::newRow("sine between samples") << sine(4000, 3.5, 10, 0.3, 0.25) << inOrder << kDt
                                          << ExpectedTiming{400.0, 0.5, 1e-4};
    QTest::newRow("square, duty 25 %") << square(4000, 400, 100, 800, -200) << inOrder << kDt
                                       << ExpectedTiming{400.0, 0.25};
    // A glitch that dips below the middle, but not below the hysteresis,
    // makes no crossing; the time it spends below the middle is left out
    // of the duty cycle, the line from 1000 to -50 and back passing 0 at
    // 1000/1050 and 50/1050 of a sample.
    Values glitch = square(4000, 400, 200, 1000, -1000);
    for (int i = 50; i < 4000; i += 400)
        glitch[std::size_t(i)] = -50;
    QTest::newRow("square with a glitch inside the hysteresis")
        << glitch << inOrder << kDt << ExpectedTiming{400.0, (200 - (1 - 950.0 / 1050)) / 400};
    // Edges through a sample on the middle level: the crossing is there.
    Values onTheMiddle(4000);
    for (std::size_t i = 0; i < onTheMiddle.size(); ++i)
        onTheMiddle[i] = i % 200 == 0 ? 0 : i % 400 < 200 ? 1000 : -1000;
    QTest::newRow("a sample on the middle level") << onTheMiddle << inOrder << kDt << ExpectedTiming{400.0, 0.5};
    // A quarter of each period exactly on the middle level: time there is
    // not above it. High 100 samples, at the middle 100, low 200: above
    // from the rise at 399.5 (halfway from -1000 to 1000) to the fall
    // reaching the middle at 500, 100.5 of 400 samples.
    Values dwelling(4000);
    for (std::size_t i = 0; i < dwelling.size(); ++i)
        dwelling[i] = i % 400 < 100 ? 1000 : i % 400 < 200 ? 0 : -1000;
    QTest::newRow("a dwell on the middle level") << dwelling << inOrder << kDt << ExpectedTiming{400.0, 100.5 / 400};
    QTest::newRow("flat block") << Values(4000, 37.0) << inOrder << kDt << ExpectedTiming{};
    QTest::newRow("1000 of 4000 samples") << square(1000, 400, 100, 800, -200) << inOrder << kDt
                                          << ExpectedTiming{400.0, 0.25};
    QTest::newRow("no time axis") << square(4000, 400, 100, 800, -200) << inOrder << kInf
                                  << ExpectedTiming{400.0, 0.25};
    QTest::newRow("zero interval") << square(4000, 400, 100, 800, -200) << inOrder << 0.0
                                   << ExpectedTiming{400.0, 0.25};
    QTest::newRow("one rising crossing") << sine(600, 1, 1.5, kPi) << inOrder << kDt << ExpectedTiming{};
    // Indices as their lines give them, one line deleted by hand: times
    // follow the indices.
    Values gap = square(3999, 400, 100, 800, -200);
    std::vector<std::uint16_t> indices(3999);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = std::uint16_t(i < 1000 ? i : i + 1);
    for (std::size_t i = 1000; i < gap.size(); ++i)
        gap[i] = (i + 1) % 400 < 100 ? 800 : -200;
    QTest::newRow("a line deleted") << gap << indices << kDt << ExpectedTiming{400.0, 0.25};
    // Edges of 20 samples with a noise that goes back and forth across the
    // middle on them: the hysteresis keeps each edge one crossing, within a
    // sample of where the noise lets it be.
    Values noisy(4000);
    const Values wiggle = noise(4000, 300);
    for (std::size_t i = 0; i < noisy.size(); ++i) {
        const double phase = double(i % 400);
        const double edge = phase < 20 ? -1000 + 100 * phase : phase < 200 ? 1000 : phase < 220 ? 1000 - 100 * (phase - 200) : -1000;
        noisy[i] = edge + wiggle[i];
    }
    QTest::newRow("noisy edges") << noisy << inOrder << kDt << ExpectedTiming{400.0, std::nullopt, 1e-2};
    QTest::newRow("no samples") << Values{} << inOrder << kDt << ExpectedTiming{};
}

void TestAnalysis::measurements()
{
    QFETCH(Values, values);
    QFETCH(std::vector<std::uint16_t>, indices);
    QFETCH(double, interval);
    QFETCH(ExpectedTiming, timing);
    const Measurements m = measure(values, indices, interval);
    QCOMPARE(m.samples, int(values.size()));
    if (values.empty()) {
        for (const Figure& figure : {m.min, m.max, m.peakToPeak, m.mean, m.rms, m.acRms, m.frequencyHz, m.periodSeconds, m.dutyCycle})
            QVERIFY(!figure);
        return;
    }
    const Plain p = plainFigures(values);
    QCOMPARE(m.min, p.min);
    QCOMPARE(m.max, p.max);
    QCOMPARE(m.peakToPeak, p.max - p.min);
    COMPARE_FIGURE(m.mean, p.mean, 1e-12);
    COMPARE_FIGURE(m.rms, p.rms, 1e-12);
    COMPARE_FIGURE(m.acRms, p.acRms, 1e-12);

    const bool timeAxis = std::isfinite(interval) && interval > 0;
    const Figure period = timing.periodSamples && timeAxis ? Figure(*timing.periodSamples * interval) : std::nullopt;
    COMPARE_FIGURE(m.periodSeconds, period, timing.tolerance);
    COMPARE_FIGURE(m.frequencyHz, period ? Figure(1 / *period) : std::nullopt, timing.tolerance);
    if (timing.duty || !timing.periodSamples)
        COMPARE_FIGURE(m.dutyCycle, timing.duty, timing.tolerance);
    else
        QVERIFY(m.dutyCycle);
}

void TestAnalysis::spectrumAgainstDirectDft_data()
{
    QTest::addColumn<SpectrumWindow>("window");
    QTest::addColumn<Values>("values");
    for (const SpectrumWindow window : {SpectrumWindow::Hann, SpectrumWindow::Rectangular, SpectrumWindow::FlatTop}) {
        const QByteArray name = spectrumWindowName(window).toLatin1();
        for (const int n : {1, 2, 7, 8, 16}) {
            Values x = noise(n, 10);
            for (double& v : x)
                v += 1.5;
            QTest::addRow("%s, %d samples", name.constData(), n) << window << x;
        }
    }
}

void TestAnalysis::spectrumAgainstDirectDft()
{
    QFETCH(SpectrumWindow, window);
    QFETCH(Values, values);
    const Values expected = directSpectrum(values, window);
    const Values got = amplitudeSpectrum(values, window);
    QCOMPARE(got.size(), expected.size());
    for (std::size_t k = 0; k < got.size(); ++k)
        QVERIFY2(near(got[k], expected[k], 1e-12), qPrintable(QStringLiteral("bin %1: %2, expected %3").arg(k).arg(got[k]).arg(expected[k])));
    const std::vector<double> w = windowCoefficients(window, int(values.size()));
    for (int i = 0; i < int(w.size()); ++i)
        QVERIFY(near(w[std::size_t(i)], windowAt(window, i, int(values.size())), 1e-15));
}

void TestAnalysis::sineAtABinCentre_data()
{
    QTest::addColumn<SpectrumWindow>("window");
    QTest::newRow("hann") << SpectrumWindow::Hann;
    QTest::newRow("rect") << SpectrumWindow::Rectangular;
    QTest::newRow("flattop") << SpectrumWindow::FlatTop;
}

void TestAnalysis::sineAtABinCentre()
{
    // A sine of amplitude 2.5 at bin 10 over 0.75 of DC: the bin reads 2.5,
    // DC 0.75, and bins away from both read nothing.
    QFETCH(SpectrumWindow, window);
    const Values x = sine(4000, 2.5, 10, 0.4, 0.75);
    const Values a = amplitudeSpectrum(x, window);
    QCOMPARE(a.size(), std::size_t(2001));
    QVERIFY2(near(a[10], 2.5, 1e-9), qPrintable(QString::number(a[10], 'g', 17)));
    QVERIFY2(near(a[0], 0.75, 1e-9), qPrintable(QString::number(a[0], 'g', 17)));
    for (const std::size_t far : {std::size_t(20), std::size_t(500), std::size_t(2000)})
        QVERIFY2(a[far] < 1e-9, qPrintable(QStringLiteral("bin %1: %2").arg(far).arg(a[far])));
    QCOMPARE(largestPeak(a), 10);
    QCOMPARE(binFrequency(10, 4000, kDt), 10 / (4000 * kDt));
    QCOMPARE(largestPeak(Values{3.0}), std::nullopt);

    // Its measurements: amplitude × √2 / 2 as RMS over whole periods, and
    // the frequency of bin 10.
    const Measurements m = measure(x, {}, kDt);
    COMPARE_FIGURE(m.acRms, 2.5 / std::sqrt(2.0), 1e-12);
    COMPARE_FIGURE(m.rms, std::sqrt(2.5 * 2.5 / 2 + 0.75 * 0.75), 1e-12);
    COMPARE_FIGURE(m.frequencyHz, 10 / (4000 * kDt), 1e-9);
}

void TestAnalysis::spectraFromThreads()
{
    // Plans made and dropped by several threads at once, for sizes more
    // than the few kept, each thread's result as one thread's.
    std::vector<Values> expected;
    for (int n = 100; n < 110; ++n)
        expected.push_back(amplitudeSpectrum(noise(n, 3), SpectrumWindow::Hann));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const int n = 100 + (round + t) % 10;
                if (amplitudeSpectrum(noise(n, 3), SpectrumWindow::Hann) != expected[std::size_t(n - 100)])
                    ++wrong[std::size_t(t)];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    QCOMPARE(wrong, std::vector<int>(4, 0));
}

void TestAnalysis::windowNames()
{
    QCOMPARE(spectrumWindowNames(), (QStringList{"hann", "rect", "flattop"}));
    for (const QString& name : spectrumWindowNames())
        QCOMPARE(spectrumWindowName(spectrumWindowNamed(name).value()), name);
    QCOMPARE(spectrumWindowNamed("hamming"), std::nullopt);
    QCOMPARE(spectrumWindowNamed("Hann"), std::nullopt);
}

void TestAnalysis::peakAboveRounding_data()
{
    // The largest bin but DC, when it is above 1e-10 of the largest bin,
    // DC's included: what rounding leaves beside DC is no peak.
    QTest::addColumn<Values>("amplitudes");
    QTest::addColumn<int>("peak");  // -1: none
    QTest::newRow("a sine's") << Values{0.5, 3, 800, 2} << 2;
    QTest::newRow("all zero") << Values{0, 0, 0, 0} << -1;
    QTest::newRow("DC and rounding") << Values{37, 4e-15, 1e-14, 0} << -1;
    QTest::newRow("DC and a small true bin") << Values{32767, 0, 1e-5, 0} << 2;
    QTest::newRow("DC alone") << Values{5} << -1;
}

void TestAnalysis::peakAboveRounding()
{
    QFETCH(Values, amplitudes);
    QFETCH(int, peak);
    QCOMPARE(largestPeak(amplitudes), peak < 0 ? std::nullopt : std::optional<int>(peak));
}

void TestAnalysis::scaleBeforeEachBlock_data()
{
    // The log, and each block's channel scale as the parser finds it
    // (0: none).
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<double>>("scales");
    const std::vector<std::int16_t> samples(4000, 25);
    const QByteArray ch1 = waveformBlock(0x3627C5ACu, 1, {0, 0, 0}, samples);
    const QByteArray ch2 = waveformBlock(0x3627C5ACu, 2, {0, 0, 0}, samples);
    auto lrn = [](const char* ch1Scale, const char* ch2Scale) {
        return QByteArray(":ACQuire:MODe SAMPle;:CHANnel1:OFFSet 1.000E+00;:CHANnel1:SCALe ") + ch1Scale
            + ";:CHANnel2:PROBe 10;:CHANnel2:SCALe " + ch2Scale + ";:TIMebase:SCALe 1.000E-03\n";
    };
    PollRig both;
    both.exchange("*lrn?", lrn("5.000E-01", "2.000E+00"));
    both.exchange(":acq1:mem", ch1);
    both.exchange(":acq2:mem", ch2);
    QTest::newRow("each channel its own") << both.log.text << QList<double>{0.5, 2.0};

    PollRig latest;
    latest.exchange(":acq1:mem", ch1);
    latest.exchange("*lrn?", lrn("1.000E+00", "2.000E+00"));
    latest.exchange(":acq1:mem", ch1);
    latest.exchange("*lrn?", lrn("5.000E-03", "2.000E+00"));
    latest.exchange(":acq1:mem", ch1);
    QTest::newRow("the latest before the block") << latest.log.text << QList<double>{0, 1.0, 0.005};

    QByteArray lf = both.log.text;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF line ends") << lf << QList<double>{0.5, 2.0};
    QByteArray lower = both.log.text;
    lower.replace(":CHANnel1:SCALe", ":channel1:scale");
    QTest::newRow("lower case") << lower << QList<double>{0.5, 2.0};

    PollRig last;
    last.exchange("*lrn?", ":CHANnel1:SCALe 2.000E-01;:CHANnel2:SCALe 1.000E+01\n");
    last.exchange(":acq2:mem", ch2);
    QTest::newRow("the reply's last setting") << last.log.text << QList<double>{10.0};

    PollRig unreadable;
    unreadable.exchange("*lrn?", lrn("1.000E+00", "2.000E+00"));
    unreadable.exchange("*lrn?", lrn("x", "0.000E+00"));
    unreadable.exchange(":acq1:mem", ch1);
    unreadable.exchange(":acq2:mem", ch2);
    QTest::newRow("latest unreadable or zero") << unreadable.log.text << QList<double>{0, 0};

    // A query of the scale is a command line with a text reply, no setting.
    PollRig query;
    query.exchange(":CHANnel1:SCALe?", "1.000E+00\n");
    query.exchange(":acq1:mem", ch1);
    QTest::newRow("a query is no setting") << query.log.text << QList<double>{0};
}

void TestAnalysis::scaleBeforeEachBlock()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<double>, scales);
    const WaveformLogRead read = readWaveformLog(log);
    QCOMPARE(read.warnings.size(), std::size_t(0));
    QCOMPARE(int(read.waveforms.size()), scales.size());
    for (int i = 0; i < scales.size(); ++i) {
        const LoggedWaveform& w = read.waveforms[std::size_t(i)];
        QCOMPARE(w.voltsPerDivision.value_or(0), scales[i]);
        QCOMPARE(hasUnit(w, SampleUnit::Volts), scales[i] != 0);
        QVERIFY(hasUnit(w, SampleUnit::Counts));
    }
}

void TestAnalysis::countsInVolts()
{
    // 25 counts to a division, from the centre line.
    LoggedWaveform w;
    w.number = 4;
    w.channel = 2;
    w.samples = {0, 25, -50, 7, 32767};
    QCOMPARE(sampleValues(w, SampleUnit::Counts), (Values{0, 25, -50, 7, 32767}));
    w.voltsPerDivision = 0.2;
    QCOMPARE(sampleValues(w, SampleUnit::Volts), (Values{0, 25 / 25.0 * 0.2, -50 / 25.0 * 0.2, 7 / 25.0 * 0.2, 32767 / 25.0 * 0.2}));
    QCOMPARE(unitSymbol(SampleUnit::Volts), "V");
    QCOMPARE(unitSymbol(SampleUnit::Counts), "counts");
    QCOMPARE(missingScaleMessage(w), "block 4 (channel 2) has no volts per division; a \"*lrn?\" reply logged before "
                                     "it gives the scale (:CHANnel2:SCALe)");
}

QTEST_GUILESS_MAIN(TestAnalysis)
#include "tst_analysis.moc"
