// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

// QtTest gathers every private slot of this class as a test. Each slot named X_data fills a table
// of named rows, and QtTest runs the slot X once per row, with QFETCH reading that row's columns.
// Most slots write a log named scope.csv in the folder TestEnv provides, run the program through
// runPlot, and check the PlotRun it returns: the exit code, standard output as text (out) and as
// bytes (outBytes), and standard error (err).
class TestPlot : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data();
    void commandLine();
    void blocksOption_data();
    void blocksOption();
    void pages();
    void toStandardOutput_data();
    void toStandardOutput();
    void targetsWrittenThrough_data();
    void targetsWrittenThrough();
    void failedWritesKeepTheOldFile_data();
    void failedWritesKeepTheOldFile();
    void failedSessionKeepsTheOldFile_data();
    void failedSessionKeepsTheOldFile();
    void longTableReadByPandas_data();
    void longTableReadByPandas();
    void noRuntimeFolderWarning_data();
    void noRuntimeFolderWarning();
    void helpForManPage();
    void standardOutputFailures_data();
    void standardOutputFailures();
    void signalsEndTheRun_data();
    void signalsEndTheRun();
    void measureTable_data();
    void measureTable();
    void spectrumTable_data();
    void spectrumTable();
    void spectrumPictures();
    void spectrumAxis_data();
    void spectrumAxis();
    void flatBlocksHaveNoPeak_data();
    void flatBlocksHaveNoPeak();
    void peakOfASignalOnAnOffset_data();
    void peakOfASignalOnAnOffset();
    void tableInVolts();
    void voltsNeedTheScale_data();
    void voltsNeedTheScale();
    void numpyReadsTheTables();
    void sessionReadBySigrok_data();
    void sessionReadBySigrok();
};

