// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

class TestAxisSteps : public QObject {
    Q_OBJECT

private slots:
    void secondsWithPrefixes_data();
    void secondsWithPrefixes();
    void axisSteps_data();
    void axisSteps();
    void frequencySpans_data();
    void frequencySpans();
    void spanProblems_data();
    void spanProblems();
    void binsShown_data();
    void binsShown();
    void logarithmicLines_data();
    void logarithmicLines();
};

void TestAxisSteps::secondsWithPrefixes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
    // The prefix follows the scale, not the value: 0 s on a 0.01 s axis prints as "0 ms", and 4e-4
    // s on a 9e-4 s axis prints in µs.
    QTest::newRow("milliseconds") << 0.0025 << 0.01 << "2.5 ms";
    QTest::newRow("microseconds") << 4e-4 << 9e-4 << QString::fromUtf8("400 \u00b5s");
    QTest::newRow("nanoseconds") << 5e-8 << 1e-7 << "50 ns";
    QTest::newRow("seconds") << 2.0 << 40.0 << "2 s";
    QTest::newRow("zero") << 0.0 << 0.01 << "0 ms";
}

void TestAxisSteps::secondsWithPrefixes()
{
    QFETCH(double, seconds);
    QFETCH(double, scale);
    QFETCH(QString, text);
    QCOMPARE(engineeringSeconds(seconds, scale), text);
}

void TestAxisSteps::axisSteps_data()
{
    // The step asked for at least, and the label of a line at `tick` on an
    // axis reaching `largest`; seconds or plain numbers.
    QTest::addColumn<double>("atLeast");
    QTest::addColumn<double>("step");
    QTest::addColumn<double>("tick");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<double>("largest");
    QTest::addColumn<QString>("label");
    // 4000 samples of the instrument's 2.5 µs over ten divisions.
    const double tenth = 4000 * std::strtod("2.49999993684469E-0006", nullptr) / 10;
    QTest::newRow("1 ms from a rounding error below") << tenth << 1e-3 << 3 * tenth << true << 0.01 << "3 ms";
    QTest::newRow("1 ms, a hair above") << 1.0000001e-3 << 1e-3 << 0.0 << true << 0.01 << "0 ms";
    QTest::newRow("up to 2") << 1.01e-3 << 2e-3 << 0.008 << true << 0.01 << "8 ms";
    // The label keeps enough decimals to show a 5 µs step, in the prefix chosen for the 3.6 ms
    // axis: 3.505 ms.
    QTest::newRow("up to 5") << 2.5e-6 << 5e-6 << 3.505e-3 << true << 3.6e-3 << "3.505 ms";
    QTest::newRow("up to 10") << 7.0 << 10.0 << 40.0 << true << 50.0 << "40 s";
    QTest::newRow("fine step, coarse prefix") << 1.5e-6 << 2e-6 << 3.502e-3 << true << 3.6e-3 << "3.502 ms";
    QTest::newRow("microseconds") << 90e-6 << 1e-4 << 4e-4 << true << 9e-4 << QString::fromUtf8("400 \u00b5s");
    // 0.1 + 0.2 - 0.3 is not 0 in doubles, so the tick lies a hair off 9e-3 and must still print
    // as "9 ms".
    QTest::newRow("a sum that drifted") << 0.9e-3 << 1e-3 << 0.1 + 0.2 - 0.3 + 9e-3 << true << 0.01 << "9 ms";
    QTest::newRow("counts") << 400.0 << 500.0 << 1500.0 << false << 4000.0 << "1500";
    QTest::newRow("half counts") << 0.25 << 0.5 << -1.5 << false << 4.0 << "-1.5";
    // A tiny negative tick must print as "0.0", not "-0.0". A half step shows one decimal.
    QTest::newRow("no negative zero") << 0.25 << 0.5 << -1e-17 << false << 4.0 << "0.0";
}

