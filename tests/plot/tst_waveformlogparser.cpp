// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "tests/plot/PlotFixtures.h"

class TestWaveformLogParser : public QObject {
    Q_OBJECT

private slots:
    void reader_data();
    void reader();
    void deviceReadsLikeBytes_data();
    void deviceReadsLikeBytes();
    void parserTakesAnySplit_data();
    void parserTakesAnySplit();
    void blocksComeOutWhenComplete();
    void samplesAndStamp();
};

// Each row gives a log, the waveforms expected from it (number, command, channel, sample count,
// whether it has a time axis) and its warnings as "line N: text".
void TestWaveformLogParser::reader_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QList<Expected>>("expected");
    QTest::addColumn<QStringList>("warnings");
    const QByteArray one = oneBlock();
    // Block 1, from :acq1:mem on channel 1, with 4000 samples and a time axis: the reading of
    // oneBlock() whole.
    const Expected full{1, ":acq1:mem", 1, 4000, true};
    QTest::newRow("one block") << one << QList<Expected>{full} << QStringList{};

    // The replies between the blocks are passed over, and the second block is numbered 2.
    const QByteArray two = logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                                {"*idn?", "Maker,GDS-1062,1,2\n"},
                                {"*lrn?", ":A 1;:B 2\n"},
                                {":acq2:mem", waveformBlock(k2_5us, 2, {1, 2, 3}, rampWave())}});
    QTest::newRow("two blocks, text between")
        << two << QList<Expected>{full, {2, ":acq2:mem", 2, 4000, true}} << QStringList{};

    // Edited by hand: LF line ends, a note typed in, a sample line deleted.
    QByteArray edited = one;
    edited.replace("\r\n", "\n");
    edited.replace(" 10,1000\n", "");
    // The expected command below is empty, so the command is not compared for this row.
    edited.replace(":acq1:mem\n", ":acq1:mem\nmy note: probe on TP3\n");
    QTest::newRow("edited by hand") << edited << QList<Expected>{{1, "", 1, 3999, true}} << QStringList{};

    // A cut at the start of the " 1234," line keeps samples 0 to 1233, 1234 of them, and gives no
    // warning.
    QTest::newRow("truncated block at a line end")
        << one.left(one.indexOf(" 1234,")) << QList<Expected>{{1, ":acq1:mem", 1, 1234, true}} << QStringList{};
    // A header with no sample after it still makes a waveform, with 0 samples.
    QTest::newRow("header with no samples")
        << one.left(one.indexOf(" 0,")) << QList<Expected>{{1, ":acq1:mem", 1, 0, true}} << QStringList{};
    QTest::newRow("no block") << logOf({{"*idn?", "Maker,GDS-1062,1,2\n"}, {"*lrn?", ":A 1;:B 2\n"}})
                              << QList<Expected>{} << QStringList{};
    // Samples are kept when the interval cannot give a time axis.
    QTest::newRow("infinite interval") << logOf({{":acq1:mem", waveformBlock(kInfinity, 1, {0, 0, 0}, squareWave())}})
                                       << QList<Expected>{{1, ":acq1:mem", 1, 4000, false}} << QStringList{};
    QTest::newRow("not a number") << logOf({{":acq2:mem", waveformBlock(0x7FC00000u, 2, {0, 0, 0}, squareWave())}})
                                  << QList<Expected>{{1, ":acq2:mem", 2, 4000, false}} << QStringList{};

    // The file ends inside a line: the block keeps what came before it.
    const int cutLine = lineOf(one, " 1234,");
    const QString cutWarning = QStringLiteral("line %1: line cut short; block 1 ends before it").arg(cutLine);
    const Expected cut{1, ":acq1:mem", 1, 1234, true};
    // Cuts after the space (+1), before the comma (+5), after it (+6) and inside the value (+8)
    // all drop the partial line: 1234 samples and one warning.
    QTest::newRow("cut after the space") << one.left(one.indexOf(" 1234,") + 1) << QList<Expected>{cut} << QStringList{cutWarning};
    QTest::newRow("cut before the comma") << one.left(one.indexOf(" 1234,") + 5) << QList<Expected>{cut} << QStringList{cutWarning};
    QTest::newRow("cut after the comma") << one.left(one.indexOf(" 1234,") + 6) << QList<Expected>{cut} << QStringList{cutWarning};
    QTest::newRow("cut inside the value") << one.left(one.indexOf(" 1234,") + 8) << QList<Expected>{cut} << QStringList{cutWarning};
    // Dropping the LF before " 1234," leaves the line of sample 1233 ending in CR alone, so it
    // counts as cut: 1233 samples, warned one line up.
    QTest::newRow("cut between CR and LF") << one.left(one.indexOf(" 1234,") - 1) << QList<Expected>{{1, ":acq1:mem", 1, 1233, true}}
                                          << QStringList{QStringLiteral("line %1: line cut short; block 1 ends before it").arg(cutLine - 1)};
    // A block whose header is cut is skipped whole, and the warning names the header's line.
    QTest::newRow("cut in the header") << one.left(one.indexOf(" ch: 1")) << QList<Expected>{}
                                       << QStringList{QStringLiteral("line %1: block header cut short; block 1 skipped").arg(lineOf(one, "# 48008"))};

    // One damaged block of two: the other is read, the damaged one is named.
    const QByteArray twoBlocks = twoBlockLog();
    const QList<Expected> second{{2, ":acq2:mem", 2, 4000, true}};
    // Damage is put into the first match, inside block 1, so block 2 is still read whole.
    auto damaged = [&](const char* name, const QByteArray& from, const QByteArray& to, const QString& warning) {
        const QByteArray log = replacedFirst(twoBlocks, from, to);
        // Each replacement keeps the line count, so the line found in the undamaged log is the
        // damaged line's number.
        const int line = lineOf(twoBlocks, from);
        // A warning with %1 gets the text of the damaged line, read back from the changed log.
        const QString text = warning.contains(QLatin1String("%1")) ? warning.arg(QString::fromLatin1(lineText(log, line))) : warning;
        QTest::newRow(name) << log << second << QStringList{QStringLiteral("line %1: ").arg(line) + text};
    };
    damaged("bad sample", " 7,1000\r\n", " 7,10x0\r\n", "bad sample \" 7,10x0\"; block 1 skipped");
    // 40000 is past the largest 16-bit signed value, 32767.
    damaged("sample out of range", " 3,1000\r\n", " 3,40000\r\n", "sample value 40000 is out of range; block 1 skipped");
    // A falling index is damage, unlike the gap left by a deleted line.
    damaged("sample index falls", " 5,1000\r\n", " 3,1000\r\n", "sample index 3 after 4; block 1 skipped");
    // An index too long for any integer is reported as a bad sample, not as an overflow.
    damaged("index past any number", " 5,1000\r\n", " 99999999999999999999,1000\r\n",
            "bad sample \" 99999999999999999999,1000\"; block 1 skipped");
    damaged("unreadable interval", " 2.49999993684469E-0006", " 2.4999999368446xE-0006",
            "unreadable sample interval \" 2.4999999368446xE-0006\"; block 1 skipped");
    damaged("header that does not parse", " ch: 1 ", " ch: one ", "unreadable block header \"%1\"; block 1 skipped");

    // Lines longer than any a log holds are damage: said once, and the
    // blocks around them read.
    const QString longLine = QStringLiteral("line longer than %1 bytes, read as damage: only its first %1 bytes are "
                                            "kept (later long lines are not named)")
                                 .arg(WaveformLogParser::kMaxLineBytes);
    // Three times the limit, so a long line is far past it and cannot be mistaken for one at the
    // edge.
    const QByteArray huge(3 * WaveformLogParser::kMaxLineBytes, 'x');
    // Two long lines follow block 1; the warning is given once, at the first, on the line just
    // after the last newline of oneBlock().
    QTest::newRow("long lines between blocks")
        << oneBlock() + huge + "\r\n" + huge + "\r\n" + twoBlocks.mid(twoBlocks.lastIndexOf("Polled At:"))
        << QList<Expected>{full, {2, ":acq2:mem", 2, 4000, true}}
        << QStringList{QStringLiteral("line %1: ").arg(one.count('\n') + 1) + longLine};
    const QByteArray lastLine(WaveformLogParser::kMaxLineBytes, 'y');
    // A line of exactly kMaxLineBytes is still a line: no warning, and the block after it is read.
    QTest::newRow("a line just as long as a line may be") << lastLine + "\n" + one << QList<Expected>{full} << QStringList{};
    // A long line in place of " 1234," ends block 1 at 1234 samples; the warning is the long-line
    // one, not "cut short".
    QTest::newRow("a long line cuts a block short")
        << one.left(one.indexOf(" 1234,")) + huge + "\r\n"
        << QList<Expected>{cut} << QStringList{QStringLiteral("line %1: ").arg(cutLine) + longLine};
}

