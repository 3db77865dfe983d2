// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

// velmorit-plot's --stats, --limits and --report, run as a user runs them.
class TestVerdicts : public QObject {
    Q_OBJECT

private slots:
    void limitsFileRefused_data();
    void limitsFileRefused();
    void verdicts_data();
    void verdicts();
    void statisticsAndVerdictsAgreeWithNumpy();
};

void TestVerdicts::limitsFileRefused_data()
{
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    const QByteArray head = "# rig\n[channel 1]\n";
    QTest::newRow("unknown figure") << head + "freq = 1 .. 2\n" << QStringList{}
                                    << "rig.limits, line 3: unknown figure \"freq\"; expected one of min, max, peak_to_peak, "
                                       "mean, rms, ac_rms, frequency_hz, period_s, duty_cycle";
    // The message quotes only "505 .. 495": the trailing "# wrong way" is dropped before the range
    // is read, and a range is refused when its low bound is the larger.
    QTest::newRow("reversed range") << head + "frequency_hz = 505 .. 495 # wrong way\n" << QStringList{}
                                    << "rig.limits, line 3: frequency_hz: reversed range 505 .. 495 (low first)";
    QTest::newRow("missing ]") << QByteArray("[channel 1\nmin >= 0\n") << QStringList{}
                               << "rig.limits, line 1: missing ] after \"[channel 1\"";
    QTest::newRow("missing [") << QByteArray("\n\nchannel 2]\n") << QStringList{}
                               << "rig.limits, line 3: missing [ before \"channel 2]\"";
    QTest::newRow("volts without --volts") << head + "max <= 3\npeak_to_peak = 5.8 .. 6.2 V\n" << QStringList{}
                                           << "rig.limits, line 4: peak_to_peak in V needs --volts";
    QTest::newRow("counts with --volts") << head + "peak_to_peak <= 200 counts\n" << QStringList{"--volts"}
                                         << "rig.limits, line 3: peak_to_peak in counts, but --volts gives it in V";
    QTest::newRow("hertz on a ratio") << head + "duty_cycle >= 0.4 Hz\n" << QStringList{}
                                      << "rig.limits, line 3: duty_cycle is a ratio, with no unit (\"Hz\")";
    QTest::newRow("before any channel") << QByteArray("min >= 0\n") << QStringList{}
                                        << "rig.limits, line 1: min before any [channel N]";
    QTest::newRow("a third channel") << QByteArray("[channel 3]\n") << QStringList{}
                                     << "rig.limits, line 1: expected [channel 1] or [channel 2], not [channel 3]";
    QTest::newRow("twice") << head + "min >= 0\nmin <= 9\n" << QStringList{}
                           << "rig.limits, line 4: min is limited already in [channel 1], line 3";
    QTest::newRow("not a number") << head + "min >= zero\n" << QStringList{}
                                  << "rig.limits, line 3: min: expected \"low .. high\", \">= low\" or \"<= high\", not \">= zero\"";
    // Empty bytes mean no file is written (see the check on limits below), so the refusal carries
    // the system's text for a missing file.
    QTest::newRow("no file") << QByteArray() << QStringList{} << "cannot read rig.limits: No such file or directory";
}

void TestVerdicts::limitsFileRefused()
{
    // Refused before the log is read: none is there, and nothing is written.
    QFETCH(QByteArray, limits);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    TestEnv env;
    // Only the "no file" row skips this, leaving rig.limits absent.
    if (!limits.isEmpty())
        QVERIFY(writeFileBytes("rig.limits", limits));
    // Options go before --limits so that a row's --volts is in force when the units of its limits
    // are checked.
    const PlotRun run = runPlot(env, options + QStringList{"--limits", "rig.limits", "nothere.csv", "-o", "v.txt"});
    // Exit code 1 marks a refused limits file, apart from the 6 that failing verdicts give.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, "velmorit-plot: " + message + "\n");
    // v.txt must not exist: a refused run leaves no output file behind.
    QVERIFY(!QFileInfo::exists("v.txt"));
}

