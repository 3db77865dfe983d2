// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/session/ReplyShape.h"
#include "tests/support/PollRig.h"

#include <QTest>

namespace {

// Each completed reply logs kRigStampLine once, so counting that line counts completions.
int completions(const FakeLog& log)
{
    return int(log.text.count(kRigStampLine));
}

} // namespace

// Checks how the session collects a reply's bytes, counts down the quiet ticks to a completion,
// and reports and logs each reply. It also checks which commands count as queries and waveform
// commands.
class TestReplyCapture : public QObject {
    Q_OBJECT

private slots:
    void captureLimit_data();
    void captureLimit();
    void byteCountAndHeader_data();
    void byteCountAndHeader();
    void countdown();
    void chunkRestartsTheCountdown();
    void idleTickChangesNothing();
    void replyInTwoBursts_data();
    void replyInTwoBursts();
    void shorterReplyAfterALongerOne();
    void quietPeriodAtEveryPhase_data();
    void quietPeriodAtEveryPhase();
    void replyEnds_data();
    void replyEnds();
    void quietBeforeTheFirstCommand_data();
    void quietBeforeTheFirstCommand();
    void queries_data();
    void queries();
};

// The rows put the limit at 10000 bytes. A chunk that would go past it is dropped whole rather
// than cut: 9990 + 11 leaves 9990, and a single 10001-byte chunk leaves 0.
void TestReplyCapture::captureLimit_data()
{
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("after");
    QTest::newRow("fills to the limit") << 9990 << 10 << 10000;
    QTest::newRow("one past the limit, dropped whole") << 9990 << 11 << 9990;
    QTest::newRow("whole limit at once") << 0 << 10000 << 10000;
    QTest::newRow("too big at once") << 0 << 10001 << 0;
}

void TestReplyCapture::captureLimit()
{
    QFETCH(int, before);
    QFETCH(int, chunk);
    QFETCH(int, after);
    PollRig rig;
    // An earlier reply filled the buffer; this one has `before` bytes.
    rig.exchange("*idn?", QByteArray(CaptureState::kCaptureLimit, 's'));
    // Sending starts a new reply, which sets the count back to 0 while the buffer keeps the
    // earlier bytes.
    rig.sent("*idn?");
    if (before > 0)
        rig.chunk(QByteArray(before, 's'));
    rig.chunk(QByteArray(chunk, 'n'));

    QCOMPARE(rig.capture.rxCount, after);
    const bool appended = after != before;
    QCOMPARE(rig.capture.rxBuffer[before], appended ? 'n' : 's');
    // The byte past the limit is never captured into.
    QCOMPARE(rig.capture.rxBuffer[CaptureState::kBufferSize - 1], '\0');
    // A dropped chunk still counts as activity on the line.
    QCOMPARE(rig.capture.quietTicks, 3);
    QCOMPARE(rig.indicator.look, IIndicator::Look::Receiving);
    // The label starts with the count of bytes captured for this reply, then a space.
    QVERIFY(rig.status.label3.startsWith(QByteArray::number(after) + ' '));
}

// Label3 is the count, a space, then the buffer from its second byte up to the first zero byte.
// "OK\n" shows "3 K\n", and "#4\0..." stops at "4". An earlier reply's bytes show past the new
// ones: "ab" over "#48008" gives "2 b8008".
void TestReplyCapture::byteCountAndHeader_data()
{
    QTest::addColumn<QByteArray>("earlier");
    QTest::addColumn<QByteArray>("chunk");
    QTest::addColumn<QByteArray>("label3");
    const QByteArray block = waveformBlock(0x3A83126F, 1, {0, 0, 0}, std::vector<std::int16_t>(4000));
    QTest::newRow("start of a waveform") << QByteArray() << block.left(20) << QByteArray("20 48008");
    QTest::newRow("zero among the header bytes") << QByteArray() << QByteArray("#4\0" "8008abc", 10)
                                                 << QByteArray("10 4");
    QTest::newRow("short text reply") << QByteArray() << QByteArray("OK\n") << QByteArray("3 K\n");
    QTest::newRow("earlier reply shows through") << QByteArray("#48008") << QByteArray("ab")
                                                 << QByteArray("2 b8008");
}

