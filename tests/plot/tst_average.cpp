// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "plot/BlockAverage.h"
#include "sim/Instrument.h"
#include "tests/plot/PlotFixtures.h"

class TestAverage : public QObject {
    Q_OBJECT

private slots:
    void averages_data();
    void averages();
    void noiseAveragedAway();
    void averageOption_data();
    void averageOption();
};

namespace {

struct Given {
    int channel = 1;
    QByteArray interval = "2.5E-06";
    std::vector<std::int16_t> samples;
    std::optional<double> scale;
};

struct Average {
    int channel = 1;
    QByteArray command;
    std::vector<double> values;
};

} // namespace

Q_DECLARE_METATYPE(QList<Given>)
Q_DECLARE_METATYPE(QList<Average>)

void TestAverage::averages_data()
{
    // The blocks of a log as they come, numbered from 1, and the averages
    // made of them, each the mean at each index of the blocks it names;
    // and what is said of averages cut short.
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<Given>>("blocks");
    QTest::addColumn<QList<Average>>("averages");
    QTest::addColumn<QStringList>("notes");
    // Worked numbers for the rows below: for a and b at index 2 the mean is (7 + -8) / 2 = -0.5,
    // and for a, b and c at index 0 it is (0 + 1 + 4) / 3 = 5/3.
    const std::vector<std::int16_t> a{0, 1, 7}, b{1, 2, -8}, c{4, 6, 1};
    // With a count of 2 and two matching blocks of channel 1, the average is complete when the
    // second arrives, so nothing is said.
    QTest::newRow("two blocks") << 2 << QList<Given>{{1, "2.5E-06", a, {}}, {1, "2.5E-06", b, {}}}
                                << QList<Average>{{1, ":acq1:mem (average of 2 blocks, 1 to 2)", {0.5, 1.5, -0.5}}}
                                << QStringList{};
    // Each channel keeps its own running average, and the command names that channel's first and
    // last block numbers: 1 to 3 and 2 to 4. Channel 2 averages c and a: (4+0)/2 = 2, (6+1)/2 =
    // 3.5, (1+7)/2 = 4.
    QTest::newRow("each channel apart")
        << 2 << QList<Given>{{1, "2.5E-06", a, {}}, {2, "2.5E-06", c, {}}, {1, "2.5E-06", b, {}}, {2, "2.5E-06", a, {}}}
        << QList<Average>{{1, ":acq1:mem (average of 2 blocks, 1 to 3)", {0.5, 1.5, -0.5}},
                          {2, ":acq1:mem (average of 2 blocks, 2 to 4)", {2, 3.5, 4}}}
        << QStringList{};
    // With a count of 3, block 4 opens a second average. Only finish() emits it, with 1 block, and
    // a note that it is unfinished.
    QTest::newRow("three, and the log ends")
        << 3 << QList<Given>{{1, "2.5E-06", a, {}}, {1, "2.5E-06", b, {}}, {1, "2.5E-06", c, {}}, {1, "2.5E-06", a, {}}}
        << QList<Average>{{1, ":acq1:mem (average of 3 blocks, 1 to 3)", {5 / 3.0, 3, 0}},
                          {1, ":acq1:mem (average of 1 block, 4)", {0, 1, 7}}}
        << QStringList{"the log ends with the average of channel 1's block 4 unfinished: it holds 1 of 3 blocks"};
    // A block whose interval differs closes the open average early at 1 of 2, and the next average
    // starts with it. b and c give (1+4)/2 = 2.5, (2+6)/2 = 4 and (-8+1)/2 = -3.5.
    QTest::newRow("another interval")
        << 2 << QList<Given>{{1, "2.5E-06", a, {}}, {1, "1.0E-03", b, {}}, {1, "1.0E-03", c, {}}}
        << QList<Average>{{1, ":acq1:mem (average of 1 block, 1)", {0, 1, 7}},
                          {1, ":acq1:mem (average of 2 blocks, 2 to 3)", {2.5, 4, -3.5}}}
        << QStringList{"block 2 (channel 1) differs in its interval from block 1 before it: their average holds 1 of 2 "
                       "blocks, and a new one starts"};
    // A different sample count breaks the average the same way. The second average is still open
    // at the end, so two notes come, in that order.
    QTest::newRow("fewer samples")
        << 2 << QList<Given>{{1, "2.5E-06", a, {}}, {1, "2.5E-06", {1, 2}, {}}}
        << QList<Average>{{1, ":acq1:mem (average of 1 block, 1)", {0, 1, 7}},
                          {1, ":acq1:mem (average of 1 block, 2)", {1, 2}}}
        << QStringList{"block 2 (channel 1) differs in its samples from block 1 before it: their average holds 1 of 2 "
                       "blocks, and a new one starts",
                       "the log ends with the average of channel 1's block 2 unfinished: it holds 1 of 2 blocks"};
    // The optional scale takes part in the match, so 1.0 followed by 2.0 breaks the average.
    QTest::newRow("another scale")
        << 2 << QList<Given>{{1, "2.5E-06", a, 1.0}, {1, "2.5E-06", b, 2.0}, {1, "2.5E-06", c, 2.0}}
        << QList<Average>{{1, ":acq1:mem (average of 1 block, 1)", {0, 1, 7}},
                          {1, ":acq1:mem (average of 2 blocks, 2 to 3)", {2.5, 4, -3.5}}}
        << QStringList{"block 2 (channel 1) differs in its scale from block 1 before it: their average holds 1 of 2 "
                       "blocks, and a new one starts"};
}