// Each row gives a log, standard input, the arguments, and what must come back. Rows that expect
// success list every file the run leaves besides scope.csv. Rows that expect failure list none, so
// a failed run must leave no output and no temporary file behind.
void TestPlot::commandLine_data()
{
    QTest::addColumn<QByteArray>("log");     // written to scope.csv when not empty
    QTest::addColumn<QByteArray>("input");   // standard input
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText"); // all of it when empty, otherwise a part
    QTest::addColumn<QStringList>("files");  // written, besides scope.csv
    const QByteArray one = oneBlock();
    // An empty log means scope.csv is never written, and empty input means nothing arrives on
    // standard input. Rows that read "-" or a missing file rely on this.
    const QByteArray none;
    // With no arguments the program reads scope.csv and names the picture after the log, with the
    // log's base name and a png ending.
    QTest::newRow("default names") << one << none << QStringList{} << 0 << "" << QStringList{"scope.png"};
    QTest::newRow("svg out") << one << none << QStringList{"scope.csv", "-o", "out.svg"} << 0 << "" << QStringList{"out.svg"};
    QTest::newRow("table") << one << none << QStringList{"--output", "t.csv"} << 0 << "" << QStringList{"t.csv"};
    // "-" reads the log from standard input. Because the log column is empty, scope.csv does not
    // exist, so nothing can come from it.
    QTest::newRow("standard input") << none << one << QStringList{"-", "-o", "ch1.png"} << 0 << "" << QStringList{"ch1.png"};
    // A log from standard input has no name of its own, so the default picture is called
    // waveforms.png instead.
    QTest::newRow("standard input, default name") << none << one << QStringList{"-"} << 0 << "" << QStringList{"waveforms.png"};
    QTest::newRow("no block") << QByteArray("just text\r\n") << none << QStringList{} << 1
                              << "velmorit-plot: scope.csv: no waveform block found\n" << QStringList{};
    QTest::newRow("missing file") << none << none << QStringList{"nothere.csv"} << 1
                                  << "velmorit-plot: cannot read nothere.csv" << QStringList{};
    // The message ends in the platform's own strerror text for EISDIR, so the row matches whatever
    // wording the C library uses.
    QTest::newRow("a folder") << one << none << QStringList{"."} << 1
                              << QStringLiteral("velmorit-plot: cannot read .: %1\n").arg(std::strerror(EISDIR)) << QStringList{};
    // "./scope.csv" names the log under another spelling and is still refused. The last check in
    // commandLine also proves the log's bytes are left unchanged.
    QTest::newRow("output is the log") << one << none << QStringList{"-o", "./scope.csv"} << 1
                                       << "velmorit-plot: ./scope.csv is the log itself" << QStringList{};
    QTest::newRow("two inputs") << one << none << QStringList{"scope.csv", "other.csv"} << 1
                                << "unexpected argument \"other.csv\"" << QStringList{};
    // The parser's words are matched as a part of standard error, so only the option's name and
    // the phrase around it must match.
    QTest::newRow("unknown option") << one << none << QStringList{"--colour"} << 1 << "Unknown option 'colour'"
                                    << QStringList{};

    const QByteArray two = twoBlockLog();
    // Blocks 3 and 4 lie wholly past the two blocks in the log, so nothing is selected and the run
    // fails. Compare blocksOption's "past the end" row, where 2-9 still overlaps and the run
    // succeeds with a warning.
    QTest::newRow("blocks selects nothing") << two << none << QStringList{"--blocks", "3-4"} << 1
                                            << "velmorit-plot: --blocks 3-4 selects none of the 2 blocks of scope.csv\n"
                                            << QStringList{};
    QTest::newRow("blocks selects nothing, table") << two << none << QStringList{"--blocks", "3", "-o", "t.csv"} << 1
                                                   << "selects none of the 2 blocks" << QStringList{};
    // Block numbers count from 1, so "0" is refused as a list. The message gives an example of a
    // list that is accepted.
    QTest::newRow("blocks not a list") << two << none << QStringList{"--blocks", "0"} << 1
                                       << "velmorit-plot: --blocks \"0\": expected block numbers from 1, such as 2,4-6\n"
                                       << QStringList{};
    QTest::newRow("per page not a number") << two << none << QStringList{"--per-page", "0"} << 1
                                           << "--per-page \"0\"" << QStringList{};
    // This row and the next bracket the limit: one panel more than kMaxPanelsPerPage fails, and
    // exactly kMaxPanelsPerPage succeeds with one picture.
    QTest::newRow("per page past what a picture holds")
        << two << none << QStringList{"--per-page", QString::number(kMaxPanelsPerPage + 1)} << 1
        << QStringLiteral("velmorit-plot: --per-page %1: a picture holds at most %2 panels\n").arg(kMaxPanelsPerPage + 1).arg(kMaxPanelsPerPage)
        << QStringList{};
    QTest::newRow("per page at what a picture holds")
        << two << none << QStringList{"--per-page", QString::number(kMaxPanelsPerPage)} << 0 << "" << QStringList{"scope.png"};
    QTest::newRow("measure and spectrum") << two << none << QStringList{"--measure", "--spectrum"} << 1
                                          << "velmorit-plot: --measure and --spectrum cannot be used together (see --help)\n"
                                          << QStringList{};
    QTest::newRow("window not known") << two << none << QStringList{"--spectrum", "--window", "hamming"} << 1
                                      << "velmorit-plot: --window \"hamming\": expected one of hann, rect, flattop\n"
                                      << QStringList{};
    QTest::newRow("window without spectrum") << two << none << QStringList{"--window", "rect"} << 1
                                             << "velmorit-plot: --window is for --spectrum (see --help)\n" << QStringList{};
    QTest::newRow("measure into a picture's name") << two << none << QStringList{"--measure", "-o", "m.png"} << 1
                                                   << "velmorit-plot: --measure writes a table; m.png is a picture's name\n"
                                                   << QStringList{};
    QTest::newRow("measure as a picture") << two << none << QStringList{"--measure", "--format", "svg", "-o", "m"} << 1
                                          << "velmorit-plot: --measure writes a table; --format svg is for pictures\n"
                                          << QStringList{};
    QTest::newRow("measure, no block") << QByteArray("just text\r\n") << none << QStringList{"--measure", "-o", "m.csv"} << 1
                                       << "velmorit-plot: scope.csv: no waveform block found\n" << QStringList{};
    // A spectrum's default name adds "-spectrum" to the log's base name. With standard input, as
    // in the next row, the name is spectrum.png instead.
    QTest::newRow("spectrum, default name") << two << none << QStringList{"--spectrum"} << 0 << ""
                                            << QStringList{"scope-spectrum.png"};
    QTest::newRow("spectrum of standard input, default name") << none << two << QStringList{"--spectrum", "-"} << 0 << ""
                                                              << QStringList{"spectrum.png"};
    QTest::newRow("spectrum, svg") << two << none << QStringList{"--spectrum", "--window", "flattop", "-o", "s.svg"} << 0
                                   << "" << QStringList{"s.svg"};
    QTest::newRow("spectrum, table") << two << none << QStringList{"--spectrum", "-o", "s.csv"} << 0 << ""
                                     << QStringList{"s.csv"};
    QTest::newRow("spectrum, no block") << QByteArray("just text\r\n") << none << QStringList{"--spectrum", "-o", "s.csv"}
                                        << 1 << "velmorit-plot: scope.csv: no waveform block found\n" << QStringList{};
    QTest::newRow("span of a spectrum picture") << two << none << QStringList{"--spectrum", "--span", "0:5k"} << 0 << ""
                                                << QStringList{"scope-spectrum.png"};
    // Both ends of the span are parsed first, with the k suffix. 5k:1k is refused because F1 is
    // not below F2.
    QTest::newRow("span not a span") << two << none << QStringList{"--spectrum", "--span", "5k:1k"} << 1
                                     << "velmorit-plot: --span \"5k:1k\": F1 is not below F2; expected F1:F2 in Hz with 0 <= F1 < F2, such as 0:5k\n"
                                     << QStringList{};
    QTest::newRow("span without spectrum") << two << none << QStringList{"--span", "0:5k"} << 1
                                           << "velmorit-plot: --span is for --spectrum (see --help)\n" << QStringList{};
    // A spectrum table keeps every bin, so both --span and --log-frequency are refused for it.
    // This holds whether csv comes from the name's ending or from --format.
    QTest::newRow("span of a table") << two << none << QStringList{"--spectrum", "--span", "0:5k", "-o", "s.csv"} << 1
                                     << "velmorit-plot: --span is for pictures; a table keeps every bin\n" << QStringList{};
    QTest::newRow("log frequency of a table") << two << none << QStringList{"--spectrum", "--log-frequency", "--format", "csv"}
                                              << 1 << "velmorit-plot: --log-frequency is for pictures; a table keeps every bin\n"
                                              << QStringList{};
    QTest::newRow("log frequency of waveforms") << two << none << QStringList{"--log-frequency"} << 1
                                                << "velmorit-plot: --log-frequency is for --spectrum (see --help)\n"
                                                << QStringList{};
    QTest::newRow("format not known") << two << none << QStringList{"--format", "jpg"} << 1
                                      << "velmorit-plot: --format \"jpg\": expected csv, svg, png, sr, text, json or junit\n" << QStringList{};
    // Long layout changes only the waveforms' table. The rows after this one refuse it with
    // --measure and with a picture's name.
    QTest::newRow("long table") << two << none << QStringList{"--layout", "long", "-o", "l.csv"} << 0 << ""
                                << QStringList{"l.csv"};
    QTest::newRow("layout not known") << two << none << QStringList{"--layout", "tall", "-o", "l.csv"} << 1
                                      << "velmorit-plot: --layout \"tall\": expected wide or long\n" << QStringList{};
    QTest::newRow("layout of measurements") << two << none << QStringList{"--layout", "long", "--measure"} << 1
                                            << "velmorit-plot: --layout is for the waveforms' table (see --help)\n"
                                            << QStringList{};
    QTest::newRow("layout of a picture") << two << none << QStringList{"--layout", "long", "-o", "w.png"} << 1
                                         << "velmorit-plot: --layout is for the waveforms' table (see --help)\n"
                                         << QStringList{};
    QTest::newRow("session") << two << none << QStringList{"-o", "s.sr"} << 0 << "" << QStringList{"s.sr"};
    QTest::newRow("report without limits") << two << none << QStringList{"--report", "junit"} << 1
                                           << "velmorit-plot: --report is for --limits (see --help)\n" << QStringList{};
    // --report accepts only json and junit, even though --format also accepts text.
    QTest::newRow("report of lines") << two << none << QStringList{"--limits", "rig.limits", "--report", "text"} << 1
                                     << "velmorit-plot: --report \"text\": expected one of json, junit\n" << QStringList{};
    QTest::newRow("stats and limits") << two << none << QStringList{"--stats", "--limits", "rig.limits"} << 1
                                      << "velmorit-plot: --stats and --limits cannot be used together (see --help)\n"
                                      << QStringList{};
    QTest::newRow("stats as a picture") << two << none << QStringList{"--stats", "-o", "s.png"} << 1
                                        << "velmorit-plot: --stats writes a table; s.png is a picture's name\n" << QStringList{};
    // Verdicts under --limits have no comma-separated form, so a .csv name is refused for them.
    QTest::newRow("verdicts as a table") << two << none << QStringList{"--limits", "rig.limits", "-o", "v.csv"} << 1
                                         << "velmorit-plot: --limits cannot be written as one comma-separated table (see --help)\n"
                                         << QStringList{};
    // The reports' endings are theirs alone: the waveforms keep the picture.
    QTest::newRow("waveforms to a report's name") << two << none << QStringList{"-o", "w.xml"} << 0 << ""
                                                  << QStringList{"w.xml"};
    // --format sr wins over the .zip ending, and the file keeps the name it was given.
    QTest::newRow("session by --format") << two << none << QStringList{"-o", "s.zip", "--format", "sr"} << 0 << ""
                                         << QStringList{"s.zip"};
    // A session's channels share one sample rate and one length.
    const std::uint32_t k1ms = 0x3A83126F;
    // The program reports the first block that disagrees with block 1. Here that is block 3,
    // although block 2 agrees.
    QTest::newRow("session of blocks with other intervals")
        << logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                  {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())},
                  {":acq2:mem", waveformBlock(k1ms, 2, {0, 0, 0}, rampWave())}})
        << none << QStringList{"-o", "s.sr"} << 1
        << "velmorit-plot: block 3 (interval 1.00000004749745E-0003 s, 4000 samples) cannot share a session with "
           "block 1 (interval 2.49999993684469E-0006 s, 4000 samples): its channels have one sample rate and one "
           "length; choose blocks that do with --blocks\n"
        << QStringList{};
    // shortCapture makes block 2 arrive short: 1993 samples against block 1's 4000. That length
    // difference alone bars it from the session.
    QTest::newRow("session of a block cut short") << shortCapture(4001, waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave()))
                                                  << none << QStringList{"-o", "s.sr"} << 1
                                                  << "velmorit-plot: block 2 (interval 2.49999993684469E-0006 s, 1993 "
                                                     "samples) cannot share a session with block 1"
                                                  << QStringList{};
    // Selecting only block 1 leaves out the short block, so the same log now makes a session.
    QTest::newRow("session of the blocks that agree")
        << shortCapture(4001, waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())) << none
        << QStringList{"-o", "s.sr", "--blocks", "1"} << 0 << "" << QStringList{"s.sr"};
    QTest::newRow("measurements in a session") << two << none << QStringList{"--measure", "-o", "m.sr"} << 1
                                               << "velmorit-plot: --measure makes no sigrok session; a session holds "
                                                  "the waveforms (see --help)\n"
                                               << QStringList{};
    QTest::newRow("spectra in a session") << two << none << QStringList{"--spectrum", "--format", "sr"} << 1
                                          << "velmorit-plot: --spectrum makes no sigrok session" << QStringList{};
    // kInfinity gives an interval the log prints as "+Inf". That yields no sample rate at all,
    // which is a different refusal from a rate that is not whole.
    QTest::newRow("session without a sample rate")
        << logOf({{":acq1:mem", waveformBlock(kInfinity, 1, {0, 0, 0}, squareWave())}}) << none
        << QStringList{"-o", "s.sr"} << 1
        << "velmorit-plot: block 1 has no sample rate for a session (interval \"+Inf\"); choose other blocks with "
           "--blocks\n"
        << QStringList{};
    // A session holds its rate in whole hertz: a block whose rate rounding
    // would change by more than a part in a million is refused, and its
    // rate (1 / interval, the interval as logged) given to at least six
    // significant figures and three decimals.
    for (const float seconds : {1.6f, 3.0f, 10.0f, 30e-6f}) {
        // The log is built with this float's bits as the interval. The rate is then worked out
        // from the interval text the log prints, not from the float, because the program also
        // reads the text.
        const QByteArray log = logOf({{":acq1:mem", waveformBlock(std::bit_cast<std::uint32_t>(seconds), 1, {0, 0, 0}, squareWave())}});
        // The value after " dt: " is cut at its first space, giving the interval exactly as the
        // program will read it. The 5 is the length of " dt: ".
        const QByteArray intervalText = log.mid(log.indexOf(" dt: ") + 5).trimmed().split(' ').front();
        const double rate = 1.0 / std::strtod(intervalText.constData(), nullptr);
        // Whole digits come from floor(log10(rate)) + 1. For 30e-6 s the rate is about 33333 Hz,
        // giving 5 digits and so %.8g. For rates below 1 Hz, as with 1.6 s (0.625 Hz), the digits
        // are 0 and six significant figures apply.
        const int wholeDigits = rate >= 1 ? int(std::floor(std::log10(rate))) + 1 : 0;
        QTest::addRow("session at %g s a sample", double(seconds))
            << log << none << QStringList{"-o", "s.sr"} << 1
            << QStringLiteral("velmorit-plot: block 1's sample rate, %1 Hz, is not a whole number of hertz, which a sigrok "
                              "session needs (interval %2 s); a table (-o NAME.csv) holds its times as they are\n")
                   .arg(QString::asprintf("%.*g", std::max(6, wholeDigits + 3), rate), QString::fromLatin1(intervalText))
            << QStringList{};
    }
    // Upper-case CSV still names the csv format, and it beats the .png ending. The table is
    // written under t.png as asked.
    QTest::newRow("format over the name") << two << none << QStringList{"--format", "CSV", "-o", "t.png"} << 0 << ""
                                          << QStringList{"t.png"};
    // Without -o the name's ending is the format's; a table, which under
    // the log's name could replace a log, goes to standard output.
    QTest::newRow("svg by --format, default name") << one << none << QStringList{"--format", "svg"} << 0 << ""
                                                   << QStringList{"scope.svg"};
    QTest::newRow("session by --format, default name") << two << none << QStringList{"--format", "sr"} << 0 << ""
                                                       << QStringList{"scope.sr"};
    QTest::newRow("spectrum svg by --format, default name") << two << none << QStringList{"--spectrum", "--format", "svg"}
                                                            << 0 << "" << QStringList{"scope-spectrum.svg"};
    // With no -o, a table goes to standard output and the summary to standard error. The files
    // column is therefore empty.
    QTest::newRow("spectrum table by --format, no -o") << two << none << QStringList{"--spectrum", "--format", "csv"} << 0
                                                       << "standard output: spectra of 2 waveforms in a table\n" << QStringList{};
    QTest::newRow("table of standard input by --format, no -o") << none << one << QStringList{"-", "--format", "csv"} << 0
                                                                << "standard output: 1 waveform in a table\n" << QStringList{};
    QTest::newRow("table by --format, no -o") << one << none << QStringList{"--format", "csv"} << 0
                                              << "standard output: 1 waveform in a table\n" << QStringList{};
    QByteArray crOnly = two;
    // Every CR LF becomes a lone CR, so no LF is left anywhere. That is the case the hint about
    // line ends is given for.
    crOnly.replace("\r\n", "\r");
    QTest::newRow("CR line ends") << crOnly << none << QStringList{} << 1
                                  << "velmorit-plot: scope.csv: no waveform block found (its lines seem to end in CR alone; "
                                     "lines must end in CR LF or LF)\n"
                                  << QStringList{};
    // A stray CR in a file of LF lines (a picture, a program given by
    // mistake) says nothing of its line ends.
    QTest::newRow("stray CR, no log") << QByteArray("hello\rworld\nfoo\n") << none << QStringList{} << 1
                                      << "velmorit-plot: scope.csv: no waveform block found\n" << QStringList{};

    // Damage: a warning with the place, the other blocks drawn.
    const QByteArray damaged = replacedFirst(two, " 7,1000\r\n", " 7,10x0\r\n");
    // lineOf returns the number of the damaged line, so the expected warning does not depend on
    // how long the log's header is.
    const QString badLine = QString::number(lineOf(damaged, " 7,10x0"));
    // Damage is a warning, not a failure: exit 0, block 1 left out, and block 2 still drawn into
    // scope.png.
    QTest::newRow("damaged block skipped") << damaged << none << QStringList{} << 0
                                           << "velmorit-plot: scope.csv, line " + badLine + ": bad sample \" 7,10x0\"; block 1 skipped\n"
                                           << QStringList{"scope.png"};
    QTest::newRow("damaged block from standard input") << none << damaged << QStringList{"-", "-o", "t.csv"} << 0
                                                       << "velmorit-plot: standard input, line " + badLine + ": bad sample"
                                                       << QStringList{"t.csv"};
    // When the damaged block is not selected, stderrText is empty, so commandLine demands an
    // entirely empty standard error.
    QTest::newRow("damaged block not selected") << damaged << none << QStringList{"--blocks", "2"} << 0 << ""
                                                << QStringList{"scope.png"};
    QTest::newRow("only damaged blocks") << damaged << none << QStringList{"--blocks", "1"} << 1
                                         << "velmorit-plot: scope.csv: no readable waveform block among those selected\n"
                                         << QStringList{};
    // The 6 is the length of " 1234,". The file ends right after that comma, mid-line and without
    // a line end.
    const QByteArray cut = one.left(one.indexOf(" 1234,") + 6);
    QTest::newRow("cut last line") << cut << none << QStringList{} << 0
                                   << QStringLiteral("velmorit-plot: scope.csv, line %1: line cut short; block 1 ends before it\n")
                                          .arg(lineOf(cut, " 1234,"))
                                   << QStringList{"scope.png"};
}

void TestPlot::commandLine()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    QFETCH(QStringList, files);
    TestEnv env;
    // The log is written only when the row has one. Rows with an empty log check reading standard
    // input or a missing file.
    if (!log.isEmpty())
        QVERIFY(writeFileBytes("scope.csv", log));
    const PlotRun run = runPlot(env, arguments, input);
    QCOMPARE(run.exitCode, exitCode);
    // An empty expected text demands an empty standard error. Any other text only has to occur
    // somewhere in it.
    if (stderrText.isEmpty())
        QCOMPARE(run.err, QString());
    else
        QVERIFY2(run.err.contains(stderrText), qPrintable(run.err));
    // The listing has regular files only, sorted by name. scope.csv is removed from it so that the
    // comparison covers outputs alone, including any leftover temporary file.
    QStringList written = QDir().entryList(QDir::Files, QDir::Name);
    written.removeOne("scope.csv");
    QCOMPARE(written, files);
    // More than 1000 bytes is a rough sign that each named output holds real content, not an empty
    // or cut-off file.
    for (const QString& file : files)
        QVERIFY2(QFileInfo(file).size() > 1000, qPrintable(file));
    // Every run leaves the log byte for byte as it was, whatever the output's name.
    if (!log.isEmpty())
        QCOMPARE(readFileBytes("scope.csv"), log);
}

