// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogForms.h"
#include "tests/support/PollRig.h"

#include <QTest>

#include <cmath>

namespace {

// kLong and kShort are the two rules of '=' that the tests expect around the rig's stamp line at
// the top of a log: 51 characters above it and 28 below.
const QByteArray kLong(51, '=');
const QByteArray kShort(28, '=');
const QByteArray kCrLf("\r\n");

// Every line gets CR LF, the last one included, so two lines give "a\r\nb\r\n". An empty list
// gives an empty array, and an empty line gives a bare CR LF.
QByteArray joined(const QList<QByteArray>& lines)
{
    QByteArray text;
    for (const QByteArray& line : lines)
        text += line + kCrLf;
    return text;
}

// The three banner lines each test expects at the top of a fresh rig's log, before the first
// command.
QByteArray head()
{
    return joined({kLong, kRigStampLine, kShort});
}

// Samples that put every awkward byte where the decoder reads: negative
// values, line feeds, zero bytes in either half.
std::vector<std::int16_t> awkwardSamples(std::int16_t first)
{
    // The base is a sine of amplitude 1000 shifted by -3. For example, i = 40 gives int(1000 * sin
    // 1) - 3 = 841 - 3 = 838. The first seven samples and sample 3999 are then overwritten, so
    // kSampleCount must be at least 4000.
    std::vector<std::int16_t> samples(ReplyRenderer::kSampleCount);
    for (int i = 0; i < ReplyRenderer::kSampleCount; ++i)
        samples[i] = std::int16_t(int(1000 * std::sin(i / 40.0)) - 3);
    // The caller picks the first sample because its high byte decides where the numeric header
    // line ends and whether the character line holds a zero.
    samples[0] = first;
    // 0x0A0A puts a line feed in both bytes. The next two values put a zero in the high byte, then
    // in the low byte.
    samples[1] = 0x0A0A;
    samples[2] = 0x00FF;
    samples[3] = std::int16_t(0xFF00);
    samples[4] = 0;
    samples[5] = -32768;
    samples[6] = 32767;
    samples[3999] = std::int16_t(0x8001);
    return samples;
}

// One expected log line per sample: a blank, the index, a comma and the signed value. For example,
// sample 5 = -32768 gives " 5,-32768". No line ending is added; joined() or the caller adds it.
QList<QByteArray> dataLines(const std::vector<std::int16_t>& samples)
{
    QList<QByteArray> lines;
    for (int i = 0; i < int(samples.size()); ++i)
        lines << ' ' + QByteArray::number(i) + ',' + QByteArray::number(samples[i]);
    return lines;
}

} // namespace

// Each slot drives a PollRig with sent commands, received chunks and ticks. It then checks the log
// text, the status labels and the capture state the renderer leaves behind.
class TestReplyRenderer : public QObject {
    Q_OBJECT

private slots:
    void textReply();
    void commandCaseMatters();
    void settings_data();
    void settings();
    void waveform();
    void waveformWithZeroInTheCharacterLine();
    void waveformIntervals_data();
    void waveformIntervals();
    void secondCompletionKeepsTheInterval();
    void waveformInTwoBursts_data();
    void waveformInTwoBursts();
    void shortWaveformReplyReadsEarlierBytes();
    void waveformReplyStartingWithZero();
    void completionWithNothingCaptured();
};

void TestReplyRenderer::textReply()
{
    PollRig rig;
    rig.exchange("*idn?", "OK,12345\n");
    QCOMPARE(rig.log.text, head() + joined({"*idn?", "OK,12345"}));
    // The count 9 takes in every received byte, the line feed included. The text after it is
    // "OK,12345", the 8 bytes without the line feed.
    QCOMPARE(rig.status.label4, QByteArray("9 OK,12345"));
    QCOMPARE(rig.indicator.look, IIndicator::Look::Idle);
    QCOMPARE(rig.capture.quietTicks, 0);
    QCOMPARE(rig.capture.rxCount, 9);
}

void TestReplyRenderer::commandCaseMatters()
{
    PollRig rig;
    // In capitals the command is logged as one plain line, not split at its semicolon. Only
    // "*lrn?" in lower case is split into settings, as settings() shows.
    rig.exchange("*LRN?", ":CHAN1:DISP ON;:CHAN1:COUP DC\n");
    QCOMPARE(rig.log.text, head() + joined({"*LRN?", ":CHAN1:DISP ON;:CHAN1:COUP DC"}));
}