// Numbers the given blocks from 1 and feeds them to BlockAverage, then flushes it with finish().
// Checks the notes, then each emitted waveform in the order it was made.
void TestAverage::averages()
{
    QFETCH(int, count);
    QFETCH(QList<Given>, blocks);
    QFETCH(QList<Average>, averages);
    QFETCH(QStringList, notes);
    std::vector<LoggedWaveform> made;
    QStringList said;
    // BlockAverage is given the count, a sink that takes each finished average by move, and a sink
    // for notes. Both lambdas capture made and said by reference, which stay in scope for the
    // whole test.
    BlockAverage average(count, [&](LoggedWaveform&& w) { made.push_back(std::move(w)); },
                         [&](const QString& note) { said << note; });
    int number = 0;
    for (const Given& given : blocks) {
        LoggedWaveform w;
        w.number = ++number;
        w.command = ":acq1:mem";
        w.channel = given.channel;
        w.intervalText = given.interval;
        // The interval is kept both as its text and as its parsed value. Every row uses the same
        // text for the same value.
        w.interval = given.interval.toDouble();
        w.voltsPerDivision = given.scale;
        w.samples = given.samples;
        for (std::size_t i = 0; i < given.samples.size(); ++i)
            w.indices.push_back(std::uint16_t(i));
        average.add(std::move(w));
    }
    // Without finish() the open average would never be emitted, and rows such as "three, and the
    // log ends" would lack their last average and note.
    average.finish();
    QCOMPARE(said, notes);
    QCOMPARE(made.size(), std::size_t(averages.size()));
    for (std::size_t k = 0; k < made.size(); ++k) {
        const Average& expected = averages[qsizetype(k)];
        QCOMPARE(made[k].channel, expected.channel);
        QCOMPARE(made[k].command, expected.command);
        QCOMPARE(made[k].values.size(), expected.values.size());
        for (std::size_t i = 0; i < expected.values.size(); ++i) {
            // The values are compared within 1e-12 because 5/3 is not exact. The samples must be
            // the mean rounded by std::lround, half away from zero: 0.5 gives 1, -0.5 gives -1,
            // 5/3 gives 2.
            QVERIFY(std::abs(made[k].values[i] - expected.values[i]) < 1e-12);
            QCOMPARE(made[k].samples[i], std::int16_t(std::lround(expected.values[i])));
        }
    }
}