void TestPlot::blocksOption_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<int>>("blocks");
    QTest::addColumn<QString>("stderrText");
    QTest::newRow("one") << "2" << QList<int>{2} << "";
    // The list "3,1" yields blocks 1 and 3 in that order, so the selection follows the log's
    // order, not the list's.
    QTest::newRow("list") << "3,1" << QList<int>{1, 3} << "";
    QTest::newRow("range") << "2-3" << QList<int>{2, 3} << "";
    // A range running past the end keeps the blocks that exist and warns about the rest. The run
    // still exits 0.
    QTest::newRow("past the end") << "2-9" << QList<int>{2, 3}
                                  << "velmorit-plot: scope.csv has 3 blocks; --blocks 2-9 goes past them\n";
}

void TestPlot::blocksOption()
{
    QFETCH(QString, list);
    QFETCH(QList<int>, blocks);
    QFETCH(QString, stderrText);
    TestEnv env;
    // Three blocks, so that selections by one, by list and by range each leave some block out.
    QVERIFY(writeFileBytes("scope.csv", logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                                             {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())},
                                             {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, rampWave())}})));
    // The same blocks for a table and for a picture.
    const PlotRun table = runPlot(env, {"--blocks", list, "-o", "t.csv"});
    QCOMPARE(table.exitCode, 0);
    QCOMPARE(table.err, stderrText);
    const QList<QStringList> rows = parseCsv(readFileBytes("t.csv"));
    QVERIFY(!rows.isEmpty());
    QList<int> columns;
    // Each block takes two columns, time then value, starting at column 1. Stepping by two reads
    // one header per block. The header's second space-separated word is the block number, as in
    // "block 3 :acq1:mem …".
    for (int c = 1; c < rows[0].size(); c += 2)
        columns << rows[0][c].section(QLatin1Char(' '), 1, 1).toInt();
    QCOMPARE(columns, blocks);

    const PlotRun picture = runPlot(env, {"--blocks", list});
    QCOMPARE(picture.exitCode, 0);
    QCOMPARE(picture.err, stderrText);
    // One panel per selected block: for "3,1", two blocks give twice kPanelHeight.
    QCOMPARE(QImage("scope.png").height(), int(blocks.size()) * WaveformPlot::kPanelHeight);
}

void TestPlot::pages()
{
    TestEnv env;
    QList<QPair<QByteArray, QByteArray>> exchanges;
    // Five blocks with --per-page 2 make pages of 2, 2 and 1 panels, which the heights below
    // check.
    for (int i = 0; i < 5; ++i)
        exchanges.append({":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())});
    QVERIFY(writeFileBytes("scope.csv", logOf(exchanges)));
    const PlotRun run = runPlot(env, {"--per-page", "2", "-o", "out.png"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    // The summary names only the first and last page, then gives the waveform and page counts.
    QCOMPARE(run.out, "out-1.png ... out-3.png: 5 waveforms on 3 pages of up to 2\n");
    QCOMPARE(QDir().entryList({"*.png"}, QDir::Files, QDir::Name), (QStringList{"out-1.png", "out-2.png", "out-3.png"}));
    QCOMPARE(QImage("out-1.png").height(), 2 * WaveformPlot::kPanelHeight);
    QCOMPARE(QImage("out-2.png").height(), 2 * WaveformPlot::kPanelHeight);
    QCOMPARE(QImage("out-3.png").height(), WaveformPlot::kPanelHeight);

    // As many panels as a page holds: one picture, with the plain name.
    const PlotRun fits = runPlot(env, {"--per-page", "5", "-o", "all.png"});
    QCOMPARE(fits.exitCode, 0);
    QCOMPARE(fits.out, "all.png: 5 waveforms\n");
    QCOMPARE(QImage("all.png").height(), 5 * WaveformPlot::kPanelHeight);

    QCOMPARE(pagePath("out.png", 2), "out-2.png");
    // pagePath puts "-N" before the last ending of the file name alone. "run.1.svg" becomes
    // "run.1-10.svg", and a name with no ending, such as "/tmp/out", just gets "-1" appended.
    QCOMPARE(pagePath("pictures/run.1.svg", 10), "pictures/run.1-10.svg");
    QCOMPARE(pagePath("/tmp/out", 1), "/tmp/out-1");
}

void TestPlot::toStandardOutput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("format");  // what standard output holds; empty: nothing, the run fails
    QTest::addColumn<int>("readerLines"); // see PlotSetting
    QTest::newRow("a table unless told") << QStringList{"-o", "-"} << "csv" << -1;
    QTest::newRow("svg") << QStringList{"-o", "-", "--format", "svg"} << "svg" << -1;
    QTest::newRow("png") << QStringList{"--output=-", "--format", "png"} << "png" << -1;
    // --per-page 1 with two blocks makes two pictures, but standard output can hold only one, so
    // the run fails without writing anything.
    QTest::newRow("pages do not fit") << QStringList{"-o", "-", "--format", "png", "--per-page", "1"} << "" << -1;
    // The table is longer than a pipe holds: the program is still writing
    // when the reader goes.
    QTest::newRow("a reader that takes one line, as head -1") << QStringList{"-o", "-"} << "csv" << 1;
    // readerLines 0 is a reader that takes nothing. Standard output then carries only the summary
    // of a file written under its own name.
    QTest::newRow("the summary to a reader that has gone") << QStringList{"-o", "t.csv"} << "" << 0;
    QTest::newRow("a session's summary to a reader that has gone") << QStringList{"-o", "t.sr"} << "" << 0;
}

void TestPlot::toStandardOutput()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, format);
    QFETCH(int, readerLines);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", twoBlockLog()));
    PlotSetting setting;
    setting.readerLines = readerLines;
    const PlotRun run = runPlot(env, arguments, {}, setting);
    // readerLines 0 or more means the reader closes early. The broken pipe must become exit 1 with
    // a message, not a death by signal.
    if (readerLines >= 0) {
        // A failed write like any other, not a death by SIGPIPE.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, "velmorit-plot: cannot write standard output: Broken pipe\n");
        // Standard output holds exactly as many lines as the reader took before it left.
        QCOMPARE(run.outBytes.count('\n'), readerLines);
        // The file asked for is written all the same.
        if (arguments.contains("t.csv"))
            QCOMPARE(parseCsv(readFileBytes("t.csv")).size(), 4001);
        return;
    }
    // Output sent to standard output never leaves a file behind.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"scope.csv"});
    if (format.isEmpty()) {
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.outBytes, QByteArray());
        QVERIFY2(run.err.startsWith("velmorit-plot: standard output takes one picture"), qPrintable(run.err));
        return;
    }
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, format == "csv" ? "standard output: 2 waveforms in a table\n" : "standard output: 2 waveforms\n");
    if (format == "csv") {
        const QList<QStringList> rows = parseCsv(run.outBytes);
        QCOMPARE(rows.size(), 4001);
        // Five columns for two blocks: the first column, then a time and a value column for each
        // block.
        QCOMPARE(rows[0].size(), 5);
    } else if (format == "svg") {
        QXmlStreamReader xml(run.outBytes);
        // Skips the XML declaration and anything else before the first element. That element must
        // be the svg root.
        while (!xml.atEnd() && !xml.isStartElement())
            xml.readNext();
        QCOMPARE(xml.name().toString(), "svg");
    } else {
        // The PNG is kWidth wide and two panels high, one panel for each block.
        QCOMPARE(QImage::fromData(run.outBytes, "PNG").size(), QSize(WaveformPlot::kWidth, 2 * WaveformPlot::kPanelHeight));
    }
}

void TestPlot::targetsWrittenThrough_data()
{
    // An output that exists and is no regular file: written through, never
    // replaced by a file of the same name.
    QTest::addColumn<QString>("target");  // null, full, fifo, link to null
    QTest::addColumn<QString>("output");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stderrText");
    QTest::newRow("the null device") << "null" << "out.csv" << 0 << "";
    QTest::newRow("a full device, picture") << "full" << "out.png" << 1
                                            << "velmorit-plot: cannot write out.png: No space left on device\n";
    QTest::newRow("a full device, svg") << "full" << "out.svg" << 1
                                        << "velmorit-plot: cannot write out.svg: No space left on device\n";
    QTest::newRow("a full device, table") << "full" << "out.csv" << 1
                                          << "velmorit-plot: cannot write out.csv: No space left on device\n";
    QTest::newRow("a full device, session") << "full" << "out.sr" << 1
                                            << "velmorit-plot: cannot write out.sr: No space left on device\n";
    QTest::newRow("a link to the null device") << "link" << "out.svg" << 0 << "";
    QTest::newRow("a FIFO with a reader") << "fifo" << "out.csv" << 0 << "";
}