void TestReplyRenderer::settings_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("remainder");
    // Each piece keeps its ';' and loses its leading blanks. The remainder is what follows the
    // last ';', with its blanks kept and only the line feed removed, as with " ef" here.
    QTest::newRow("pieces and a rest") << QByteArray("ab;cd; ef\n") << QList<QByteArray>{"ab;", "cd;", "ef"}
                                       << QByteArray(" ef");
    // An empty piece between two separators is still logged, as a lone ";".
    QTest::newRow("empty piece") << QByteArray("a;;b\n") << QList<QByteArray>{"a;", ";", "b"} << QByteArray("b");
    // With no separator the whole reply is one trimmed line, while the remainder keeps the tab,
    // blanks and CR and loses only the LF.
    QTest::newRow("no separator") << QByteArray("\t just one \r\n") << QList<QByteArray>{"just one"}
                                  << QByteArray("\t just one \r");
    // A final separator gives an empty last line and an empty remainder.
    QTest::newRow("ends with a separator") << QByteArray(":a 1;\n") << QList<QByteArray>{":a 1;", ""}
                                           << QByteArray();
    // Bytes 0xA0 and 0xB5 are kept as they are: trimming treats neither as a blank.
    QTest::newRow("high bytes are not blanks") << QByteArray("\xb5s;\xa0\n") << QList<QByteArray>{"\xb5s;", "\xa0"}
                                               << QByteArray("\xa0");
}

void TestReplyRenderer::settings()
{
    QFETCH(QByteArray, reply);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QByteArray, remainder);
    PollRig rig;
    // The lower-case "*lrn?" is what makes the renderer log the reply as separate settings lines.
    rig.exchange("*lrn?", reply);
    QCOMPARE(rig.log.text, head() + joined(lines));
    QCOMPARE(rig.capture.lrnRemainder, remainder);
}

void TestReplyRenderer::waveform()
{
    PollRig rig;
    const auto samples = awkwardSamples(-24);
    const QByteArray block = waveformBlock(0x3A83126F, 1, {7, 200, 33}, samples);
    // 8015 bytes fed 2048 at a time arrive in four chunks: three of 2048 and a last one of 8015 -
    // 6144 = 1871 bytes.
    QCOMPARE(block.size(), 8015);
    // Only the command is sent here. The reply then comes as separate chunks and completes once
    // the ticks run.
    rig.sent(":acq1:mem");
    for (qsizetype at = 0; at < block.size(); at += 2048)
        rig.chunk(block.mid(at, 2048));
    rig.ticksToCompletion();

    // The interval is the block's bit pattern printed as a 23-character field: a sign column, 14
    // decimals and a four-digit signed exponent.
    const QByteArray interval(" 1.00000004749745E-0003");
    QCOMPARE(rig.status.label3, interval);
    // -24 is FF E8: its high byte ends the numeric header line.
    const QByteArray header = "# 48008 dt: " + interval + " ch: 1 8015 " + QByteArray::number(lowByteFirst(-24))
        + ' ' + QByteArray::number(lowByteFirst(samples[3999]));
    // The adjacent literals join into "720033255". These are the extra bytes 7, 200 and 33 and the
    // first sample's high byte 255, in decimal with nothing between them. The next line holds the
    // same four bytes raw.
    QList<QByteArray> lines{":acq1:mem", kLong, "7200" "33" "255", QByteArray("\x07\xc8\x21\xff"), header};
    // The empty entry makes joined() close the last data line with CR LF, followed by the empty
    // line that ends the block.
    lines << dataLines(samples) << QByteArray();
    QCOMPARE(rig.log.text, head() + joined(lines));
    // Each sample line is one append made while updates are suspended. The suspension count must
    // be back at zero once the block is written.
    QCOMPARE(rig.log.suspendedAppends, ReplyRenderer::kSampleCount);
    QCOMPARE(rig.log.updatesSuspended, 0);
    // Label4 shows the buffer text, which ends at the first zero byte.
    QCOMPARE(rig.status.label4, "8015 " + block.left(block.indexOf('\0')));
}

void TestReplyRenderer::waveformWithZeroInTheCharacterLine()
{
    // A first sample below 256 puts a zero in the character line: the line
    // stays open, every later line is preceded by its break, and the empty
    // line at the end only closes the last data line.
    PollRig rig;
    // 0x0041 has a zero high byte, so the numeric line becomes "1230" and the raw character line
    // stops after \x01\x02\x03.
    const auto samples = awkwardSamples(0x0041);
    rig.exchange(":acq2:mem", waveformBlock(0x3F800000, 2, {1, 2, 3}, samples));
    // A positive interval starts with a blank in the sign column. 1.0 prints with the exponent
    // "E+0000".
    const QByteArray header = "# 48008 dt:  1.00000000000000E+0000 ch: 2 8015 " + QByteArray::number(lowByteFirst(0x41))
        + ' ' + QByteArray::number(lowByteFirst(samples[3999]));
    QByteArray expected = head() + joined({":acq2:mem", kLong, "1230"}) + "\x01\x02\x03";
    expected += kCrLf + header;
    for (const QByteArray& line : dataLines(samples))
        expected += kCrLf + line;
    expected += kCrLf;
    QCOMPARE(rig.log.text, expected);
}