void TestAxisSteps::axisSteps()
{
    QFETCH(double, atLeast);
    QFETCH(double, step);
    QFETCH(double, tick);
    QFETCH(bool, seconds);
    QFETCH(double, largest);
    QFETCH(QString, label);
    // roundStep rounds up to 1, 2 or 5 times a power of ten: 1.01e-3 gives 2e-3 and 7 gives 10.
    QCOMPARE(roundStep(atLeast), step);
    QCOMPARE(tickLabel(tick, step, seconds, largest), label);
    // Lines at whole multiples, both ends in.
    const std::vector<double> ticks = ticksOver(0, 10 * step, step);
    QCOMPARE(int(ticks.size()), 11);
    for (int i = 0; i <= 10; ++i)
        QCOMPARE(ticks[std::size_t(i)], i * step);
}

void TestAxisSteps::frequencySpans_data()
{
    // --span as given; none when it is refused.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::newRow("kilohertz") << "0:5k" << true << 0.0 << 5000.0;
    QTest::newRow("plain hertz") << "100:2500" << true << 100.0 << 2500.0;
    QTest::newRow("fractions and Hz") << "0.5kHz:1.5MHz" << true << 500.0 << 1.5e6;
    QTest::newRow("millihertz") << "20m:1" << true << 0.02 << 1.0;
    QTest::newRow("gigahertz") << "1G:2G" << true << 1e9 << 2e9;
    QTest::newRow("spaces") << " 1k : 2k " << true << 1000.0 << 2000.0;
    // Equal ends are refused, as are reversed ones: the low end must lie strictly below the high
    // one.
    QTest::newRow("empty span") << "5k:5k" << false << 0.0 << 0.0;
    QTest::newRow("backwards") << "5k:1k" << false << 0.0 << 0.0;
    QTest::newRow("negative") << "-1k:1k" << false << 0.0 << 0.0;
    QTest::newRow("one end") << "5k" << false << 0.0 << 0.0;
    QTest::newRow("three ends") << "0:1k:2k" << false << 0.0 << 0.0;
    QTest::newRow("no number") << "0:k" << false << 0.0 << 0.0;
    QTest::newRow("unknown prefix") << "0:5x" << false << 0.0 << 0.0;
    // Only a point is taken as the decimal separator.
    QTest::newRow("a comma for a point") << "0:0,5k" << false << 0.0 << 0.0;
    QTest::newRow("infinite") << "0:inf" << false << 0.0 << 0.0;
}

void TestAxisSteps::frequencySpans()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, low);
    QFETCH(double, high);
    const auto span = parseFrequencySpan(text);
    QCOMPARE(span.has_value(), valid);
    if (valid) {
        QCOMPARE(span->low, low);
        QCOMPARE(span->high, high);
    }
}

void TestAxisSteps::spanProblems_data()
{
    // What a refused --span is told, so that the user knows what to mend.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("problem");
    // frequencySpanProblem gives an empty text for a span that parses.
    QTest::newRow("a span") << "0:5k" << "";
    QTest::newRow("backwards") << "5k:1k" << "F1 is not below F2";
    QTest::newRow("empty span") << "5k:5k" << "F1 is not below F2";
    QTest::newRow("one end") << "5k" << "not two frequencies with a colon between";
    QTest::newRow("an end missing") << "0:" << "a frequency is missing";
    // A capital K gets its own message instead of the generic "is not a frequency".
    QTest::newRow("a capital K") << "0:5K" << "\"5K\": the prefix for kilo is k, not K";
    QTest::newRow("a capital K before Hz") << "1KHz:5k" << "\"1KHz\": the prefix for kilo is k, not K";
    QTest::newRow("unknown prefix") << "0:5x" << "\"5x\" is not a frequency";
}

void TestAxisSteps::spanProblems()
{
    QFETCH(QString, text);
    QFETCH(QString, problem);
    QCOMPARE(frequencySpanProblem(text), problem);
}