void TestReplyCapture::byteCountAndHeader()
{
    QFETCH(QByteArray, earlier);
    QFETCH(QByteArray, chunk);
    QFETCH(QByteArray, label3);
    PollRig rig;
    // Bytes arriving before any command still land in the buffer, and the command then restarts
    // the count.
    if (!earlier.isEmpty())
        rig.chunk(earlier);
    rig.sent("*idn?");
    rig.chunk(chunk);
    QCOMPARE(rig.status.label3, label3);
}

// A chunk sets the countdown to 3 quiet ticks. The ticks show 2 and 1, and the third completes the
// reply: it logs it, sets the indicator back to Idle, and shows the count with the text without
// its line feed.
void TestReplyCapture::countdown()
{
    PollRig rig;
    rig.sent("*idn?");
    rig.chunk("OK\n");
    QCOMPARE(rig.capture.quietTicks, 3);

    rig.session.TickQuietTimer();
    QCOMPARE(rig.status.label4, QByteArray("line: 2:"));
    rig.session.TickQuietTimer();
    QCOMPARE(rig.status.label4, QByteArray("line: 1:"));
    QCOMPARE(completions(rig.log), 0);
    QCOMPARE(rig.indicator.look, IIndicator::Look::Receiving);

    rig.session.TickQuietTimer();
    QCOMPARE(completions(rig.log), 1);
    QCOMPARE(rig.capture.quietTicks, 0);
    QCOMPARE(rig.indicator.look, IIndicator::Look::Idle);
    QCOMPARE(rig.status.label4, QByteArray("3 OK"));
}

// Two ticks pass, then the second chunk sets the countdown back to 3. The split reply is logged
// once, as "OK".
void TestReplyCapture::chunkRestartsTheCountdown()
{
    PollRig rig;
    rig.sent("*idn?");
    rig.chunk("O");
    rig.session.TickQuietTimer();
    rig.session.TickQuietTimer();
    rig.chunk("K\n");
    QCOMPARE(rig.capture.quietTicks, 3);
    QCOMPARE(rig.ticksToCompletion(), 3);
    QCOMPARE(completions(rig.log), 1);
    QVERIFY(rig.log.text.endsWith("*idn?\r\nOK\r\n"));
}

// Once the reply is complete, further ticks do nothing: not even a rewrite of label4.
void TestReplyCapture::idleTickChangesNothing()
{
    PollRig rig;
    rig.exchange("*idn?", "OK\n");
    const QByteArray log = rig.log.text;
    const QByteArray label4 = rig.status.label4;
    const int writes = rig.status.label4Writes;
    for (int i = 0; i < 5; ++i)
        rig.session.TickQuietTimer();
    QCOMPARE(rig.log.text, log);
    QCOMPARE(rig.status.label4, label4);
    QCOMPARE(rig.status.label4Writes, writes);
    QCOMPARE(rig.capture.quietTicks, 0);
}

// Each row gives the first burst, whether an over-limit chunk comes between the bursts, and the
// second burst. In the late-bytes row the first line feed stays inside the text: only the trailing
// one is left out.
void TestReplyCapture::replyInTwoBursts_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<bool>("dropBetween");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QByteArray>("firstText");
    QTest::addColumn<QByteArray>("wholeText");
    // The first completion ends the text where the reply stalled, at the
    // cost of the byte it stalled on; the second shows the whole reply.
    QTest::newRow("stalled in the middle") << QByteArray("Tessaline,") << false << QByteArray("GDS-1062\n")
                                           << QByteArray("Tessaline") << QByteArray("Tessaline,GDS-1062");
    QTest::newRow("chunk dropped at the limit between")
        << QByteArray("Tessaline,") << true << QByteArray("GDS-1062\n") << QByteArray("Tessaline")
        << QByteArray("Tessaline,GDS-1062");
    QTest::newRow("late bytes after a whole reply") << QByteArray("OK\n") << false << QByteArray("late\n")
                                                    << QByteArray("OK") << QByteArray("OK\nlate");
}