void TestAverage::noiseAveragedAway()
{
    // The simulator's noise of σ = 4 counts, drawn before the rounding, and
    // 64 blocks averaged: numpy finds the residual against the ideal sine
    // the simulator's README gives, 75·sin(2π·i/800), at least 7.5 times
    // smaller than a single block's (√64 = 8), and the average the mean of
    // the blocks at each index, in counts and in volts.
    const QString python = QStringLiteral("/usr/bin/python3");
    // The numpy check needs this interpreter, so the test is skipped rather than failed when it is
    // absent.
    if (!QFileInfo(python).isExecutable())
        QSKIP("no /usr/bin/python3 (the test packages bring Debian's python3-numpy)");
    TestEnv env;
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("1.000E+00", "2.000E+00"));
    // The noise is turned off again right after the 64 blocks, so later waveform blocks made in
    // the same process come without it.
    sim::setBlockNoise(4, 2026);
    for (int i = 0; i < 64; ++i)
        rig.exchange(":acq1:mem", QByteArray::fromStdString(sim::waveformBlock(1)));
    sim::setBlockNoise(std::nullopt, 0);
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    // Three runs of the plot tool read the same log: the raw blocks, their average in counts, and
    // the average in volts. Each must exit 0, write nothing to stderr and print its summary line.
    for (const auto& [arguments, summary] :
         {std::pair{QStringList{"-o", "blocks.csv"}, QString("blocks.csv: 64 waveforms in a table\n")},
          std::pair{QStringList{"--average", "64", "-o", "average.csv"}, QString("average.csv: 1 average of 64 waveforms in a table\n")},
          std::pair{QStringList{"--average", "64", "--volts", "-o", "volts.csv"},
                    QString("volts.csv: 1 average of 64 waveforms in volts in a table\n")}}) {
        const PlotRun run = runPlot(env, arguments);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.out, summary);
    }
    QProcess numpy;
    // The script runs in the work directory so that the relative CSV names resolve, and it gets 60
    // s to finish.
    numpy.setWorkingDirectory(env.workDir());
    numpy.start(python, {QStringLiteral(NUMPY_AVERAGE_SCRIPT), "blocks.csv", "average.csv", "volts.csv"});
    QVERIFY(numpy.waitForFinished(60000));
    const QString said = QString::fromUtf8(numpy.readAllStandardOutput() + numpy.readAllStandardError());
    // An exit code of 77 from the script is taken as a skip, with the script's output as the
    // reason.
    if (numpy.exitCode() == 77)
        QSKIP(qPrintable(said));
    QVERIFY2(numpy.exitStatus() == QProcess::NormalExit && numpy.exitCode() == 0, qPrintable(said));
    qInfo("%s", qPrintable(said.trimmed()));
}