void TestPlot::targetsWrittenThrough()
{
    QFETCH(QString, target);
    QFETCH(QString, output);
    QFETCH(int, exitCode);
    QFETCH(QString, stderrText);
    TestEnv env;
    const QByteArray log = twoBlockLog();
    QVERIFY(writeFileBytes("scope.csv", log));
    const QByteArray name = QFile::encodeName(output);
    PlotSetting setting;
    // A character device is expected afterwards unless the target is a FIFO.
    mode_t kind = S_IFCHR;
    if (target == "fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        // Opening the FIFO's read end without blocking succeeds even without a writer. The
        // program's later open for writing then finds a reader and does not wait. runPlot receives
        // this descriptor as drain.
        setting.drain = ::open(name.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(setting.drain >= 0);
        kind = S_IFIFO;
    } else {
        // mknod of a character device needs root, so such rows are skipped for other users.
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        // The row named "full" gets the full device's numbers (1, 7). The others get the null
        // device's (1, 3).
        const dev_t device = target == "full" ? makedev(1, 7) : makedev(1, 3);
        // For "link", the device node is called "node" and the output is a symbolic link to it.
        // The program must write through the link without replacing it.
        const QByteArray node = target == "link" ? QByteArray("node") : name;
        QCOMPARE(::mknod(node.constData(), S_IFCHR | 0666, device), 0);
        if (target == "link")
            QCOMPARE(::symlink("node", name.constData()), 0);
    }
    const PlotRun run = runPlot(env, {"-o", output}, {}, setting);
    if (setting.drain >= 0)
        ::close(setting.drain);
    QCOMPARE(run.exitCode, exitCode);
    QCOMPARE(run.err, stderrText);
    struct stat after {};
    QCOMPARE(::stat(name.constData(), &after), 0);
    // stat follows the link, so the name must still lead to the same kind of node. A regular file
    // in its place would fail this check.
    QCOMPARE(after.st_mode & S_IFMT, kind);
    // System entries are included so that FIFOs and device nodes show up. After removing the log
    // and "node", only the output may remain, with no temporary file next to it.
    QStringList left = QDir().entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    left.removeOne("scope.csv");
    left.removeOne("node");
    QCOMPARE(left, QStringList{output});
    if (target == "fifo") {
        // The reader got the table a file would hold.
        QCOMPARE(runPlot(env, {"-o", "t.csv"}).exitCode, 0);
        QCOMPARE(run.drained, readFileBytes("t.csv"));
    }
}

void TestPlot::failedWritesKeepTheOldFile_data()
{
    // A file system that takes no more: the old file stays as it was, no
    // part of the new one is left, and the reason is the system's.
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("fullDisk");  // a tiny tmpfs; otherwise a file size limit
    // Four formats, each failed in two ways: a file size limit or a full tmpfs.
    for (const char* output : {"out.png", "out.svg", "out.csv", "out.sr"}) {
        QTest::addRow("%s, file size limit", output) << output << false;
        QTest::addRow("%s, full disk", output) << output << true;
    }
}

void TestPlot::failedWritesKeepTheOldFile()
{
    QFETCH(QString, output);
    QFETCH(bool, fullDisk);
    TestEnv env;
    // A session is compressed: blocks of noise make it larger than the disk.
    QList<QPair<QByteArray, QByteArray>> noise;
    for (int channel = 1; channel <= 2; ++channel) {
        std::vector<std::int16_t> samples(4000);
        // Each channel seeds its own linear congruential generator, so the two blocks are
        // different noise. Each sample takes the top 16 bits of the state.
        std::uint32_t state = 12345u * std::uint32_t(channel);
        for (std::int16_t& sample : samples)
            sample = std::int16_t((state = state * 1664525u + 1013904223u) >> 16);
        noise.append({":acq1:mem", waveformBlock(k2_5us, std::uint8_t(channel), {0, 0, 0}, samples)});
    }
    QVERIFY(writeFileBytes("scope.csv", output.endsWith(".sr") ? logOf(noise) : twoBlockLog()));
    PlotSetting setting;
    QString folder = QStringLiteral(".");
    // The destructor unmounts the tmpfs on every way out of the test, including a failed QVERIFY
    // or QCOMPARE returning early. It does nothing when no disk was mounted.
    struct Unmount {
        QByteArray path;
        ~Unmount()
        {
            if (!path.isEmpty())
                ::umount(path.constData());
        }
    } disk;
    if (fullDisk) {
        QVERIFY(QDir().mkdir("disk"));
        const QByteArray path = QFile::encodeName(QDir().absoluteFilePath("disk"));
        // The tmpfs is limited to 16 KiB. Mounting needs privileges, so the row is skipped where
        // mount fails, with the system's reason.
        if (::mount("tmpfs", path.constData(), "tmpfs", 0, "size=16k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)))));
        disk.path = path;
        folder = QStringLiteral("disk");
    } else {
        // Without a tmpfs, the output is limited to 4096 bytes, which the outputs in this test go
        // past.
        setting.fileSizeLimit = 4096;
    }
    const QString target = folder + QLatin1Char('/') + output;
    // The old content is written at the target first, inside the tmpfs when one is mounted. The
    // program has to leave it untouched.
    QVERIFY(writeFileBytes(target, "the old picture\n"));
    const PlotRun run = runPlot(env, {"-o", target}, {}, setting);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.out, QString());
    QCOMPARE(run.err, QStringLiteral("velmorit-plot: cannot write %1: %2\n")
                          .arg(target, fullDisk ? QStringLiteral("No space left on device") : QStringLiteral("File too large")));
    QCOMPARE(readFileBytes(target), QByteArray("the old picture\n"));
    // The tmpfs holds only the output. The working folder holds the output and the log. Nothing
    // else is left in either.
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{output} + (fullDisk ? QStringList() : QStringList{"scope.csv"})));
}

// A session goes to its file as the blocks come: a block that fails the
// run after others were written leaves the old file as it was, and nothing
// beside it.
void TestPlot::failedSessionKeepsTheOldFile_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("stderrText");
    // This interval differs from the one the first two blocks use, as in commandLine's row of the
    // same shape.
    const std::uint32_t k1ms = 0x3A83126F;
    QTest::newRow("a late block of another interval")
        << logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                  {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())},
                  {":acq2:mem", waveformBlock(k1ms, 2, {0, 0, 0}, rampWave())}})
        << QStringList{"-o", "s.sr"} << "velmorit-plot: block 3 (interval 1.00000004749745E-0003 s";
    // The *lrn? reply gives a scale for channel 1 only. Under --volts, the last block on channel 2
    // fails the run after two blocks have gone into the session.
    QTest::newRow("a late block without its scale, in volts")
        << logOf({{"*lrn?", ":ACQuire:MODe SAMPle;:CHANnel1:SCALe 2.000E-01;:TIMebase:SCALe 1.000E-03\n"},
                  {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                  {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, rampWave())},
                  {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())}})
        << QStringList{"-o", "s.sr", "--volts"} << "velmorit-plot: scope.csv, line ";
}

void TestPlot::failedSessionKeepsTheOldFile()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, arguments);
    QFETCH(QString, stderrText);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", log));
    // A session already exists under the target's name. It must survive the failed run byte for
    // byte.
    QVERIFY(writeFileBytes("s.sr", "the old session\n"));
    const PlotRun run = runPlot(env, arguments);
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.startsWith(stderrText), qPrintable(run.err));
    QCOMPARE(readFileBytes("s.sr"), QByteArray("the old session\n"));
    QCOMPARE(QDir().entryList(QDir::Files, QDir::Name), (QStringList{"s.sr", "scope.csv"}));
}

void TestPlot::noRuntimeFolderWarning_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("help") << QStringList{"--help"};
    QTest::newRow("picture") << QStringList{};
    QTest::newRow("table") << QStringList{"-o", "t.csv"};
}

void TestPlot::noRuntimeFolderWarning()
{
    QFETCH(QStringList, arguments);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", oneBlock()));
    PlotSetting setting;
    // Even with runtimeFolder set to false in the setting, help, pictures and tables must finish
    // with an empty standard error.
    setting.runtimeFolder = false;
    const PlotRun run = runPlot(env, arguments, {}, setting);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
}

void TestPlot::helpForManPage()
{
    // What help2man reads: a usage line, a one-line description, and every
    // option with its description.
    TestEnv env;
    const PlotRun version = runPlot(env, {"--version"});
    QCOMPARE(version.exitCode, 0);
    // The version line is the program's name and VELMORIT_VERSION, and nothing else.
    QCOMPARE(version.out, QStringLiteral("velmorit-plot " VELMORIT_VERSION "\n"));

    const PlotRun help = runPlot(env, {"--help"});
    QCOMPARE(help.exitCode, 0);
    QCOMPARE(help.err, QString());
    const QStringList lines = help.out.split(QLatin1Char('\n'));
    // The first line must start with "Usage: " and end with the options and the optional log
    // argument.
    QVERIFY2(lines.value(0).startsWith("Usage: ") && lines.value(0).endsWith(" [options] [log]"), qPrintable(lines.value(0)));
    // The second line is a one-sentence description ending in a full stop, and the third line is
    // blank.
    QVERIFY2(lines.value(1).endsWith(QLatin1Char('.')) && lines.value(2).isEmpty(), qPrintable(lines.value(1)));
    for (const char* option : {"-o, --output <file>", "--format <format>", "--blocks <list>", "--per-page <n>", "-h, --help",
                               "-v, --version"}) {
        // Each option line is indented two spaces, holds the option text exactly, then two or more
        // spaces, then a description starting with a non-space.
        const QRegularExpression described("^  " + QRegularExpression::escape(QLatin1String(option)) + "  +\\S.*");
        QVERIFY2(lines.indexOf(described) >= 0, option);
    }
    QVERIFY(lines.contains("Arguments:"));
}

void TestPlot::standardOutputFailures_data()
{
    // Nothing the user asked for reads as done when standard output, where
    // the answer or the summary goes, takes nothing.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("standardOutput");  // see PlotSetting
    QTest::addColumn<QString>("said");
    // The expected wording is strerror(ENOSPC) as the C library spells it, so the test matches any
    // locale's words.
    const QString full = QStringLiteral("velmorit-plot: cannot write standard output: %1\n").arg(QString::fromLocal8Bit(std::strerror(ENOSPC)));
    const QString closed = QStringLiteral("velmorit-plot: cannot write standard output: it is closed\n");
    // --help and --version each fail both when standard output is a full device and when it is
    // closed.
    for (const char* option : {"--help", "--version"}) {
        QTest::addRow("%s to a full device", option) << QStringList{option} << "full" << full;
        QTest::addRow("%s, standard output closed", option) << QStringList{option} << "closed" << closed;
    }
    QTest::newRow("measurements to a full device") << QStringList{"--measure", "scope.csv"} << "full" << full;
    QTest::newRow("measurements, standard output closed") << QStringList{"--measure", "scope.csv"} << "closed" << closed;
    // The summary has nowhere to go: the picture is not made.
    QTest::newRow("a picture, standard output closed") << QStringList{"-o", "w.png"} << "closed" << closed;
}

void TestPlot::standardOutputFailures()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, standardOutput);
    QFETCH(QString, said);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", oneBlock()));
    PlotSetting setting;
    setting.standardOutput = standardOutput;
    const PlotRun run = runPlot(env, arguments, {}, setting);
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, said);
    // A failure of standard output leaves no file beside the log, not even a picture whose summary
    // had nowhere to go.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList{"scope.csv"});
}

void TestPlot::signalsEndTheRun_data()
{
    // A signal ends the run with 128 + its number at any moment, leaving
    // each output as it was, with no temporary file beside it; pages
    // finished before it stay, and are named.
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("hangUpIgnored");  // started with SIGHUP ignored (nohup), and sent one first
    // 0: while it reads a log that never ends (a FIFO, or standard input for
    // "-", once its first page is written); -1: while it waits in its open
    // of a FIFO (log.fifo, out.fifo) for the other end; n: while it writes
    // its n-th file.
    QTest::addColumn<int>("stopAt");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("writing");     // the file it writes when stopped there
    QTest::addColumn<QStringList>("pages");   // pages written before the signal
    // Each of the three signals is sent while the program waits on a log FIFO that never gets its
    // end.
    for (const auto& [name, number] : {std::pair{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}}) {
        QTest::addRow("%s while the log never ends", name)
            << number << false << 0 << QStringList{"log.fifo", "-o", "out.csv"} << QString() << QStringList{};
    }
    QTest::newRow("SIGTERM while the log's FIFO waits for a writer")
        << SIGTERM << false << -1 << QStringList{"log.fifo", "-o", "out.csv"} << QString() << QStringList{};
    QTest::newRow("SIGHUP while the output's FIFO waits for a reader")
        << SIGHUP << false << -1 << QStringList{"scope.csv", "-o", "out.fifo"} << QString() << QStringList{};
    // With one panel per page, the first page is written as soon as the second block shows up. The
    // signal comes after that page exists.
    QTest::newRow("SIGINT while standard input never ends, a page written")
        << SIGINT << false << 0 << QStringList{"-", "-o", "out.png", "--per-page", "1"} << QString() << QStringList{"out-1.png"};
    QTest::newRow("SIGHUP ignored from the start, then SIGTERM")
        << SIGTERM << true << 0 << QStringList{"log.fifo", "-o", "out.csv"} << QString() << QStringList{};
    QTest::newRow("SIGINT in the middle of a table")
        << SIGINT << false << 1 << QStringList{"scope.csv", "-o", "out.csv"} << "out.csv" << QStringList{};
    QTest::newRow("SIGTERM in the middle of a picture")
        << SIGTERM << false << 1 << QStringList{"scope.csv", "-o", "out.png"} << "out.png" << QStringList{};
    QTest::newRow("SIGTERM in the middle of a session")
        << SIGTERM << false << 1 << QStringList{"scope.csv", "-o", "out.sr"} << "out.sr" << QStringList{};
    QTest::newRow("SIGHUP in the middle of the second page")
        << SIGHUP << false << 2 << QStringList{"scope.csv", "-o", "out.png", "--per-page", "1"} << "out-2.png"
        << QStringList{"out-1.png"};
}