void TestReplyCapture::replyInTwoBursts()
{
    QFETCH(QByteArray, first);
    QFETCH(bool, dropBetween);
    QFETCH(QByteArray, second);
    QFETCH(QByteArray, firstText);
    QFETCH(QByteArray, wholeText);
    PollRig rig;
    rig.exchange("*idn?", first);
    QCOMPARE(rig.status.label4, QByteArray::number(first.size()) + ' ' + firstText);
    if (dropBetween) {
        // A second completion with nothing appended in between must leave
        // the reply's bytes as they came.
        rig.chunk(QByteArray(CaptureState::kCaptureLimit, 'z'));
        rig.ticksToCompletion();
        QCOMPARE(rig.capture.rxCount, first.size());
    }
    rig.chunk(second);
    rig.ticksToCompletion();

    const QByteArray reply = first + second;
    QCOMPARE(rig.capture.rxCount, reply.size());
    QCOMPARE(rig.capture.reply(), reply);
    QCOMPARE(rig.status.label4, QByteArray::number(reply.size()) + ' ' + wholeText);
    QVERIFY(rig.log.text.endsWith("*idn?\r\n" + wholeText + "\r\n"));
    // The dropped chunk restarts the countdown like any other chunk, which adds a third
    // completion.
    QCOMPARE(completions(rig.log), dropBetween ? 3 : 2);
}

// Completions do not clear the buffer.
void TestReplyCapture::shorterReplyAfterALongerOne()
{
    PollRig rig;
    rig.exchange("*idn?", "ABCDEFGH\n");
    // The new reply is shorter: its text ends with it, and the completions
    // left both replies' bytes in the buffer as they came.
    rig.exchange("*idn?", "xy\n");
    QCOMPARE(rig.status.label4, QByteArray("3 xy"));
    // The first 9 bytes are "xy\n" written over "ABCDEFGH\n", which leaves "DEFGH\n" from the
    // older reply.
    QCOMPARE(QByteArrayView(rig.capture.rxBuffer.data(), 9), QByteArrayView("xy\nDEFGH\n"));
}

// Ticks come every 100 ms and three quiet ticks complete a reply. Chunks 150 ms apart have at most
// two ticks between them, so nothing completes until the end. At 350 ms apart, at least three
// ticks fall between chunks, so each chunk completes.
void TestReplyCapture::quietPeriodAtEveryPhase_data()
{
    QTest::addColumn<int>("gapMs");
    QTest::addColumn<bool>("eachCompletes");
    QTest::newRow("150 ms apart: one reply") << 150 << false;
    QTest::newRow("350 ms apart: a reply each") << 350 << true;
}

void TestReplyCapture::quietPeriodAtEveryPhase()
{
    QFETCH(int, gapMs);
    QFETCH(bool, eachCompletes);
    constexpr int kChunks = 5;
    constexpr int kTickMs = 100;
    // Chunks at gap·j and ticks at phase + 100·k, for every place the
    // ticks can fall against the chunks, and either order at a tie.
    for (int phase = 0; phase < kTickMs; ++phase) {
        for (const bool tickFirst : {true, false}) {
            PollRig rig;
            rig.sent("*idn?");
            int nextTick = phase;
            for (int j = 0; j < kChunks; ++j) {
                const int chunkAt = j * gapMs;
                // Runs every tick that falls before this chunk. At a tie, tickFirst decides
                // whether the tick comes first.
                while (nextTick < chunkAt || (tickFirst && nextTick == chunkAt)) {
                    rig.session.TickQuietTimer();
                    nextTick += kTickMs;
                }
                const int completed = completions(rig.log);
                QVERIFY2(completed == (eachCompletes ? j : 0),
                         qPrintable(QStringLiteral("%1 completions before chunk %2, ticks at phase %3 ms")
                                        .arg(completed).arg(j).arg(phase)));
                rig.chunk("x");
            }
            // Only the last chunk is still counting down at this point.
            rig.ticksToCompletion();
            QCOMPARE(completions(rig.log), eachCompletes ? kChunks : 1);
            // No new command is sent between chunks, so all five bytes add up in one reply across
            // completions.
            QCOMPARE(rig.capture.rxCount, kChunks);
        }
    }
}