void TestAxisSteps::binsShown_data()
{
    // 4000 samples 2.5 µs apart: bin k at k / (4000 × 2.5 µs) = 100·k Hz,
    // bins 0 to 2000 (200 kHz).
    QTest::addColumn<double>("interval");
    QTest::addColumn<QString>("span");  // empty: none
    QTest::addColumn<bool>("logarithmic");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    const double dt = 2.5e-6;
    // bin is 1 / (4000 × 2.5e-6) = 100 Hz.
    const double bin = 1 / (4000 * dt);
    QTest::newRow("every bin") << dt << "" << false << 0 << 2000 << 0.0 << 2000 * bin;
    QTest::newRow("0 to 5 kHz") << dt << "0:5k" << false << 0 << 50 << 0.0 << 5000.0;
    // For 150 Hz to 1 kHz, the first bin at or above 150 Hz is bin 2 (200 Hz) and the last at or
    // below 1 kHz is bin 10. low and high keep the span's ends.
    QTest::newRow("between bins") << dt << "150:1k" << false << 2 << 10 << 150.0 << 1000.0;
    // A span reaching past the last bin stops at bin 2000, while high stays at 300 kHz.
    QTest::newRow("past the last bin") << dt << "150k:300k" << false << 1500 << 2000 << 150e3 << 300e3;
    // first > last marks that no bin is shown, as checked through empty() below.
    QTest::newRow("above every bin") << dt << "250k:300k" << false << 1 << 0 << 250e3 << 300e3;
    // The logarithmic axis drops bin 0 (DC), so low becomes bin 1's 100 Hz.
    QTest::newRow("log, every bin but DC") << dt << "" << true << 1 << 2000 << bin << 2000 * bin;
    QTest::newRow("log, from 0") << dt << "0:5k" << true << 1 << 50 << bin << 5000.0;
    // On the logarithmic axis, 250 Hz falls to bin 3 (300 Hz).
    QTest::newRow("log, from above 0") << dt << "250:5k" << true << 3 << 50 << 250.0 << 5000.0;
    QTest::newRow("log, from 0 to below bin 1") << dt << "0:50" << true << 1 << 0 << 5.0 << 50.0;
    // Without a time axis the bins stand for frequencies, and the span
    // does not apply.
    const double inf = std::numeric_limits<double>::infinity();
    // With an infinite interval, each bin's frequency is its index, so high is 2000 and the span
    // is ignored.
    QTest::newRow("no time axis") << inf << "0:5k" << false << 0 << 2000 << 0.0 << 2000.0;
    QTest::newRow("no time axis, log") << inf << "" << true << 1 << 2000 << 1.0 << 2000.0;
}

void TestAxisSteps::binsShown()
{
    QFETCH(double, interval);
    QFETCH(QString, span);
    QFETCH(bool, logarithmic);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(double, low);
    QFETCH(double, high);
    FrequencyAxis axis;
    axis.logarithmic = logarithmic;
    if (!span.isEmpty())
        axis.span = parseFrequencySpan(span);
    // shownBins is given 2001 bins from 4000 samples, as in the rows above.
    const ShownBins shown = shownBins(2001, 4000, interval, axis);
    QCOMPARE(shown.empty(), first > last);
    if (!shown.empty()) {
        QCOMPARE(shown.first, first);
        QCOMPARE(shown.last, last);
    }
    QCOMPARE(shown.low, low);
    QCOMPARE(shown.high, high);
}

void TestAxisSteps::logarithmicLines_data()
{
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QList<double>>("lines");
    // Up to three decades the lines step 1, 2, 5 per decade. Beyond three only powers of ten are
    // drawn, within one decade the steps are linear (here 200), and a low end of 0 gives none.
    QTest::newRow("two decades") << 100.0 << 5000.0 << QList<double>{100, 200, 500, 1000, 2000, 5000};
    QTest::newRow("over three decades: powers of ten")
        << 100.0 << 200e3 << QList<double>{100, 1000, 10e3, 100e3};
    QTest::newRow("within a decade: linear") << 1000.0 << 2000.0 << QList<double>{1000, 1200, 1400, 1600, 1800, 2000};
    QTest::newRow("no range") << 0.0 << 1000.0 << QList<double>{};
}

void TestAxisSteps::logarithmicLines()
{
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QList<double>, lines);
    QList<double> got;
    for (const LogTick& tick : logTicksOver(low, high))
        got << tick.value;
    QCOMPARE(got.size(), lines.size());
    for (qsizetype i = 0; i < got.size(); ++i)
        QVERIFY2(std::abs(got[i] - lines[i]) <= 1e-9 * lines[i], qPrintable(QString::number(got[i])));
}

QTEST_MAIN(TestAxisSteps)
#include "tst_axissteps.moc"