void TestPlot::signalsEndTheRun()
{
    QFETCH(int, signal);
    QFETCH(bool, hangUpIgnored);
    QFETCH(int, stopAt);
    QFETCH(QStringList, arguments);
    QFETCH(QString, writing);
    QFETCH(QStringList, pages);
    TestEnv env;
    const QByteArray log = twoBlockLog();
    // The output is whatever follows -o, which every row provides.
    const QString output = arguments.at(arguments.indexOf("-o") + 1);
    const QByteArray old = "the old output\n";
    // An output FIFO is made fresh. Any other output gets old content that the run must leave as
    // it was.
    const bool outputFifo = output.endsWith(".fifo");
    if (outputFifo)
        QCOMPARE(::mkfifo(QFile::encodeName(output).constData(), 0600), 0);
    else
        QVERIFY(writeFileBytes(output, old));
    const bool fromStandardInput = arguments.first() == "-";
    if (arguments.first() == "log.fifo")
        QCOMPARE(::mkfifo("log.fifo", 0600), 0);
    else if (arguments.first() == "scope.csv")
        QVERIFY(writeFileBytes("scope.csv", log));
    // The folder as it stood before the run. Afterwards it may differ only by the pages written
    // before the signal.
    const QStringList before = folderEntries();

    QTemporaryDir runtime;
    QProcessEnvironment environment = plotEnvironment(env, runtime.path());
    // A positive stopAt preloads a library that stops the program during its stopAt-th file,
    // inside the write. VELMORIT_STOP_FOLDER and VELMORIT_STOP_AT tell the library where and when.
    if (stopAt > 0) {
        // On a file system without unnamed temporary files (vfat, exFAT),
        // where the file being written has a name of its own beside the
        // target, and stopped in its first write.
        environment.insert("LD_PRELOAD", QStringLiteral(VELMORIT_STOP_AT_WRITE));
        environment.insert("VELMORIT_STOP_FOLDER", QDir::currentPath());
        environment.insert("VELMORIT_STOP_AT", QString::number(stopAt));
        const QString asan = environment.value("ASAN_OPTIONS");
        // verify_asan_link_order=0 lets an AddressSanitizer build start with another library
        // preloaded ahead of its runtime. Any existing options are kept, joined with a colon.
        environment.insert("ASAN_OPTIONS", asan + (asan.isEmpty() ? "" : ":") + "verify_asan_link_order=0");
    }
    QProcess plot;
    plot.setProcessEnvironment(environment);
    plot.setWorkingDirectory(env.workDir());
    if (hangUpIgnored)
        plot.setChildProcessModifier([] { ::signal(SIGHUP, SIG_IGN); });
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), arguments);
    QVERIFY(plot.waitForStarted(10000));
    const pid_t pid = pid_t(plot.processId());
    int writer = -1;
    if (fromStandardInput) {
        // Both blocks, and no end: the first page is written once the
        // second block shows it is not the only one. The program reads in
        // chunks of 64 KiB: text after the blocks fills the one the second
        // ends in.
        plot.write(log + QByteArray("a note typed in\r\n").repeated(5000));
        // The wait ends at the first page or at the program's exit. An early exit is caught later
        // by the exit-code check.
        QVERIFY2(QTest::qWaitFor([&] { return QFile::exists(pages.value(0)) || plot.state() == QProcess::NotRunning; }, 30000),
                 "no page was written");
    } else if (stopAt < 0) {
        // The kernel names where a FIFO's open waits; on a kernel that does
        // not say, the program is long started by the end of this wait.
        [[maybe_unused]] const bool waiting
            = QTest::qWaitFor([&] { return readFileBytes(QStringLiteral("/proc/%1/wchan").arg(pid)) == "wait_for_partner"; }, 20000);
        QCOMPARE(plot.state(), QProcess::Running);
    } else if (stopAt == 0) {
        // Its open of the log lets a writer in: then it reads, and waits
        // for more than the first block.
        QVERIFY(QTest::qWaitFor([&] { return (writer = ::open("log.fifo", O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }, 20000));
        ::fcntl(writer, F_SETFL, 0);
        // Everything up to the first "Polled At:" after the " 3999," sample line: the first block
        // whole and no part of the second. Because the writer stays open, the program keeps
        // waiting for more.
        const QByteArray first = log.left(log.indexOf("Polled At:", log.indexOf(" 3999,")));
        QCOMPARE(::write(writer, first.constData(), std::size_t(first.size())), ssize_t(first.size()));
    } else {
        // The preloaded library stops the process in its write. State T in processState means
        // stopped.
        QVERIFY2(QTest::qWaitFor([&] { return processState(pid) == 'T' || plot.state() == QProcess::NotRunning; }, 30000),
                 "it never stopped in its write");
        QCOMPARE(plot.state(), QProcess::Running);
        const QStringList entries = folderEntries();
        // Mid-write, a file named the target plus a dot and more must exist beside it. This is the
        // temporary file the program writes on file systems without unnamed temporary files.
        QVERIFY2(std::any_of(entries.begin(), entries.end(), [&](const QString& e) { return e.startsWith(writing + '.'); }),
                 qPrintable(entries.join(' ')));
    }
    if (hangUpIgnored)
        QCOMPARE(::kill(pid, SIGHUP), 0);
    QCOMPARE(::kill(pid, signal), 0);
    if (stopAt > 0)
        QCOMPARE(::kill(pid, SIGCONT), 0);
    QVERIFY(plot.waitForFinished(30000));
    if (writer >= 0)
        ::close(writer);
    QCOMPARE(plot.exitStatus(), QProcess::NormalExit);
    // NormalExit with 128 plus the signal's number means the program caught the signal and exited
    // by itself. A death by the signal would be a crash exit instead.
    QCOMPARE(plot.exitCode(), 128 + signal);
    const char* const name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "SIGHUP";
    // Standard error is silent unless pages were finished. In that case it names them, in order.
    const QString said = pages.isEmpty() ? QString()
        : QStringLiteral("velmorit-plot: stopped by %1 (written before it: %2)\n").arg(name, pages.join(", "));
    QCOMPARE(QString::fromLocal8Bit(plot.readAllStandardError()), said);
    QCOMPARE(plot.readAllStandardOutput(), QByteArray());
    QStringList after = before + pages;
    after.sort();
    // The folder must match its earlier listing plus the finished pages, with no temporary file
    // and no partial output left behind.
    QCOMPARE(folderEntries(), after);
    struct stat target {};
    QCOMPARE(::stat(QFile::encodeName(output).constData(), &target), 0);
    QCOMPARE(S_ISFIFO(target.st_mode), outputFifo);
    if (!outputFifo)
        QCOMPARE(readFileBytes(output), old);
    for (const QString& page : pages)
        QVERIFY(!QImage(page).isNull());
}

void TestPlot::measureTable_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("volts");
    QTest::newRow("counts, to standard output") << QStringList{"--measure"} << false;
    QTest::newRow("volts, to a file") << QStringList{"--measure", "--volts", "-o", "m.csv"} << true;
}

void TestPlot::measureTable()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, volts);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", knownLog()));
    const PlotRun run = runPlot(env, arguments);
    QCOMPARE(run.exitCode, 0);
    const bool toFile = arguments.contains("-o");
    const QString summary = QStringLiteral("%1: measurements of 6 waveforms%2 in a table\n")
                                .arg(toFile ? "m.csv" : "standard output", volts ? " in volts" : "");
    // When the table goes to a file, the summary goes to standard output. When the table goes to
    // standard output, the summary goes to standard error.
    QCOMPARE(toFile ? run.out : run.err, summary);
    const QList<QStringList> rows = parseCsv(toFile ? readFileBytes("m.csv") : run.outBytes);
    // 7 rows: the header and one row for each of knownLog's six blocks.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows[0].join(','), "block,command,channel,polled_at,samples,interval_s,min,max,peak_to_peak,mean,rms,ac_rms,"
                                "frequency_hz,period_s,duty_cycle");

    // The period and duty cycle each block has by its making: squares of
    // 400 samples, 100 of them high; the sine's 10 periods in 4000.
    const std::vector<std::optional<double>> periods = {400, 400, 400, 400, std::nullopt};
    const std::vector<std::optional<double>> duties = {0.25, 0.5, 0.25, 0.25, std::nullopt};
    for (int row = 1; row <= 6; ++row) {
        const KnownBlock& block = knownBlocks()[std::size_t(row - 1)];
        const QStringList& cells = rows[row];
        QCOMPARE(cells.size(), 15);
        QCOMPARE(cells[0], QString::number(row));
        QCOMPARE(cells[1], block.channel == 1 ? ":acq1:mem" : ":acq2:mem");
        QCOMPARE(cells[2], QString::number(block.channel));
        QCOMPARE(cells[3], "15/12/2026 09:41");
        QCOMPARE(cells[4], QString::number(block.samples.size()));
        // The interval cell holds the logged interval only for blocks with a time axis. Otherwise
        // it is empty.
        CHECK_CELL(cells[5], block.timeAxis ? std::optional<double>(kLogged2_5us) : std::nullopt);

        // unitValues gives the block's samples as counts or volts, according to the row. A block
        // with no values has all nine figures empty.
        const std::vector<double> x = unitValues(block, volts);
        if (x.empty()) {
            for (int figure = 6; figure < 15; ++figure)
                CHECK_CELL(cells[figure], std::nullopt);
            continue;
        }
        double low = x[0], high = x[0], sum = 0;
        for (const double v : x) {
            low = std::min(low, v);
            high = std::max(high, v);
            sum += v;
        }
        const double mean = sum / double(x.size());
        // rms uses the raw values. ac_rms uses deviations from the mean. Both divide by n, not n −
        // 1.
        double squares = 0, deviations = 0;
        for (const double v : x) {
            squares += v * v;
            deviations += (v - mean) * (v - mean);
        }
        CHECK_CELL(cells[6], low);
        CHECK_CELL(cells[7], high);
        CHECK_CELL(cells[8], high - low);
        CHECK_CELL(cells[9], mean, 1e-12);
        CHECK_CELL(cells[10], std::sqrt(squares / double(x.size())), 1e-12);
        CHECK_CELL(cells[11], std::sqrt(deviations / double(x.size())), 1e-12);
        const auto& period = periods[std::size_t(row - 1)];
        // A period in seconds needs both a known period and a time axis. For example, 400 samples
        // of about 2.5 µs give about 1 ms, so the frequency cell holds about 1 kHz.
        const std::optional<double> seconds = period && block.timeAxis ? std::optional(*period * kLogged2_5us) : std::nullopt;
        CHECK_CELL(cells[12], seconds ? std::optional(1 / *seconds) : std::nullopt, 1e-9);
        CHECK_CELL(cells[13], seconds, 1e-9);
        CHECK_CELL(cells[14], duties[std::size_t(row - 1)], 1e-9);
    }
}

void TestPlot::spectrumTable_data()
{
    QTest::addColumn<QString>("window");  // empty: the default
    QTest::addColumn<bool>("volts");
    QTest::newRow("hann by default, counts") << QString() << false;
    QTest::newRow("rect, volts") << "rect" << true;
    QTest::newRow("flattop, counts") << "flattop" << false;
}