// Expected is 8015 for the waveform commands and 0 for "*idn?". A block that falls short of its
// count stops short even when a line feed ends it. A dropped chunk still gives Whole, with its
// flag set.
void TestReplyCapture::replyEnds_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("overLimit");
    QTest::addColumn<bool>("lost");
    QTest::addColumn<int>("ending");
    QTest::addColumn<qint64>("expected");
    using Ending = ReplyEnd::Ending;
    const QByteArray block = waveformBlock(0x3A83126F, 1, {0, 0, 0}, std::vector<std::int16_t>(4000));
    QTest::newRow("text with its line feed") << QByteArray("*idn?") << QByteArray("OK\n") << false << false
                                             << int(Ending::Whole) << qint64(0);
    QTest::newRow("text without it") << QByteArray("*idn?") << QByteArray("OK") << false << false
                                     << int(Ending::StoppedShort) << qint64(0);
    QTest::newRow("whole block") << QByteArray(":acq1:mem") << block << false << false << int(Ending::Whole)
                                 << qint64(8015);
    // Its line feed is not the block's last byte.
    QTest::newRow("block short of its count") << QByteArray(":acq2:mem") << block.left(3000) + '\n' << false
                                              << false << int(Ending::StoppedShort) << qint64(8015);
    QTest::newRow("chunk dropped at the limit") << QByteArray("*idn?") << QByteArray("OK\n") << true << false
                                                << int(Ending::Whole) << qint64(0);
    QTest::newRow("line lost before the end") << QByteArray(":acq1:mem") << block.left(3000) << false << true
                                              << int(Ending::LineLost) << qint64(8015);
    QTest::newRow("line lost after a whole reply") << QByteArray("*idn?") << QByteArray("OK\n") << false << true
                                                   << int(Ending::Whole) << qint64(0);
}

// Each completion ends in one event after the reply is logged; a reply
// that stopped short may still be cut by a lost line afterwards.
void TestReplyCapture::replyEnds()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, overLimit);
    QFETCH(bool, lost);
    QFETCH(int, ending);
    QFETCH(qint64, expected);
    PollRig rig;
    QList<ReplyEnd> ends;
    int logged = 0;
    // Records each end, along with how many completions were logged when it fired. That shows
    // whether the log was written before the event.
    rig.session.setOnReplyEnd([&](const ReplyEnd& end) {
        ends << end;
        logged = completions(rig.log);
    });
    rig.sent(command);
    rig.chunk(reply);
    if (overLimit)
        rig.chunk(QByteArray(CaptureState::kCaptureLimit, 'z'));
    // In the LineLost rows the line goes before any completion. Otherwise the quiet completion
    // comes first and the later lost line adds no second event.
    if (lost && ending == int(ReplyEnd::Ending::LineLost)) {
        rig.session.lineLost();
    } else {
        rig.ticksToCompletion();
        if (lost)
            rig.session.lineLost();
    }

    QCOMPARE(ends.size(), 1);
    QCOMPARE(int(ends[0].ending), ending);
    QCOMPARE(ends[0].command, command);
    QCOMPARE(ends[0].received, std::int32_t(reply.size()));
    QCOMPARE(ends[0].expected, expected);
    QCOMPARE(ends[0].dropped, overLimit);
    // A lost line ends the reply without logging it.
    QCOMPARE(logged, ending == int(ReplyEnd::Ending::LineLost) ? 0 : 1);
    // After the end, replySoFar() still reports the bytes the reply received.
    const ReplySoFar now = rig.session.replySoFar();
    QCOMPARE(now.received, ends[0].received);
}

void TestReplyCapture::quietBeforeTheFirstCommand_data()
{
    // The ticks given before each dropped chunk, and the tick that finds the
    // line quiet.
    QTest::addColumn<QList<int>>("chunksAfterTicks");
    QTest::addColumn<int>("quietAtTick");
    QTest::newRow("nothing waiting") << QList<int>{} << 3;
    QTest::newRow("bytes waiting at once") << QList<int>{0} << 3;
    QTest::newRow("more after two ticks") << QList<int>{0, 2} << 5;
    // Chunks come before ticks 0 to 3. The last one sets the countdown back to 3, so ticks 3, 4
    // and 5 bring the count to 6.
    QTest::newRow("a chunk each tick") << QList<int>{0, 1, 2, 3} << 6;
}