void TestWaveformLogParser::reader()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<Expected>, expected);
    QFETCH(QStringList, warnings);
    const WaveformLogRead read = readWaveformLog(log);
    // Damage gives warnings, never an error: the error stays empty in every row.
    QCOMPARE(read.error, QString());
    QStringList gotWarnings;
    for (const LogWarning& warning : read.warnings)
        gotWarnings << QStringLiteral("line %1: %2").arg(warning.line).arg(warning.text);
    QCOMPARE(gotWarnings, warnings);
    QCOMPARE(int(read.waveforms.size()), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const LoggedWaveform& got = read.waveforms[std::size_t(i)];
        QCOMPARE(got.number, expected[i].number);
        if (!expected[i].command.isEmpty())
            QCOMPARE(got.command, expected[i].command);
        QCOMPARE(got.channel, expected[i].channel);
        QCOMPARE(int(got.samples.size()), expected[i].samples);
        // indices and samples run in step, one index per sample.
        QCOMPARE(got.indices.size(), got.samples.size());
        QCOMPARE(got.hasTimeAxis(), expected[i].timeAxis);
    }
}

void TestWaveformLogParser::deviceReadsLikeBytes_data()
{
    // Logs longer than the reader's chunks from a device, so that lines
    // straddle them.
    QTest::addColumn<QByteArray>("log");
    const QByteArray two = twoBlockLog();
    QTest::newRow("two blocks") << two;
    QByteArray lf = two;
    QTest::newRow("LF line ends") << lf.replace("\r\n", "\n");
    // A 300000-byte line before the log is longer than the chunks a device is read in.
    QTest::newRow("a long line before") << QByteArray(300000, 'x') + "\r\n" + two;
    QTest::newRow("cut last line") << two.left(two.lastIndexOf(" 1234,") + 7);
    QTest::newRow("damaged") << replacedFirst(two, " 7,1000\r\n", " 7,10x0\r\n");
}