void TestPlot::spectrumTable()
{
    QFETCH(QString, window);
    QFETCH(bool, volts);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", knownLog()));
    // Blocks 2 to 4 are three blocks, so the table has seven columns: the bin, then a frequency
    // and an amplitude for each block.
    QStringList arguments{"--spectrum", "--blocks", "2-4", "-o", "s.csv"};
    if (!window.isEmpty())
        arguments << "--window" << window;
    if (volts)
        arguments << "--volts";
    const PlotRun run = runPlot(env, arguments);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out, QStringLiteral("s.csv: spectra of 3 waveforms%1 in a table\n").arg(volts ? " in volts" : ""));
    const QList<QStringList> rows = parseCsv(readFileBytes("s.csv"));
    // Bins 0 to 2000 for 4000 samples, that is n/2 + 1 rows, plus the header.
    QCOMPARE(rows.size(), 1 + 2001);
    const QString unit = volts ? "V" : "counts";
    const QString stamp = " 15/12/2026 09:41 ";
    QCOMPARE(rows[0], (QStringList{"bin",
                                   "block 2 :acq2:mem channel 2" + stamp + "frequency (Hz)",
                                   "block 2 :acq2:mem channel 2" + stamp + "amplitude (" + unit + ")",
                                   "block 3 :acq1:mem channel 1" + stamp + "frequency (Hz)",
                                   "block 3 :acq1:mem channel 1" + stamp + "amplitude (" + unit + ")",
                                   "block 4 :acq2:mem channel 2" + stamp + "frequency (Hz)",
                                   "block 4 :acq2:mem channel 2" + stamp + "amplitude (" + unit + ")"}));
    std::vector<std::vector<double>> expected;
    double largest = 0;
    for (std::size_t b = 1; b <= 3; ++b) {
        const std::vector<double> x = unitValues(knownBlocks()[b], volts);
        // directSpectrum computes the spectrum the test expects, using hann when the row names no
        // window.
        expected.push_back(directSpectrum(x, window.isEmpty() ? "hann" : window));
        for (const double v : x)
            largest = std::max(largest, std::abs(v));
    }
    for (int row = 1; row < rows.size(); ++row) {
        const QStringList& cells = rows[row];
        const int k = row - 1;
        QCOMPARE(cells.size(), 7);
        QCOMPARE(cells[0], QString::number(k));
        for (std::size_t b = 0; b < 3; ++b) {
            const KnownBlock& block = knownBlocks()[b + 1];
            const int n = int(block.samples.size());
            const QString& frequency = cells[int(1 + 2 * b)];
            const QString& amplitude = cells[int(2 + 2 * b)];
            // Bins past a block's own n/2 do not exist for that block. Its cells there are empty,
            // so a shorter block leaves gaps in longer blocks' rows.
            if (k > n / 2) {
                CHECK_CELL(frequency, std::nullopt);
                CHECK_CELL(amplitude, std::nullopt);
                continue;
            }
            // A bin's frequency is k / (n × interval), and it is empty without a time axis.
            CHECK_CELL(frequency, block.timeAxis ? std::optional(double(k) / (double(n) * kLogged2_5us)) : std::nullopt);
            const double got = parseDouble(amplitude);
            QVERIFY2(std::abs(got - expected[b][std::size_t(k)]) <= 1e-9 * largest,
                     qPrintable(QStringLiteral("block %1, bin %2: %3, expected %4").arg(b + 2).arg(k).arg(amplitude).arg(expected[b][std::size_t(k)], 0, 'g', 17)));
        }
    }
    // The sine of 1000 counts at bin 10 reads 1000, within its rounding to counts.
    QVERIFY(closeTo(parseDouble(rows[11][2]), volts ? 1000 / 25.0 * 2.0 : 1000, 1e-3));
}

void TestPlot::spectrumPictures()
{
    // Each panel names its window and its largest peak but DC: at its
    // frequency, or at its bin without a time axis; dB re 1 count or 1 V.
    TestEnv env;
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("5.000E-01", "2.000E+00"));
    const auto sine = roundedSine(4000, 1000, 10);
    // The same sine is logged twice: once with a real interval, labelled by frequency, and once
    // with kInfinity, labelled only by bin.
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, sine));
    rig.exchange(":acq2:mem", waveformBlock(kInfinity, 2, {0, 0, 0}, sine));
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    std::vector<double> counts(sine.begin(), sine.end());
    for (const bool volts : {false, true}) {
        QStringList arguments{"--spectrum", "-o", "s.svg"};
        if (volts)
            arguments << "--volts";
        const PlotRun run = runPlot(env, arguments);
        QCOMPARE(run.exitCode, 0);
        const QStringList texts = svgTexts(readFileBytes("s.svg"));
        std::vector<double> x = counts;
        for (double& v : x)
            v = volts ? v / 25.0 * 2.0 : v;
        // The expected level is the window's amplitude at bin 10, in dB as 20·log10.
        const double peak = directSpectrum(x, "hann")[10];
        const QString level = QString::number(20 * std::log10(peak), 'f', 1);
        // Bin 10 of 4000 samples 2.5 µs apart: 1 kHz.
        QVERIFY2(texts.contains("hann window   peak 1 kHz, " + level + " dB"), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains("hann window   peak bin 10, " + level + " dB"), qPrintable(texts.join('|')));
        QVERIFY(texts.contains("1 kHz"));
        QVERIFY(texts.contains("bin 10"));
        QVERIFY(texts.contains("bin (interval \"+Inf\")"));
        // Both panels carry the unit label, re 1 V under --volts and re 1 count otherwise.
        QCOMPARE(texts.count(volts ? "dB re 1 V" : "dB re 1 count"), 2);
    }
    // A flat block through the rectangular window: DC alone, every other
    // bin next to nothing, so the panel spans the 120 dB below its top.
    PollRig flat;
    flat.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, std::vector<std::int16_t>(4000, 37)));
    QVERIFY(writeFileBytes("flat.csv", flat.log.text));
    QCOMPARE(runPlot(env, {"--spectrum", "--window", "rect", "flat.csv", "-o", "flat.svg"}).exitCode, 0);
    QList<double> levels;
    for (const QString& text : svgTexts(readFileBytes("flat.svg"))) {
        // parseDouble yields NaN for text that is not a number. Only numeric labels are collected.
        if (const double level = parseDouble(text); !std::isnan(level))
            levels << level;
    }
    std::sort(levels.begin(), levels.end());
    // 20·log10(37) is about 31.4, plus 1 is 32.4, rounded up to the next 10 dB gives 40. The
    // labels must run from −80 to 40.
    const double top = std::ceil((20 * std::log10(37.0) + 1) / 10) * 10;
    QString shown;
    for (const double level : levels)
        shown += QStringLiteral(" %1").arg(level);
    QVERIFY2(!levels.isEmpty() && levels.first() == top - 120 && levels.last() == top,
             qPrintable(QStringLiteral("%1 dB at the top; labels%2").arg(top).arg(shown)));

    // With no -o, the pages take the default spectrum name, each followed by its page number.
    const PlotRun png = runPlot(env, {"--spectrum", "--per-page", "1"});
    QCOMPARE(png.exitCode, 0);
    QCOMPARE(png.out, "scope-spectrum-1.png ... scope-spectrum-2.png: spectra of 2 waveforms on 2 pages of up to 1\n");
    QCOMPARE(QImage("scope-spectrum-2.png").size(), QSize(kPanelWidth, kPanelHeight));
}

void TestPlot::spectrumAxis_data()
{
    // Two tones 2.5 µs apart over 4000 samples, bin k at 100·k Hz: 1000
    // counts at 500 Hz (bin 5) and 100 at 3 kHz (bin 30). The axis runs
    // over the span (or from bin 1 on a logarithmic one); the levels and
    // the peak are those of the bins shown.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("peak");             // its bin; -1: no bin shown
    QTest::addColumn<QString>("where");        // the peak's label
    QTest::addColumn<QStringList>("lines");    // frequency labels on the axis
    QTest::addColumn<QStringList>("notLines"); // and some not
    QTest::addColumn<double>("across");        // where the peak is, as a share of the axis
    // The logarithmic axis runs from bin 1 at 100 Hz up to bin 2000 at 200 kHz. 500 Hz sits at
    // log10(5)/log10(2000) of it, about 0.21.
    const double logAxis = std::log10(500.0 / 100) / std::log10(200e3 / 100);
    QTest::newRow("0 to 5 kHz") << QStringList{"--span", "0:5k"} << 5 << "500 Hz"
                                << QStringList{"0.0 kHz", "1.0 kHz", "5.0 kHz"} << QStringList{"200 kHz", "100 kHz"} << 500 / 5e3;
    // In a 1 to 5 kHz span, the 500 Hz tone is left out, so the 3 kHz tone is the peak. It sits at
    // (3 − 1)/4 = 0.5 of the axis.
    QTest::newRow("1 to 5 kHz, the smaller tone") << QStringList{"--span", "1k:5k"} << 30 << "3 kHz"
                                                  << QStringList{"1.0 kHz", "5.0 kHz"} << QStringList{"0.0 kHz", "200 kHz"} << (3e3 - 1e3) / 4e3;
    QTest::newRow("logarithmic") << QStringList{"--log-frequency"} << 5 << "500 Hz"
                                 << QStringList{"0.1 kHz", "1 kHz", "10 kHz", "100 kHz"} << QStringList{"0 kHz", "200 kHz"} << logAxis;
    // From 100 Hz, the first bin above 0, to 5 kHz: 500 Hz sits at log10(5)/log10(50), about 0.41.
    QTest::newRow("logarithmic, 0 to 5 kHz") << QStringList{"--log-frequency", "--span", "0:5k"} << 5 << "500 Hz"
                                             << QStringList{"0.1 kHz", "0.2 kHz", "0.5 kHz", "1 kHz", "2 kHz", "5 kHz"}
                                             << QStringList{"0 kHz"} << std::log10(5.0) / std::log10(50.0);
    // A span above the highest bin shows no bin at all. There is then no peak label, no mark, and
    // no position to check.
    QTest::newRow("above every bin") << QStringList{"--span", "250k:300k"} << -1 << ""
                                     << QStringList{"250 kHz", "300 kHz"} << QStringList{"200 kHz"} << -1.0;
}