void TestReplyCapture::quietBeforeTheFirstCommand()
{
    QFETCH(QList<int>, chunksAfterTicks);
    QFETCH(int, quietAtTick);
    PollRig rig;
    QList<std::int64_t> told;
    rig.session.setOnQuietBeforeSend([&told](std::int64_t dropped) { told << dropped; });
    // The countdown starts at 3 straight away, with no chunk needed.
    rig.session.dropUntilSend();
    QCOMPARE(rig.session.ticksToQuiet(), 3);
    std::int64_t dropped = 0;
    int ticks = 0;
    qsizetype nextChunk = 0;
    // Delivers a scheduled chunk before the tick of that index, adding its 4 bytes. It stops when
    // the callback fires, or after 20 ticks so that a missing call cannot loop for ever.
    auto tickUntilTold = [&] {
        const qsizetype before = told.size();
        while (told.size() == before && ticks < 20) {
            if (nextChunk < chunksAfterTicks.size() && chunksAfterTicks[nextChunk] == ticks) {
                rig.chunk("tail");
                dropped += 4;
                ++nextChunk;
            }
            rig.session.TickQuietTimer();
            ++ticks;
        }
    };
    tickUntilTold();
    QCOMPARE(ticks, quietAtTick);
    // The callback is given the total number of bytes dropped so far.
    QCOMPARE(told, QList<std::int64_t>{dropped});
    QCOMPARE(rig.session.ticksToQuiet(), 0);
    // Told again when a late chunk has gone quiet in turn.
    rig.chunk("late");
    dropped += 4;
    QCOMPARE(rig.session.ticksToQuiet(), 3);
    tickUntilTold();
    QCOMPARE(ticks, quietAtTick + 3);
    // The second report is a running total too: the earlier bytes plus the 4 late ones.
    QCOMPARE(told, (QList<std::int64_t>{dropped - 4, dropped}));
    QCOMPARE(rig.session.droppedBeforeSend(), dropped);
    // Dropped bytes never reach the log.
    QVERIFY(!rig.log.text.contains("tail") && !rig.log.text.contains("late"));

    // A command ends the drop and its countdown.
    rig.session.dropUntilSend();
    rig.sent("*idn?");
    // Sending cancels the countdown, so the ticks that follow fire no callback.
    QCOMPARE(rig.session.ticksToQuiet(), 0);
    for (int i = 0; i < 5; ++i)
        rig.session.TickQuietTimer();
    QCOMPARE(told.size(), 2);
    rig.chunk("OK\n");
    QCOMPARE(rig.ticksToCompletion(), 3);
    QVERIFY(rig.log.text.endsWith("*idn?\r\nOK\r\n"));
}

// A query ends in "?" once trailing blanks are removed. ":acq2:mem" counts as a query without one.
// The same command in capitals matches neither, and an empty command is neither.
void TestReplyCapture::queries_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<bool>("query");
    QTest::addColumn<bool>("waveform");
    QTest::newRow("query") << QByteArray("*idn?") << true << false;
    QTest::newRow("query, blanks after") << QByteArray(":system:error? \t") << true << false;
    QTest::newRow("waveform") << QByteArray(":acq2:mem") << true << true;
    QTest::newRow("waveform in capitals") << QByteArray(":ACQ1:MEM") << false << false;
    QTest::newRow("setting") << QByteArray(":ref1:loc 0") << false << false;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void TestReplyCapture::queries()
{
    QFETCH(QByteArray, command);
    QFETCH(bool, query);
    QFETCH(bool, waveform);
    QCOMPARE(isQuery(command), query);
    QCOMPARE(isWaveformCommand(command), waveform);
}

QTEST_GUILESS_MAIN(TestReplyCapture)
#include "tst_replycapture.moc"