void TestWaveformLogParser::deviceReadsLikeBytes()
{
    QFETCH(QByteArray, log);
    const WaveformLogRead bytes = readWaveformLog(log);
    QBuffer buffer(&log);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    const WaveformLogRead device = readWaveformLog(buffer);
    QCOMPARE(device.error, QString());
    // Checking for waveforms first keeps an empty read from passing unnoticed.
    QVERIFY(!bytes.waveforms.empty());
    QCOMPARE(device.waveforms.size(), bytes.waveforms.size());
    for (std::size_t i = 0; i < bytes.waveforms.size(); ++i) {
        QCOMPARE(device.waveforms[i].number, bytes.waveforms[i].number);
        QCOMPARE(device.waveforms[i].command, bytes.waveforms[i].command);
        QCOMPARE(device.waveforms[i].samples, bytes.waveforms[i].samples);
        QCOMPARE(device.waveforms[i].indices, bytes.waveforms[i].indices);
    }
    QCOMPARE(device.warnings.size(), bytes.warnings.size());
    for (std::size_t i = 0; i < bytes.warnings.size(); ++i) {
        QCOMPARE(device.warnings[i].line, bytes.warnings[i].line);
        QCOMPARE(device.warnings[i].text, bytes.warnings[i].text);
    }
}