void TestPlot::spectrumAxis()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, peak);
    QFETCH(QString, where);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, notLines);
    QFETCH(double, across);
    TestEnv env;
    std::vector<std::int16_t> samples(4000);
    // 5 and 30 cycles over 4000 samples put the tones in bins 5 and 30, that is 500 Hz and 3 kHz
    // at 100 Hz per bin.
    for (int i = 0; i < 4000; ++i)
        samples[std::size_t(i)] = std::int16_t(std::lround(1000 * std::sin(2 * std::numbers::pi * 5 * i / 4000.0)
                                                           + 100 * std::sin(2 * std::numbers::pi * 30 * i / 4000.0)));
    QVERIFY(writeFileBytes("scope.csv", logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples)}})));
    const PlotRun run = runPlot(env, QStringList{"--spectrum", "-o", "s.svg"} + arguments);
    QCOMPARE(run.exitCode, 0);
    const QByteArray svg = readFileBytes("s.svg");
    const QStringList texts = svgTexts(svg);
    if (peak < 0) {
        QVERIFY2(texts.contains("hann window   no bin in the span"), qPrintable(texts.join('|')));
        // The mark's colour must not appear anywhere in the SVG.
        QVERIFY(!svg.contains("stroke=\"#c02020\""));
    } else {
        const std::vector<double> drawn = directSpectrum(std::vector<double>(samples.begin(), samples.end()), "hann");
        const QString figures = "hann window   peak " + where + ", "
            + QString::number(20 * std::log10(drawn[std::size_t(peak)]), 'f', 1) + " dB";
        QVERIFY2(texts.contains(figures), qPrintable(figures + " among " + texts.join('|')));
    }
    for (const QString& line : lines)
        QVERIFY2(texts.contains(line), qPrintable(line + " among " + texts.join('|')));
    for (const QString& line : notLines)
        QVERIFY2(!texts.contains(line), qPrintable(line + " among " + texts.join('|')));
    if (across < 0)
        return;
    // The mark sits on the peak: its ring, left of its label, starts 4
    // pixels and its pen's half before it.
    QCOMPARE(runPlot(env, QStringList{"--spectrum", "-o", "s.png"} + arguments).exitCode, 0);
    const QImage image("s.png");
    // panelPlotArea(0) is the plot rectangle of the first panel, the only one here.
    const QRect area = panelPlotArea(0);
    int leftmost = -1;
    // Columns are scanned from the left for the first clearly red pixel, with red exceeding green
    // and blue by more than 80. That column is the left edge of the ring.
    for (int x = area.left(); x <= area.right() && leftmost < 0; ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() - c.green() > 80 && c.red() - c.blue() > 80) {
                leftmost = x;
                break;
            }
        }
    }
    const double expected = area.left() + across * area.width();
    // 4.75 pixels is the distance named above, from the ring's left edge to the peak's centre.
    // That centre must lie within 2 pixels of where the share puts it on the axis.
    QVERIFY2(std::abs(leftmost + 4.75 - expected) <= 2, qPrintable(QStringLiteral("ring from %1, peak expected at %2").arg(leftmost).arg(expected)));
}

void TestPlot::flatBlocksHaveNoPeak_data()
{
    // A flat block's spectrum is DC, and what the window makes of it (Hann
    // puts DC's own level in bin 1): no bin of it is a peak of the signal.
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("value");       // every sample's
    QTest::addColumn<bool>("peak");       // a peak marked
    for (const char* window : {"hann", "rect", "flattop"}) {
        QTest::addRow("%s, all zero", window) << window << 0 << false;
        QTest::addRow("%s, all 37", window) << window << 37 << false;
        // Not flat: one sample a count off has a spectrum of its own.
        QTest::addRow("%s, all 37 but one", window) << window << -37 << true;
    }
}

void TestPlot::flatBlocksHaveNoPeak()
{
    QFETCH(QString, window);
    QFETCH(int, value);
    QFETCH(bool, peak);
    TestEnv env;
    // Negative values mean "all 37 but one": all samples become 37 and sample 1234 becomes 38.
    std::vector<std::int16_t> samples(4000, std::int16_t(std::abs(value)));
    if (value < 0)
        samples[1234] += 1;
    QVERIFY(writeFileBytes("scope.csv", logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples)}})));
    const PlotRun run = runPlot(env, {"--spectrum", "--window", window, "-o", "s.svg"});
    QCOMPARE(run.exitCode, 0);
    const QByteArray svg = readFileBytes("s.svg");
    const QStringList texts = svgTexts(svg);
    const QString figures = window + " window   ";
    // The figures text starts with the window's name. It must exist whether or not there is a
    // peak.
    const auto named = std::find_if(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(figures); });
    QVERIFY2(named != texts.end(), qPrintable(texts.join('|')));
    if (peak)
        QVERIFY2(named->startsWith(figures + "peak "), qPrintable(*named));
    else
        QCOMPARE(*named, figures + "no peak");
    // The mark, in the peak's colour.
    QCOMPARE(svg.contains("stroke=\"#c02020\""), peak);
}

void TestPlot::peakOfASignalOnAnOffset_data()
{
    // A window spreads DC into the bins beside it (Hann's bin 1 holds DC's
    // level): on an offset larger than the signal, that image is the
    // largest bin but DC, and no peak of the signal's.
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("offset");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<int>("cycles");     // in the block: the peak's bin
    QTest::addColumn<QString>("where");  // bin / (4000 × 2.5 µs)
    for (const char* window : {"hann", "rect", "flattop"}) {
        // 10 cycles over 4000 × 2.5 µs put the peak at bin 10, 1 kHz. The next row's 25 cycles put
        // it at 2.5 kHz.
        QTest::addRow("%s, 30 on 60", window) << window << 60 << 30.0 << 10 << "1 kHz";
        QTest::addRow("%s, 20 on -80", window) << window << -80 << 20.0 << 25 << "2.5 kHz";
        QTest::addRow("%s, 30 on nothing", window) << window << 0 << 30.0 << 10 << "1 kHz";
    }
}

void TestPlot::peakOfASignalOnAnOffset()
{
    QFETCH(QString, window);
    QFETCH(int, offset);
    QFETCH(double, amplitude);
    QFETCH(int, cycles);
    QFETCH(QString, where);
    TestEnv env;
    std::vector<std::int16_t> samples = roundedSine(4000, amplitude, cycles);
    for (std::int16_t& s : samples)
        s = std::int16_t(s + offset);
    QVERIFY(writeFileBytes("scope.csv", logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, samples)}})));
    const PlotRun run = runPlot(env, {"--spectrum", "--window", window, "-o", "s.svg"});
    QCOMPARE(run.exitCode, 0);
    const std::vector<double> drawn = directSpectrum(std::vector<double>(samples.begin(), samples.end()), window);
    // The expected level is the window's amplitude at the sine's own bin, not at the largest bin
    // but DC.
    const QString level = QString::number(20 * std::log10(drawn[std::size_t(cycles)]), 'f', 1);
    const QStringList texts = svgTexts(readFileBytes("s.svg"));
    const QString figures = window + " window   peak " + where + ", " + level + " dB";
    QVERIFY2(texts.contains(figures), qPrintable(figures + " among " + texts.join('|')));
    // The mark's label.
    QVERIFY2(texts.contains(where), qPrintable(texts.join('|')));
}

void TestPlot::tableInVolts()
{
    // Values are counts / 25 × the volts per division, the offset not
    // applied; each channel has its own scale, the latest before the block.
    TestEnv env;
    PollRig rig;
    // Channel 1 gets 0.2 V per division and channel 2 gets 5.0. The second reply below changes
    // channel 1 to 0.01 for the block after it.
    rig.exchange("*lrn?", settingsReply("2.000E-01", "5.000E+00"));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()));
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave()));
    rig.exchange("*lrn?", settingsReply("1.000E-02", "5.000E+00"));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, rampWave()));
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    const PlotRun run = runPlot(env, {"--volts", "-o", "t.csv"});
    QCOMPARE(run.exitCode, 0);
    // The first column is the index, so block 1's value is column 2, block 2's is column 4, and
    // block 3's is column 6.
    QCOMPARE(run.out, "t.csv: 3 waveforms in volts in a table\n");
    const QList<QStringList> rows = parseCsv(readFileBytes("t.csv"));
    QCOMPARE(rows.size(), 4001);
    QCOMPARE(rows[0][2], "block 1 :acq1:mem channel 1 15/12/2026 09:41 value (V)");
    QCOMPARE(rows[0][4], "block 2 :acq2:mem channel 2 15/12/2026 09:41 value (V)");
    const auto square = squareWave();
    const auto ramp = rampWave();
    for (int row = 1; row <= 4000; ++row) {
        const std::size_t i = std::size_t(row - 1);
        // Times are the index times the logged interval, the same for every block.
        CHECK_CELL(rows[row][1], i * kLogged2_5us);
        CHECK_CELL(rows[row][2], square[i] / 25.0 * 0.2);
        CHECK_CELL(rows[row][4], ramp[i] / 25.0 * 5.0);
        // The third block uses 0.01, the latest scale logged before it, not the 0.2 in force for
        // block 1.
        CHECK_CELL(rows[row][6], ramp[i] / 25.0 * 0.01);
    }

    // The picture's figures and axis in volts.
    QCOMPARE(runPlot(env, {"--volts", "--blocks", "1", "-o", "w.svg"}).exitCode, 0);
    const QStringList texts = svgTexts(readFileBytes("w.svg"));
    // The square's ±1000 counts at 0.2 V per division read ±8 V: 1000 / 25 × 0.2.
    QVERIFY2(texts.contains(QStringLiteral("min %1 V   max %2 V   mean 0 V").arg(-1000 / 25.0 * 0.2).arg(1000 / 25.0 * 0.2)),
             qPrintable(texts.join('|')));
    QVERIFY(texts.contains("value (V)"));
}

void TestPlot::voltsNeedTheScale_data()
{
    // A log whose channel 2 has no scale: the run fails at its first block
    // of that channel, and writes nothing.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("outText");       // standard output
    QTest::addColumn<QStringList>("files");     // written, besides scope.csv
    const QStringList volts{"--volts"};
    QTest::newRow("picture") << volts << "" << QStringList{};
    QTest::newRow("svg picture") << volts + QStringList{"-o", "w.svg"} << "" << QStringList{};
    QTest::newRow("table") << volts + QStringList{"-o", "t.csv"} << "" << QStringList{};
    QTest::newRow("table to standard output") << volts + QStringList{"-o", "-"} << "" << QStringList{};
    QTest::newRow("measure") << volts + QStringList{"--measure"} << "" << QStringList{};
    QTest::newRow("measure to a file") << volts + QStringList{"--measure", "-o", "m.csv"} << "" << QStringList{};
    QTest::newRow("spectrum") << volts + QStringList{"--spectrum"} << "" << QStringList{};
    QTest::newRow("spectrum table") << volts + QStringList{"--spectrum", "-o", "s.csv"} << "" << QStringList{};
    QTest::newRow("session") << volts + QStringList{"-o", "s.sr"} << "" << QStringList{};
    // A page finished before the block went out already, and is named.
    QTest::newRow("pages") << volts + QStringList{"--per-page", "1", "-o", "p.png"} << "" << QStringList{"p-1.png"};
    // Only the blocks selected count, and in counts no scale is needed.
    QTest::newRow("blocks without it not selected") << volts + QStringList{"--blocks", "1-2", "-o", "t.csv"}
                                                    << "t.csv: 2 waveforms in volts in a table\n" << QStringList{"t.csv"};
    QTest::newRow("counts") << QStringList{"--measure", "-o", "m.csv"} << "m.csv: measurements of 4 waveforms in a table\n"
                            << QStringList{"m.csv"};
}

void TestPlot::voltsNeedTheScale()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, outText);
    QFETCH(QStringList, files);
    TestEnv env;
    PollRig rig;
    // The reply scales channel 1 only. Blocks 1, 2 and 4 are on channel 1; block 3 is on channel
    // 2.
    rig.exchange("*lrn?", ":CHANnel1:SCALe 1.000E+00;:CHANnel1:OFFSet 0.000E+00\n");
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()));
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave()));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave()));
    const QByteArray log = rig.log.text;
    QVERIFY(writeFileBytes("scope.csv", log));
    const PlotRun run = runPlot(env, arguments);
    QStringList written = QDir().entryList(QDir::Files, QDir::Name);
    written.removeOne("scope.csv");
    QCOMPARE(written, files);
    QCOMPARE(run.out, outText);
    if (!outText.isEmpty()) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.err, QString());
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QString expected = QStringLiteral("velmorit-plot: scope.csv, line %1: block 3 (channel 2) has no volts per division; "
                                      "a \"*lrn?\" reply logged before it gives the scale (:CHANnel2:SCALe)")
                           .arg(lineOf(log, "ch: 2"));
    // Pages finished before the failure are named at the end of the message.
    if (!files.isEmpty())
        expected += " (written before it: " + files.join(", ") + ")";
    QCOMPARE(run.err, expected + "\n");
}