void TestReplyRenderer::waveformIntervals_data()
{
    QTest::addColumn<quint32>("bits");
    QTest::addColumn<QByteArray>("interval");
    // Infinities and NaN are right-aligned in the same 23-character field as a number: 19 blanks
    // before "+Inf", or 20 before "Nan".
    QTest::newRow("+Inf") << 0x7F800000u << QByteArray(19, ' ') + "+Inf";
    QTest::newRow("-Inf") << 0xFF800000u << QByteArray(19, ' ') + "-Inf";
    QTest::newRow("quiet NaN") << 0x7FC00000u << QByteArray(20, ' ') + "Nan";
    // A signalling NaN prints exactly as a quiet one, since its payload is not shown.
    QTest::newRow("signalling NaN") << 0x7FA00001u << QByteArray(20, ' ') + "Nan";
    // Negative zero keeps its sign in the text.
    QTest::newRow("negative zero") << 0x80000000u << QByteArray("-0.00000000000000E+0000");
}

void TestReplyRenderer::waveformIntervals()
{
    QFETCH(quint32, bits);
    QFETCH(QByteArray, interval);
    PollRig rig;
    rig.exchange(":acq1:mem", waveformBlock(bits, 1, {1, 1, 1}, awkwardSamples(300)));
    QCOMPARE(rig.status.label3, interval);
    const QList<QByteArray> lines = rig.log.lines();
    // The header line carries the same interval text as label3, whatever its value.
    QVERIFY(lines.contains("# 48008 dt: " + interval + " ch: 1 8015 " + QByteArray::number(lowByteFirst(300)) + ' '
                           + QByteArray::number(lowByteFirst(std::int16_t(0x8001)))));
    // Every sample is logged whatever the interval.
    QCOMPARE(lines.last(), QByteArray());
    // The line before the closing empty line belongs to sample 3999, so no interval value stops
    // the sample lines early.
    QVERIFY(lines.at(lines.size() - 2).startsWith(" 3999,"));
}

void TestReplyRenderer::secondCompletionKeepsTheInterval()
{
    PollRig rig;
    const QByteArray block = waveformBlock(0x3A83126F, 1, {1, 1, 1}, awkwardSamples(300));
    rig.exchange(":acq1:mem", block);
    const QByteArray firstInterval = rig.status.label3;
    // The whole receive buffer is copied here, before the short second reply arrives.
    const std::array<char, CaptureState::kBufferSize> buffer = rig.capture.rxBuffer;

    // A bare CR LF with no new command still ends in a completion of its own.
    rig.chunk("\r\n");
    rig.ticksToCompletion();
    QCOMPARE(rig.status.label3, firstInterval);
    // Bytes 6 to 9 hold the block's interval, the same span blocks() in tst_replay.cpp replaces.
    // The two-byte reply leaves them as they were, so label3 is unchanged.
    QVERIFY(std::equal(buffer.begin() + 6, buffer.begin() + 10, rig.capture.rxBuffer.begin() + 6));
}

void TestReplyRenderer::waveformInTwoBursts_data()
{
    QTest::addColumn<int>("split");
    QTest::addColumn<bool>("dropBetween");
    // Where the line stalls, the first completion ends the reply's text:
    // at the high byte of sample 1993, or at the interval's first byte.
    QTest::newRow("stalled inside a sample") << 4001 << false;
    // Offset 7 is inside bytes 6 to 9, where the interval sits.
    QTest::newRow("stalled inside the interval") << 7 << false;
    // Between the bursts comes a chunk of exactly kCaptureLimit bytes, which completes on its own.
    QTest::newRow("chunk dropped at the limit between") << 4001 << true;
}