void TestAverage::averageOption_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::addColumn<QString>("out");
    // A text that is not a number, and 0, are both refused with exit code 1 and no output file.
    QTest::newRow("not a number") << QStringList{"--average", "x"} << 1
                                  << "velmorit-plot: --average \"x\": expected a number of blocks from 1\n" << "";
    QTest::newRow("zero") << QStringList{"--average", "0"} << 1
                          << "velmorit-plot: --average \"0\": expected a number of blocks from 1\n" << "";
    // A count of 1 averages nothing: the three waveforms are measured one by one.
    QTest::newRow("one: no average") << QStringList{"--average", "1", "--measure", "-o", "m.csv"} << 0 << ""
                                     << "m.csv: measurements of 3 waveforms in a table\n";
    // Blocks 1 and 3 of channel 1, then block 2 of channel 2 alone.
    QTest::newRow("measurements") << QStringList{"--average", "2", "--measure", "-o", "m.csv"} << 0
                                  << "velmorit-plot: scope.csv: the log ends with the average of channel 2's block 2 "
                                     "unfinished: it holds 1 of 2 blocks\n"
                                  << "m.csv: measurements of 2 averages of 3 waveforms in a table\n";
    // The same unfinished-average note is expected in the picture, session and long-table rows.
    const QString end = "velmorit-plot: scope.csv: the log ends with the average of channel 2's block 2 "
                        "unfinished: it holds 1 of 2 blocks\n";
    QTest::newRow("pictures") << QStringList{"--average", "2", "-o", "w.svg"} << 0 << end
                              << "w.svg: 2 averages of 3 waveforms\n";
    // 400000 Hz is 1 / 2.5 µs, the sample interval of the blocks in the log.
    QTest::newRow("session") << QStringList{"--average", "2", "-o", "w.sr"} << 0 << end
                             << "w.sr: 2 averages of 3 waveforms in a sigrok session at 400000 Hz\n";
    QTest::newRow("long table") << QStringList{"--average", "2", "--layout", "long", "-o", "l.csv"} << 0 << end
                                << "l.csv: 2 averages of 3 waveforms in a table\n";
    QTest::newRow("spectra") << QStringList{"--average", "2", "--spectrum", "-o", "s.svg"} << 0
                             << "velmorit-plot: scope.csv: the log ends with the average of channel 2's block 2 "
                                "unfinished: it holds 1 of 2 blocks\n"
                             << "s.svg: spectra of 2 averages of 3 waveforms\n";
}

void TestAverage::averageOption()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    QFETCH(QString, out);
    TestEnv env;
    // The log holds channel 1 square, channel 2 ramp, channel 1 ramp. With --average 2, blocks 1
    // and 3 form channel 1's average, and channel 2's block 2 is left unfinished.
    QVERIFY(writeFileBytes("scope.csv", logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                                               {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())},
                                               {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, rampWave())}})));
    const PlotRun run = runPlot(env, arguments);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, err);
    QCOMPARE(run.out, out);
    // Runs only for the measurements row. contains("2") matches a whole argument equal to "2", so
    // the count-1 row is skipped.
    if (arguments.contains("--measure") && exitCode == 0 && arguments.contains("2")) {
        // The average's mean is the mean of the two blocks' means.
        const QList<QStringList> rows = parseCsv(readFileBytes("m.csv"));
        // The table has a header row plus one row per average: 1 + 2 = 3.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1][1], ":acq1:mem (average of 2 blocks, 1 to 3)");
        const auto square = squareWave();
        const auto ramp = rampWave();
        double sum = 0;
        for (std::size_t i = 0; i < 4000; ++i)
            sum += (square[i] + ramp[i]) / 2.0;
        // The mean column is found by its header name, not by position.
        const int mean = int(rows[0].indexOf("mean"));
        QVERIFY(std::abs(parseDouble(rows[1][mean]) - sum / 4000) < 1e-9);
    }
    if (arguments.contains("long")) {
        // A row a sample, the average's first: the mean of the two blocks'.
        const QList<QStringList> rows = parseCsv(readFileBytes("l.csv"));
        // The long layout has a header plus one row per sample of each average: 1 + 2 × 4000 =
        // 8001.
        QCOMPARE(rows.size(), 1 + 2 * 4000);
        for (const int i : {0, 1, 2345}) {
            QCOMPARE(rows[1 + i][1], ":acq1:mem (average of 2 blocks, 1 to 3)");
            QCOMPARE(parseDouble(rows[1 + i][6]), (squareWave()[std::size_t(i)] + rampWave()[std::size_t(i)]) / 2.0);
        }
    }
    if (arguments.contains("w.svg"))
        QVERIFY(svgTexts(readFileBytes("w.svg")).contains("block 1   :acq1:mem (average of 2 blocks, 1 to 3)   channel 1   Polled At: 15/12/2026 09:41"));
}

QTEST_MAIN(TestAverage)
#include "tst_average.moc"