void TestPlot::numpyReadsTheTables()
{
    // numpy reads the waveform table, the measurements and the spectra, and
    // computes the figures its own way from the waveform table's values.
    TestEnv env;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        QSKIP("no /usr/bin/python3 (the test packages bring Debian's python3-numpy)");
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("5.000E-01", "2.000E+00"));
    // Noise of its own in each block, so that nothing lines up by chance.
    std::uint32_t state = 7;
    // Adds integer noise drawn from −amplitude to +amplitude to each sample. The shared state
    // keeps running across calls, so each block gets different noise.
    auto noisy = [&state](std::vector<std::int16_t> wave, int amplitude) {
        for (std::int16_t& v : wave) {
            state = state * 1664525u + 1013904223u;
            v = std::int16_t(v + int(state >> 16) % (2 * amplitude + 1) - amplitude);
        }
        return wave;
    };
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, noisy(roundedSine(4000, 1500, 7), 40)));
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, noisy(quarterSquare(), 30)));
    rig.sent(":acq1:mem");
    // The third block is logged only in part and then completed by time passing. The table must
    // hold only the samples that arrived.
    rig.chunk(waveformBlock(k2_5us, 1, {0, 0, 0}, noisy(roundedSine(4000, 900, 23), 20)).left(14 + 2 * 2517 + 1));
    rig.ticksToCompletion();
    // kInfinity gives this block no time axis, so its times are empty in the tables.
    rig.exchange(":acq2:mem", waveformBlock(kInfinity, 2, {0, 0, 0}, noisy(squareWave(), 10)));
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    for (const QStringList& arguments : {QStringList{"--volts", "-o", "w.csv"}, QStringList{"--volts", "--measure", "-o", "m.csv"},
                                         QStringList{"--volts", "--spectrum", "-o", "hann.csv"},
                                         QStringList{"--volts", "--spectrum", "--window", "rect", "-o", "rect.csv"},
                                         QStringList{"--volts", "--spectrum", "--window", "flattop", "-o", "flattop.csv"}}) {
        const PlotRun run = runPlot(env, arguments);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    }
    QProcess numpy;
    numpy.setWorkingDirectory(env.workDir());
    numpy.start(python, {QStringLiteral(NUMPY_TABLES_SCRIPT), "w.csv", "m.csv", "hann.csv", "rect.csv", "flattop.csv"});
    QVERIFY(numpy.waitForFinished(60000));
    const QString said = QString::fromUtf8(numpy.readAllStandardOutput() + numpy.readAllStandardError());
    // Exit code 77 from the script turns into a skip, with the script's own words as the reason.
    if (numpy.exitCode() == 77)
        QSKIP(qPrintable(said.trimmed()));
    QVERIFY2(numpy.exitStatus() == QProcess::NormalExit && numpy.exitCode() == 0, qPrintable(said));
    // The script must report that all four blocks match its own figures.
    QVERIFY2(said.contains("4 blocks agree"), qPrintable(said));
}

void TestPlot::longTableReadByPandas_data()
{
    QTest::addColumn<QStringList>("unit");
    QTest::newRow("counts") << QStringList{};
    QTest::newRow("volts") << QStringList{"--volts"};
}

// The long layout, read by pandas: a row a sample that arrived, block after
// block, its time index * the interval the log gives, its value the wide
// table's; a block cut short has only its samples, one without a time axis
// no times.
void TestPlot::longTableReadByPandas()
{
    QFETCH(QStringList, unit);
    TestEnv env;
    const QString python = QStringLiteral("/usr/bin/python3");
    if (!QFileInfo(python).isExecutable())
        QSKIP("no /usr/bin/python3 (the test packages bring Debian's python3-pandas)");
    PollRig rig;
    rig.exchange("*lrn?", settingsReply("5.000E-01", "2.000E+00"));
    rig.exchange(":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, roundedSine(4000, 1500, 7)));
    rig.exchange(":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave()));
    rig.sent(":acq1:mem");
    rig.chunk(waveformBlock(k2_5us, 1, {0, 0, 0}, roundedSine(4000, 900, 23)).left(14 + 2 * 2517 + 1));
    rig.ticksToCompletion();
    rig.exchange(":acq2:mem", waveformBlock(kInfinity, 2, {0, 0, 0}, squareWave()));
    QVERIFY(writeFileBytes("scope.csv", rig.log.text));
    // The wide table is written first, so that the script can check the long table's values
    // against it.
    const PlotRun wide = runPlot(env, unit + QStringList{"-o", "w.csv"});
    QVERIFY2(wide.exitCode == 0, qPrintable(wide.err));
    const PlotRun run = runPlot(env, unit + QStringList{"--layout", "long", "-o", "l.csv"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("l.csv: 4 waveforms%1 in a table\n").arg(unit.isEmpty() ? "" : " in volts"));
    // The long table's header is fixed. Its rows end in CR LF.
    QVERIFY(readFileBytes("l.csv").startsWith("block,command,channel,polled_at,index,time_s,value\r\n"));
    QProcess pandas;
    pandas.setWorkingDirectory(env.workDir());
    pandas.start(python, {QStringLiteral(PANDAS_LONG_SCRIPT), "scope.csv", "l.csv", "w.csv"});
    QVERIFY(pandas.waitForFinished(60000));
    const QString said = QString::fromUtf8(pandas.readAllStandardOutput() + pandas.readAllStandardError());
    if (pandas.exitCode() == 77)
        QSKIP(qPrintable(said.trimmed()));
    QVERIFY2(pandas.exitStatus() == QProcess::NormalExit && pandas.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains("4 blocks agree"), qPrintable(said));
}

void TestPlot::sessionReadBySigrok_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QList<QList<double>>>("values");
    // sigrok-cli prints six significant digits: counts come back exact,
    // volts within that.
    QTest::addColumn<double>("tolerance");
    // The ramp with the int16 extremes, a zero and −1 written in. Counts must come back from
    // sigrok exactly.
    std::vector<std::int16_t> extremes = rampWave();
    extremes[0] = -32768;
    extremes[1] = 32767;
    extremes[2] = 0;
    extremes[3999] = -1;
    QTest::newRow("two blocks") << twoBlockLog() << QStringList{"-o", "s.sr"} << QStringList{"B1 CH1", "B2 CH2"}
                                << QList<QList<double>>{asValues(squareWave()), asValues(rampWave())} << 0.0;
    // At 1.5 µs the rate is about 666,666.67 Hz. It rounds to 666,667 Hz, off by about half a part
    // per million, within the allowed part in a million.
    const std::uint32_t k1_5us = std::bit_cast<std::uint32_t>(1.5e-6f);
    QTest::newRow("blocks selected, rate rounded")
        << logOf({{":acq2:mem", waveformBlock(k1_5us, 2, {0, 0, 0}, extremes)},
                  {":acq1:mem", waveformBlock(k1_5us, 1, {0, 0, 0}, squareWave())},
                  {":acq1:mem", waveformBlock(k1_5us, 1, {0, 0, 0}, rampWave())}})
        << QStringList{"-o", "s.sr", "--blocks", "1,3"} << QStringList{"B1 CH2", "B3 CH1"}
        << QList<QList<double>>{asValues(extremes), asValues(rampWave())} << 0.0;
    QTest::newRow("to standard output") << oneBlock() << QStringList{"-o", "-", "--format", "sr"} << QStringList{"B1 CH1"}
                                        << QList<QList<double>>{asValues(squareWave())} << 0.0;
    // The slowest time bases: 8 Hz and 1 Hz, whole.
    for (const float seconds : {0.125f, 1.0f}) {
        QTest::addRow("%g s a sample", double(seconds))
            << logOf({{":acq1:mem", waveformBlock(std::bit_cast<std::uint32_t>(seconds), 1, {0, 0, 0}, squareWave())}})
            << QStringList{"-o", "s.sr"} << QStringList{"B1 CH1"} << QList<QList<double>>{asValues(squareWave())} << 0.0;
    }
    // Volts are counts / 25 × the channel's volts per division, the latest
    // :CHANnelN:SCALe before the block.
    QList<double> ch1Volts;
    QList<double> ch2Volts;
    // The expected volts use 0.2 V per division for channel 1 and 5.0 for channel 2, as set in the
    // *lrn? reply below.
    for (const std::int16_t counts : extremes)
        ch1Volts << counts / 25.0 * 0.2;
    for (const std::int16_t counts : rampWave())
        ch2Volts << counts / 25.0 * 5.0;
    QTest::newRow("in volts") << logOf({{"*lrn?", settingsReply("2.000E-01", "5.000E+00")},
                                       {":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, extremes)},
                                       {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())}})
                              << QStringList{"-o", "v.sr", "--volts"} << QStringList{"B1 CH1", "B2 CH2"}
                              << QList<QList<double>>{ch1Volts, ch2Volts} << 5e-6;
}

void TestPlot::sessionReadBySigrok()
{
    QFETCH(QByteArray, log);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, channels);
    QFETCH(QList<QList<double>>, values);
    QFETCH(double, tolerance);
    TestEnv env;
    QVERIFY(writeFileBytes("scope.csv", log));
    const PlotRun run = runPlot(env, arguments);
    QCOMPARE(run.exitCode, 0);
    // The rate is 1 / interval, the interval as the log gives it, rounded
    // to a whole number of Hz.
    const qsizetype dt = log.indexOf(" dt: ");
    // strtod reads the interval from the first 23 characters after " dt: " and stops at the first
    // character that is not part of a number. llround then gives the whole rate in hertz.
    const qulonglong rate = qulonglong(std::llround(1.0 / std::strtod(log.mid(dt + 5, 23).constData(), nullptr)));
    // Every row starts with -o, so arguments[1] is always the output.
    const bool toStdout = arguments[1] == "-";
    const QString summary = QStringLiteral("%1: %2 waveform%3%4 in a sigrok session at %5 Hz\n")
                                .arg(toStdout ? "standard output" : arguments[1])
                                .arg(channels.size())
                                .arg(channels.size() == 1 ? "" : "s")
                                .arg(arguments.contains("--volts") ? " in volts" : "")
                                .arg(rate);
    QCOMPARE(toStdout ? run.err : run.out, summary);
    const QString session = toStdout ? QStringLiteral("out.sr") : arguments[1];
    if (toStdout)
        QVERIFY(writeFileBytes(session, run.outBytes));

    const SigrokRead read = readWithSigrok(session);
    QCOMPARE(read.error, QString());
    QCOMPARE(read.rate, rate);
    QCOMPARE(read.channels, channels);
    QCOMPARE(read.samples, WaveformBlock::kSampleCount);
    QCOMPARE(read.values.size(), values.size());
    for (qsizetype c = 0; c < values.size(); ++c) {
        QCOMPARE(read.values[c].size(), values[c].size());
        for (qsizetype i = 0; i < values[c].size(); ++i) {
            const double expected = values[c][i];
            // The tolerance is relative for values larger than 1 in size and absolute below that.
            // Counts, with a tolerance of 0, must match exactly.
            if (std::fabs(read.values[c][i] - expected) > tolerance * std::max(1.0, std::fabs(expected)))
                QFAIL(qPrintable(QStringLiteral("channel %1, sample %2: %3, expected %4")
                                     .arg(channels[c]).arg(i).arg(read.values[c][i], 0, 'g', 9).arg(expected, 0, 'g', 9)));
        }
    }
}

// QTEST_MAIN gives the program a main that runs every test slot of TestPlot. The moc include below
// is needed because Q_OBJECT is used inside a .cpp file.
QTEST_MAIN(TestPlot)
#include "tst_plot.moc"