void TestVerdicts::verdicts_data()
{
    // The square wave of oneBlock() goes from -1000 to 1000: its peak to
    // peak is 2000 counts; a flat block has no frequency.
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("limits");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("verdict");
    const QByteArray one = oneBlock();
    // Every sample is 5: the peak to peak is 0 and the middle is never crossed, so frequency_hz
    // has no value.
    const QByteArray flat = logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, std::vector<std::int16_t>(4000, 5))}});
    QTest::newRow("within") << one << QByteArray("[channel 1]\npeak_to_peak = 1999 .. 2001 counts\n") << 0
                            << "block 1 channel 1: PASS\n1 block: 1 passed, 0 failed\n";
    // Both bounds are inclusive, and a bare number is compared in counts when --volts is not
    // given.
    QTest::newRow("bounds included") << one << QByteArray("[channel 1]\npeak_to_peak = 2000 .. 2000\n") << 0
                                     << "block 1 channel 1: PASS\n1 block: 1 passed, 0 failed\n";
    // The max of the wave, 1000, passes its limit; only the failing figure is listed, and any
    // failure makes the exit code 6.
    QTest::newRow("above") << one << QByteArray("[channel 1]\nmax <= 1500\npeak_to_peak <= 1500\n") << 6
                           << "block 1 channel 1: FAIL peak_to_peak 2000 > 1500\n1 block: 0 passed, 1 failed\n";
    // Failures are listed in the order of the file, joined by commas; min -1000 lies above the
    // high bound -1001, hence ">".
    QTest::newRow("below") << one << QByteArray("[channel 1]\npeak_to_peak >= 2500\nmin = -2000 .. -1001\n") << 6
                           << "block 1 channel 1: FAIL peak_to_peak 2000 < 2500, min -1000 > -1001\n1 block: 0 passed, 1 failed\n";
    // An empty figure fails against any range, and the line repeats the limit it could not meet.
    QTest::newRow("empty fails") << flat << QByteArray("[channel 1]\nfrequency_hz = 1 .. 2 Hz\n") << 6
                                 << "block 1 channel 1: FAIL frequency_hz empty (limit 1 .. 2)\n1 block: 0 passed, 1 failed\n";
    // Limits for channel 2 alone leave channel 1's block counted apart, as without limits, and the
    // exit code at 0.
    QTest::newRow("no limits for the channel") << one << QByteArray("[channel 2]\nmin >= 0\n") << 0
                                               << "block 1 channel 1: no limits\n1 block: 0 passed, 0 failed, 1 without limits\n";
}

void TestVerdicts::verdicts()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, limits);
    QFETCH(int, exitCode);
    QFETCH(QString, verdict);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", log));
    QVERIFY(writeFileBytes("rig.limits", limits));
    // No -o is given, so verdicts go to standard output; standard error says where they went and
    // for how many waveforms.
    const PlotRun run = runPlot(env, {"--limits", "rig.limits"});
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.out, verdict);
    QCOMPARE(run.err, QStringLiteral("standard output: verdicts of 1 waveform\n"));
}

void TestVerdicts::statisticsAndVerdictsAgreeWithNumpy()
{
    // A night made for the purpose: channel 1's period drifts from 400 to
    // 410 samples (1000 Hz to 975.6 Hz, past the limit), with an outlier of
    // amplitude in its fourth block; channel 2 has one block with crossings
    // and two ramps, whose frequency and duty cycle are empty.
    TestEnv env;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        QSKIP("no /usr/bin/python3 (the test packages bring Debian's python3-numpy)");
    // The first half of each period is +amplitude, the rest -amplitude: with period 400, samples 0
    // to 199 are high and 200 to 399 low, ten periods in 4000 samples.
    auto square = [](int period, int amplitude) {
        std::vector<std::int16_t> wave(4000);
        for (int i = 0; i < 4000; ++i)
            wave[std::size_t(i)] = std::int16_t(i % period < period / 2 ? amplitude : -amplitude);
        return wave;
    };
    // A ramp crosses its middle once: no frequency, no duty cycle. Unlike
    // flat blocks, two ramps have figures apart, so no rounding picks the
    // block of a tie.
    auto ramp = [](int slope) {
        std::vector<std::int16_t> wave(4000);
        for (int i = 0; i < 4000; ++i)
            wave[std::size_t(i)] = std::int16_t(i * slope / 20 - 300);
        return wave;
    };
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("5.000E-01", "2.000E+00"));
    // Blocks 0 to 5 give six channel-1 blocks; channel 2 is polled after blocks 1, 3 and 5, three
    // more, which makes the nine the script must report.
    for (int block = 0; block < 6; ++block) {
        // Period 400 + 2 * block runs 400, 402, ... 410; block 3 alone has amplitude 1500.
        rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, square(400 + 2 * block, block == 3 ? 1500 : 1000)));
        if (block % 2 == 1)
            rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0},
                                                    block == 1 ? quarterSquare() : ramp(block)));
    }
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    QProcess numpy;
    numpy.setWorkingDirectory(env.workDir());
    // The script runs in the work directory, where scope.csv was written, and is given the path of
    // the plot program to run.
    numpy.start(python, {QStringLiteral(NUMPY_VERDICTS_SCRIPT), QStringLiteral(VELMORIT_PLOT_BINARY)});
    // The timeout is in milliseconds: two minutes.
    QVERIFY(numpy.waitForFinished(120000));
    // Both streams are joined, so a skip or a failure shows all the script said.
    const QString said = QString::fromUtf8(numpy.readAllStandardOutput() + numpy.readAllStandardError());
    // Exit code 77 is taken as a skip, with the script's own words as the reason.
    if (numpy.exitCode() == 77)
        QSKIP(qPrintable(said.trimmed()));
    QVERIFY2(numpy.exitStatus() == QProcess::NormalExit && numpy.exitCode() == 0, qPrintable(said));
    // A clean exit alone is not enough: the summary must count nine blocks, five failing, and say
    // the two agree.
    QVERIFY2(said.contains("9 blocks, 5 failing, agree"), qPrintable(said));
}

QTEST_MAIN(TestVerdicts)
#include "tst_verdicts.moc"