void TestWaveformLogParser::parserTakesAnySplit_data()
{
    // The log, and where its bytes are cut into feeds (after these offsets;
    // 1 alone: every byte a feed of its own).
    QTest::addColumn<QByteArray>("log");
    // Cuts are offsets from the start of the log and must rise; the list {1} alone is taken as
    // byte by byte, not as one cut at offset 1.
    QTest::addColumn<QList<qsizetype>>("cuts");
    const QByteArray two = twoBlockLog();
    const qsizetype header = two.indexOf("# 48008");
    const qsizetype lastSample = two.indexOf(" 3999,");
    QTest::newRow("byte by byte") << two << QList<qsizetype>{1};
    // Each cut falls just after a CR, so the CR and its LF go in different feeds: once in the
    // header, once in the last sample line.
    QTest::newRow("between CR and LF") << two << QList<qsizetype>{two.indexOf("\r\n", header) + 1, two.indexOf("\r\n", lastSample) + 1};
    // Seven bytes past the start of "=====" and two offsets past the header's start both fall
    // inside those lines.
    QTest::newRow("inside the header and the banner")
        << two << QList<qsizetype>{two.indexOf("=====") + 7, header + 3, header + 30};
    QTest::newRow("before each line feed") << two << QList<qsizetype>{two.indexOf('\n', lastSample), two.lastIndexOf('\n')};
    QByteArray lf = two;
    lf.replace("\r\n", "\n");
    QTest::newRow("LF line ends, byte by byte") << lf << QList<qsizetype>{1};
    const QByteArray cut = two.left(two.lastIndexOf(" 1234,") + 7);
    // The last line is cut short, and split again two bytes and one byte before its end.
    QTest::newRow("cut last line, split in it") << cut << QList<qsizetype>{cut.size() - 3, cut.size() - 1};
    const QByteArray cutBeforeComma = two.left(two.lastIndexOf(" 1234,") + 5);
    QTest::newRow("cut before the comma, split in it")
        << cutBeforeComma << QList<qsizetype>{cutBeforeComma.size() - 4, cutBeforeComma.size() - 2};
    const QByteArray damaged = replacedFirst(two, " 7,1000\r\n", " 7,10x0\r\n");
    QTest::newRow("damaged, byte by byte") << damaged << QList<qsizetype>{1};
    // Split inside a line too long to keep, and just past its end.
    const QByteArray huge = QByteArray(3 * WaveformLogParser::kMaxLineBytes, 'x') + "\r\n";
    const QByteArray longFirst = huge + two;
    // The cuts fall 10 bytes in, just past the bytes kept of the long line, between its CR and LF,
    // and three bytes into the next line.
    QTest::newRow("inside a long line") << longFirst
                                        << QList<qsizetype>{10, WaveformLogParser::kMaxLineBytes + 5, huge.size() - 1,
                                                            huge.size() + 3};
}

void TestWaveformLogParser::parserTakesAnySplit()
{
    QFETCH(QByteArray, log);
    QFETCH(QList<qsizetype>, cuts);
    ParsedLog whole;
    {
        WaveformLogParser parser(whole);
        parser.feed(log);
        parser.finish();
    }
    // An empty whole parse would let the comparisons below pass on nothing.
    QVERIFY(!whole.waveforms.empty());

    ParsedLog split;
    WaveformLogParser parser(split);
    if (cuts == QList<qsizetype>{1}) {
        for (qsizetype i = 0; i < log.size(); ++i)
            parser.feed(QByteArrayView(log).sliced(i, 1));
    } else {
        qsizetype from = 0;
        for (const qsizetype cut : cuts) {
            // Each feed runs from the last cut up to this one; the rest of the log goes in the
            // feed after the loop.
            parser.feed(QByteArrayView(log).sliced(from, cut - from));
            from = cut;
        }
        parser.feed(QByteArrayView(log).sliced(from));
    }
    // Every byte fed counts, whatever the size of the feeds.
    QCOMPARE(parser.bytesFed(), log.size());
    parser.finish();
    // The events are the blocks in the order they came out, so matching them shows that splitting
    // moves no block.
    QCOMPARE(split.events, whole.events);
    QCOMPARE(split.waveforms.size(), whole.waveforms.size());
    for (std::size_t i = 0; i < whole.waveforms.size(); ++i) {
        const LoggedWaveform& a = whole.waveforms[i];
        const LoggedWaveform& b = split.waveforms[i];
        QCOMPARE(b.command, a.command);
        QCOMPARE(b.stamp, a.stamp);
        QCOMPARE(b.headerLine, a.headerLine);
        QCOMPARE(b.offset, a.offset);
        QCOMPARE(b.samples, a.samples);
        QCOMPARE(b.indices, a.indices);
    }
}