void TestReplyRenderer::waveformInTwoBursts()
{
    QFETCH(int, split);
    QFETCH(bool, dropBetween);
    PollRig rig;
    const auto samples = awkwardSamples(-24);
    const QByteArray block = waveformBlock(0x3A83126F, 1, {7, 200, 33}, samples);
    // The first part completes on its own once the line stays quiet.
    rig.exchange(":acq1:mem", block.left(split));
    if (dropBetween) {
        // This chunk is kCaptureLimit long, one byte short of the size that
        // completionWithNothingCaptured() shows being dropped.
        rig.chunk(QByteArray(CaptureState::kCaptureLimit, 'z'));
        rig.ticksToCompletion();
    }
    // The log is cleared so that only what the second completion writes is checked.
    rig.log.clearLog();
    rig.chunk(block.mid(split));
    rig.ticksToCompletion();

    // The whole block, every sample as it was sent.
    const QList<QByteArray> lines = rig.log.lines();
    // The offsets follow a complete block's layout. Three banner lines come first. Then come the
    // command, the rule, the numeric line and the character line, with the header at 3 + 4 and the
    // samples from 3 + 5.
    QCOMPARE(lines.mid(3 + 5, ReplyRenderer::kSampleCount), dataLines(samples));
    QVERIFY(lines.at(3 + 4).startsWith("# 48008 dt:  1.00000004749745E-0003 ch: 1 8015 "));
    QCOMPARE(rig.status.label3, QByteArray(" 1.00000004749745E-0003"));
}

void TestReplyRenderer::shortWaveformReplyReadsEarlierBytes()
{
    PollRig rig;
    const auto samples = awkwardSamples(300);
    // The first exchange fills the buffer with a whole block whose bytes the next reply partly
    // reuses.
    rig.exchange(":acq1:mem", waveformBlock(0x3A83126F, 1, {1, 1, 1}, samples));
    rig.log.clearLog();

    rig.exchange(":acq2:mem", "ERR\n");
    const QList<QByteArray> lines = rig.log.lines();
    // The error text cut the header after two characters; the rest of the
    // block is the earlier reply's.
    const QByteArray header = "E RR dt:  1.00000004749745E-0003 ch: 1 4 " + QByteArray::number(lowByteFirst(300)) + ' '
        + QByteArray::number(lowByteFirst(samples[3999]));
    // "1111" is the earlier block's extra bytes 1, 1 and 1, plus the high byte of 300 (0x012C),
    // which is 1. The "4" in the header is this reply's byte count, while channel 1 still comes
    // from the earlier block.
    QCOMPARE(lines.mid(3, 5), (QList<QByteArray>{":acq2:mem", kLong, "1111", QByteArray("\x01\x01\x01\x01"), header}));
    QCOMPARE(lines.mid(8, ReplyRenderer::kSampleCount), dataLines(samples));
    // Label4 counts the four bytes received and shows the text without its line feed.
    QCOMPARE(rig.status.label4, QByteArray("4 ERR"));
}

void TestReplyRenderer::waveformReplyStartingWithZero()
{
    PollRig rig;
    // Twenty zero bytes, except for an 'x' at offset 5 and the closing line feed at offset 19.
    QByteArray reply(20, '\0');
    reply[5] = 'x';
    reply[19] = '\n';
    rig.exchange(":acq1:mem", reply);
    const QList<QByteArray> lines = rig.log.lines();
    // The numeric line, then straight to the samples: no character line and
    // no header line.
    QCOMPARE(lines.mid(3, 4), (QList<QByteArray>{":acq1:mem", kLong, "0000", " 0,0"}));
    // The log has three banner lines, then the command, the rule and the numeric line. Then come
    // all kSampleCount sample lines, even for a 20-byte reply, and finally the closing empty line.
    QCOMPARE(lines.size(), 3 + 3 + ReplyRenderer::kSampleCount + 1);
}

void TestReplyRenderer::completionWithNothingCaptured()
{
    PollRig rig;
    rig.exchange("*idn?", "abc\n");
    const std::array<char, CaptureState::kBufferSize> buffer = rig.capture.rxBuffer;
    rig.log.clearLog();
    // A chunk too big to keep still ends in a completion, with nothing held:
    // an empty reply, never the earlier one's text still in the buffer.
    rig.sent("*idn?");
    // One byte over kCaptureLimit: this chunk is not kept, unlike the chunk of exactly
    // kCaptureLimit bytes in waveformInTwoBursts().
    rig.chunk(QByteArray(CaptureState::kCaptureLimit + 1, 'z'));
    rig.ticksToCompletion();
    QCOMPARE(rig.capture.rxCount, 0);
    // The buffer still holds "abc\n" from before, but the count of zero keeps it out of the reply.
    QCOMPARE(rig.capture.rxBuffer, buffer);
    // A count of 0 followed by a blank and no text.
    QCOMPARE(rig.status.label4, QByteArray("0 "));
    QCOMPARE(rig.log.text, head() + joined({"*idn?", ""}));
}

QTEST_GUILESS_MAIN(TestReplyRenderer)
#include "tst_replyrenderer.moc"
