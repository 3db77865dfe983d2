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
};

void TestAxisSteps::secondsWithPrefixes_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QString>("text");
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
    QTest::newRow("up to 5") << 2.5e-6 << 5e-6 << 3.505e-3 << true << 3.6e-3 << "3.505 ms";
    QTest::newRow("up to 10") << 7.0 << 10.0 << 40.0 << true << 50.0 << "40 s";
    QTest::newRow("fine step, coarse prefix") << 1.5e-6 << 2e-6 << 3.502e-3 << true << 3.6e-3 << "3.502 ms";
    QTest::newRow("microseconds") << 90e-6 << 1e-4 << 4e-4 << true << 9e-4 << QString::fromUtf8("400 \u00b5s");
    QTest::newRow("a sum that drifted") << 0.9e-3 << 1e-3 << 0.1 + 0.2 - 0.3 + 9e-3 << true << 0.01 << "9 ms";
    QTest::newRow("counts") << 400.0 << 500.0 << 1500.0 << false << 4000.0 << "1500";
    QTest::newRow("half counts") << 0.25 << 0.5 << -1.5 << false << 4.0 << "-1.5";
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
    QCOMPARE(roundStep(atLeast), step);
    QCOMPARE(tickLabel(tick, step, seconds, largest), label);
    // Lines at whole multiples, both ends in.
    const std::vector<double> ticks = ticksOver(0, 10 * step, step);
    QCOMPARE(int(ticks.size()), 11);
    for (int i = 0; i <= 10; ++i)
        QCOMPARE(ticks[std::size_t(i)], i * step);
}

QTEST_MAIN(TestAxisSteps)
#include "tst_axissteps.moc"