void TestWaveformLogParser::blocksComeOutWhenComplete()
{
    const QByteArray two = logOf({{":acq1:mem", waveformBlock(k2_5us, 1, {0, 0, 0}, squareWave())},
                                {"*idn?", "Maker,GDS-1062,1,2\n"},
                                {":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, rampWave())}});
    ParsedLog parsed;
    WaveformLogParser parser(parsed);
    // Up to the first block's last sample line: that block is complete.
    const qsizetype firstEnd = two.indexOf('\n', two.indexOf(" 3999,")) + 1;
    // All but that LF: the last sample line is not yet complete, so no block comes out.
    parser.feed(QByteArrayView(two).first(firstEnd - 1));
    QCOMPARE(parsed.events, QStringList{});
    // The LF alone completes block 1 at its 4000th sample, without waiting for the line after it.
    parser.feed(QByteArrayView(two).sliced(firstEnd - 1, 1));
    QCOMPARE(parsed.events, QStringList{"w1"});

    // A short block ends at the next line, a cut one at the end of the input.
    const QByteArray one = oneBlock();
    // Block 1 stops after sample 99 and a text line follows; the block ends only when that line is
    // complete.
    const QByteArray shortThenText = one.left(one.indexOf(" 100,")) + "*idn?\r\n";
    ParsedLog shortBlock;
    WaveformLogParser shortParser(shortBlock);
    shortParser.feed(QByteArrayView(shortThenText).chopped(1));
    QCOMPARE(shortBlock.events, QStringList{});
    // The final LF completes the *idn? line, which closes the block at 100 samples.
    shortParser.feed(QByteArrayView(shortThenText).last(1));
    QCOMPARE(shortBlock.events, QStringList{"w1"});
    QCOMPARE(shortBlock.waveforms[0].samples.size(), std::size_t(100));

    // Each block's offset is where its text begins: reading on from there
    // gives it again.
    parser.feed(QByteArrayView(two).sliced(firstEnd));
    parser.finish();
    QCOMPARE(parsed.events, (QStringList{"w1", "w2"}));
    for (const LoggedWaveform& w : parsed.waveforms) {
        // The offset is that of the "Polled At:" line which starts the block.
        QVERIFY2(two.sliced(w.offset).startsWith("Polled At:"), qPrintable(QString::number(w.offset)));
        const WaveformLogRead again = readWaveformLog(two.sliced(w.offset));
        QVERIFY(!again.waveforms.empty());
        QCOMPARE(again.waveforms[0].command, w.command);
        QCOMPARE(again.waveforms[0].stamp, w.stamp);
        QCOMPARE(again.waveforms[0].samples, w.samples);
    }
}

void TestWaveformLogParser::samplesAndStamp()
{
    const auto ramp = rampWave();
    const WaveformLogRead read = readWaveformLog(logOf({{":acq2:mem", waveformBlock(k2_5us, 2, {0, 0, 0}, ramp)}}));
    QCOMPARE(int(read.waveforms.size()), 1);
    const LoggedWaveform& w = read.waveforms[0];
    QCOMPARE(w.samples, ramp);
    QCOMPARE(w.indices.front(), 0);
    QCOMPARE(w.indices.back(), 3999);
    QCOMPARE(w.stamp, QByteArray("Polled At: 15/12/2026 09:41"));
    // 14 header bytes, 8000 bytes for 4000 samples and one for the line feed make 8015.
    QCOMPARE(w.capturedBytes, 8015);
    QCOMPARE(w.interval, kLogged2_5us);
    // The title joins block number, command, channel and stamp with three spaces each.
    QCOMPARE(panelTitle(w), "block 1   :acq2:mem   channel 2   Polled At: 15/12/2026 09:41");
}

QTEST_MAIN(TestWaveformLogParser)
#include "tst_waveformlogparser.moc"
