// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SimProcess.h"
#include "comm/CommDrv.h"
#include "sim/Instrument.h"
#include "sim/replay/RecordedLog.h"
#include "sim/replay/Replay.h"
#include "tests/support/OnlyCom1.h"
#include "tests/support/PollRig.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <cmath>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// CR LF as the log ends its lines, used below to join extra log lines by hand.
const QByteArray kCrLf("\r\n");

// Every command the simulator answers, and one it does not.
const QList<QByteArray> kSimCommands = {"*idn?", "*lrn?", ":acq1:mem", ":acq2:mem", ":system:error?",
                                        ":system:version?", ":meas:sour 1;:meas:vamp?", ":meas:sour 1;:meas:pwid?"};

// Any command the simulator gives no reply for becomes "<silent>".
QByteArray simReply(const QByteArray& command)
{
    return QByteArray::fromStdString(sim::replyTo(command.toStdString()).value_or("<silent>"));
}

// Samples that put awkward bytes where the log's lines are: line feeds,
// carriage returns, zero bytes in either half, the extremes.
std::vector<std::int16_t> awkwardSamples(std::int16_t first)
{
    // The base is a sine of amplitude 9000 shifted by 7. For example, i = 30 gives int(9000 * sin
    // 1) + 7 = 7573 + 7 = 7580. The first seven samples and sample 3999 are then overwritten.
    std::vector<std::int16_t> samples(WaveformBlock::kSampleCount);
    for (int i = 0; i < WaveformBlock::kSampleCount; ++i)
        samples[std::size_t(i)] = std::int16_t(int(9000 * std::sin(i / 30.0)) + 7);
    samples[0] = first;
    // 0x0A0D and 0x0D0A put a line feed and a carriage return into one sample, in both orders.
    samples[1] = 0x0A0D;
    samples[2] = 0x00FF;
    samples[3] = std::int16_t(0xFF00);
    samples[4] = 0;
    samples[5] = -32768;
    samples[6] = 32767;
    samples[3999] = 0x0D0A;
    return samples;
}

// The log the window and velmorit-capture write for these exchanges.
template <typename Exchanges>
QByteArray logOf(Exchanges exchanges)
{
    // Each call uses a fresh rig, so each log starts with its own banner, and the text is taken
    // after the exchanges have run.
    PollRig rig;
    exchanges(rig);
    return rig.log.text;
}

// The pairs are exchanged in list order, each as a whole reply to its command.
QByteArray logOfReplies(const QList<QPair<QByteArray, QByteArray>>& replies)
{
    return logOf([&](PollRig& rig) {
        for (const auto& [command, reply] : replies)
            rig.exchange(command, reply);
    });
}

// Each warning becomes "line N: text", the same shape the tests build with lineOf().
QStringList warningTexts(const replay::RecordedLog& log)
{
    QStringList texts;
    for (const LogWarning& warning : log.warnings)
        texts << QStringLiteral("line %1: %2").arg(warning.line).arg(warning.text);
    return texts;
}

int lineOf(const QByteArray& log, const QByteArray& text)
{
    const qsizetype at = log.indexOf(text);
    return at < 0 ? -1 : int(log.left(at).count('\n')) + 1;
}

// Time stamps differ from run to run.
QByteArray withoutStamps(QByteArray log)
{
    // Only a stamp followed by a blank and CR LF matches. The expression is built once, on the
    // first call.
    static const QRegularExpression stamp(QStringLiteral("Polled At: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d \r\n"));
    // Latin-1 maps each byte to one character and back, so the binary sample lines survive the
    // replacement unchanged.
    return QString::fromLatin1(log).replace(stamp, QStringLiteral("Polled At: <stamp>\r\n")).toLatin1();
}

// velmorit-capture's log of `commands` sent to `device`, or why it failed.
QByteArray captureFrom(const QString& device, const QStringList& commands, const QStringList& options = {})
{
    // Each capture runs in its own TestEnv, with the pinned environment and its own working
    // folder, and writes log.csv there.
    TestEnv env;
    QProcess capture;
    capture.setProcessEnvironment(pinnedEnvironment(env));
    capture.setWorkingDirectory(env.workDir());
    capture.start(QStringLiteral(VELMORIT_CAPTURE_BINARY),
                  QStringList{"-p", device, "--timeout", "1", "-o", "log.csv"} + options + commands);
    // If the capture runs past 60 s or exits non-zero, the result is a marker with its error
    // output instead of a log, so the comparison shows why it failed.
    if (!capture.waitForFinished(60000) || capture.exitCode() != 0)
        return "<capture failed: " + capture.readAllStandardError() + ">";
    return readFileBytes(env.workDir() + "/log.csv");
}

// The driver on the replaying simulator's line.
struct ReplayLine {
    // The simulator is declared first, so it is built before the driver that the constructor
    // points at its device, and it is destroyed after that driver.
    SimProcess sim;
    TCommPortDriver driver;
    QByteArray received;

    explicit ReplayLine(const QStringList& arguments)
        : sim(arguments)
    {
        driver.setPortResolver(onlyCom1(sim.device()));
        driver.setComPort(pnCOM1);
        // The driver polls the line every 10 ms.
        driver.setComPortPollingDelay(10);
        // Each chunk the driver receives is appended to received.
        driver.setOnReceiveData(
            [this](TCommPortDriver*, const char* data, std::int32_t size) { received.append(data, size); });
    }

    // What comes back within `quietMs` once `size` bytes came (or nothing
    // more came for a while).
    QByteArray ask(const QByteArray& command, qsizetype size)
    {
        // received is cleared first, so only bytes that come after this command are counted.
        received.clear();
        if (!driver.SendText(command + '\n'))
            return "<not sent>";
        QElapsedTimer waited;
        waited.start();
        // The loop waits until the expected size is reached or 5 s have passed. A short result is
        // returned as it is and shows up in the comparison.
        while (received.size() < size && waited.elapsed() < 5000)
            QTest::qWait(10);
        return received;
    }
};

} // namespace

// The tests turn logs written by a PollRig into replies and compare them with what was sent. They
// also run the simulator process in replay mode against capture runs, the driver, bad inputs and
// signals.
class TestReplay : public QObject {
    Q_OBJECT

private slots:
    void sameBytesAsTheSimulator();
    void blocks_data();
    void blocks();
    void textReplies_data();
    void textReplies();
    void stalledReply_data();
    void stalledReply();
    void damagedBlocksAreSkipped();
    void turns();
    void captureFromTheReplay();
    void replayOnTheLine();
    void badLogs_data();
    void badLogs();
    void logFromStandardInput();
    void signalWhileWaitingForTheLog_data();
    void signalWhileWaitingForTheLog();
};

void TestReplay::sameBytesAsTheSimulator()
{
    // The simulator's replies, logged by the program's own writer, read
    // back into the very bytes the simulator encodes.
    QList<QPair<QByteArray, QByteArray>> exchanges;
    for (const QByteArray& command : kSimCommands)
        exchanges.append({command, simReply(command)});
    // The log goes through the same reader the replay uses; there must be no warning and exactly
    // one reply per command.
    const replay::RecordedLog recorded = replay::readRecordedLog(logOfReplies(exchanges));
    QCOMPARE(warningTexts(recorded), QStringList());
    QCOMPARE(recorded.replies.size(), std::size_t(kSimCommands.size()));
    for (qsizetype i = 0; i < kSimCommands.size(); ++i) {
        const replay::RecordedReply& reply = recorded.replies[std::size_t(i)];
        QCOMPARE(reply.command, kSimCommands[i]);
        QCOMPARE(reply.bytes, simReply(kSimCommands[i]));
    }
}

void TestReplay::blocks_data()
{
    QTest::addColumn<quint32>("intervalBits");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QList<int>>("extra");
    QTest::addColumn<int>("firstSample");
    QTest::addColumn<int>("size");
    // The interval the replay sends; the block's own unless the log cannot
    // keep it.
    QTest::addColumn<quint32>("sentBits");
    // Empty when it is sent; else the warning.
    QTest::addColumn<QString>("warning");

    // ms is the interval whose text the poll tests check as " 1.00000004749745E-0003".
    const quint32 ms = 0x3A83126F;
    const int whole = WaveformBlock::kFullSize;
    QTest::newRow("zero header bytes") << ms << 1 << QList<int>{0, 0, 0} << -24 << whole << ms << QString();
    QTest::newRow("header bytes run together") << ms << 2 << QList<int>{7, 200, 33} << 300 << whole << ms << QString();
    QTest::newRow("line ends in the header") << ms << 1 << QList<int>{10, 13, 10} << 0x0D0A << whole << ms << QString();
    QTest::newRow("zero among header bytes") << ms << 1 << QList<int>{5, 0, 7} << 300 << whole << ms << QString();
    QTest::newRow("first sample's high byte zero") << ms << 1 << QList<int>{1, 11, 1} << 0x0041 << whole << ms << QString();
    QTest::newRow("channel 255") << ms << 255 << QList<int>{0, 0, 0} << 1 << whole << ms << QString();
    QTest::newRow("+Inf") << 0x7F800000u << 1 << QList<int>{0, 0, 0} << 1 << whole << 0x7F800000u << QString();
    QTest::newRow("-Inf") << 0xFF800000u << 1 << QList<int>{0, 0, 0} << 1 << whole << 0xFF800000u << QString();
    QTest::newRow("negative zero") << 0x80000000u << 1 << QList<int>{0, 0, 0} << 1 << whole << 0x80000000u << QString();
    QTest::newRow("smallest subnormal") << 0x00000001u << 1 << QList<int>{0, 0, 0} << 1 << whole << 0x00000001u << QString();
    QTest::newRow("largest single") << 0x7F7FFFFFu << 1 << QList<int>{0, 0, 0} << 1 << whole << 0x7F7FFFFFu << QString();
    // "Nan" keeps neither sign nor payload.
    QTest::newRow("signalling NaN") << 0xFFA00001u << 1 << QList<int>{0, 0, 0} << 1 << whole << 0x7FC00000u << QString();
    // The size is the number of block bytes that reach the log. A row below kFullSize stands for a
    // reply that stopped early.
    QTest::newRow("cut short, odd count") << ms << 1 << QList<int>{0, 0, 0} << 1 << 4007 << ms << QString();
    QTest::newRow("cut short inside a sample") << ms << 1 << QList<int>{0, 0, 0} << 1 << 4008 << ms << QString();
    QTest::newRow("cut short before the samples") << ms << 1 << QList<int>{9, 8, 7} << 1 << 15 << ms << QString();
    // Only 3 bytes arrive, too few to reach the interval.
    QTest::newRow("cut short in the count") << ms << 1 << QList<int>{0, 0, 0} << 1 << 3 << ms << QString();
    QTest::newRow("zero before numbers that split two ways")
        << ms << 1 << QList<int>{0, 1, 11} << 300 << whole << ms << QStringLiteral("the log does not keep byte 12 of its header; block 1 not replayed");
}

void TestReplay::blocks()
{
    QFETCH(quint32, intervalBits);
    QFETCH(int, channel);
    QFETCH(QList<int>, extra);
    QFETCH(int, firstSample);
    QFETCH(int, size);
    QFETCH(quint32, sentBits);
    QFETCH(QString, warning);
    std::vector<std::uint8_t> extraBytes;
    for (const int byte : extra)
        extraBytes.push_back(std::uint8_t(byte));
    const auto samples = awkwardSamples(std::int16_t(firstSample));
    const QByteArray block = waveformBlock(intervalBits, std::uint8_t(channel), extraBytes, samples);
    // Only the first `size` bytes of the block are given as the reply.
    const QByteArray log = logOfReplies({{":acq1:mem", block.left(size)}});

    const replay::RecordedLog recorded = replay::readRecordedLog(log);
    if (!warning.isEmpty()) {
        QCOMPARE(recorded.replies.size(), std::size_t(0));
        // The warning is reported on the header's line, the first one starting with "# ".
        QCOMPARE(warningTexts(recorded), QStringList{QStringLiteral("line %1: ").arg(lineOf(log, "# ")) + warning});
        return;
    }
    QCOMPARE(warningTexts(recorded), QStringList());
    QCOMPARE(recorded.replies.size(), std::size_t(1));
    // The bytes that came; the last one, which the log shows as a zero, is
    // the closing line feed (given to a reply that was cut short too).
    QByteArray expected = block.left(size - 1) + '\n';
    // When the cut leaves bytes past offset 9, the interval's four bytes at offsets 6 to 9 are
    // replaced by those of sentBits. A block built with channel 0 and no samples still has its
    // interval there.
    if (size > 9)
        expected = expected.left(6) + waveformBlock(sentBits, 0, {}, {}).mid(6, 4) + expected.mid(10);
    QCOMPARE(recorded.replies[0].command, QByteArray(":acq1:mem"));
    QCOMPARE(recorded.replies[0].bytes.size(), expected.size());
    // Bytes are compared as spaced hex, so a failure shows which byte differs.
    QCOMPARE(recorded.replies[0].bytes.toHex(' '), expected.toHex(' '));
}

void TestReplay::textReplies_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QByteArray>("replayedCommand");
    QTest::addColumn<QByteArray>("replayed");
    QTest::newRow("a line") << QByteArray("*idn?") << QByteArray("OK,12345\n") << QByteArray("*idn?")
                            << QByteArray("OK,12345\n");
    QTest::newRow("CR LF inside and at the end") << QByteArray("*idn?") << QByteArray("a\r\nb\r\n") << QByteArray("*idn?")
                                                 << QByteArray("a\r\nb\r\n");
    QTest::newRow("LF inside") << QByteArray("*idn?") << QByteArray("a\nb\n") << QByteArray("*idn?") << QByteArray("a\nb\n");
    QTest::newRow("empty") << QByteArray("*opc?") << QByteArray("\n") << QByteArray("*opc?") << QByteArray("\n");
    QTest::newRow("semicolons in the command") << QByteArray(":meas:sour 1;:meas:vamp?") << QByteArray("1.2;3\n")
                                               << QByteArray(":meas:sour 1;:meas:vamp?") << QByteArray("1.2;3\n");
    // The log keeps a text up to its first zero byte.
    QTest::newRow("zero byte") << QByteArray("*idn?") << QByteArray("ab\0cd\n", 6) << QByteArray("*idn?") << QByteArray("ab\n");
    // Without a line feed, the last byte is still taken as the closing one: "abc" is replayed as
    // "ab\n", by the same rule blocks() shows.
    QTest::newRow("no line feed") << QByteArray("*idn?") << QByteArray("abc") << QByteArray("*idn?") << QByteArray("ab\n");
    // The settings are logged one a line, without their command, and
    // joined again; blanks around each are not kept.
    QTest::newRow("settings") << QByteArray("*lrn?") << QByteArray(":a 1;:b 2;:c 3\n") << QByteArray("*lrn?")
                              << QByteArray(":a 1;:b 2;:c 3\n");
    // The trailing CR is dropped along with the blanks, and the reply ends with a bare line feed.
    QTest::newRow("settings with blanks") << QByteArray("*lrn?") << QByteArray("ab;cd; ef \r\n") << QByteArray("*lrn?")
                                          << QByteArray("ab;cd;ef\n");
    QTest::newRow("settings ending in a separator") << QByteArray("*lrn?") << QByteArray(":a 1;\n") << QByteArray("*lrn?")
                                                    << QByteArray(":a 1;\n");
    QTest::newRow("one setting") << QByteArray("*lrn?") << QByteArray(":a 1\n") << QByteArray("*lrn?") << QByteArray(":a 1\n");
    // Only "*lrn?" itself is logged as settings.
    QTest::newRow("settings asked in capitals") << QByteArray("*LRN?") << QByteArray(":a 1;:b 2\n") << QByteArray("*LRN?")
                                                << QByteArray(":a 1;:b 2\n");
}

void TestReplay::textReplies()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(QByteArray, replayedCommand);
    QFETCH(QByteArray, replayed);
    // Between two other replies, so that the reply's end is found by the
    // next one's banner.
    const replay::RecordedLog recorded =
        replay::readRecordedLog(logOfReplies({{"*cls?", "x\n"}, {command, reply}, {":system:error?", "+0\n"}}));
    QCOMPARE(warningTexts(recorded), QStringList());
    QCOMPARE(recorded.replies.size(), std::size_t(3));
    QCOMPARE(recorded.replies[1].command, replayedCommand);
    QCOMPARE(recorded.replies[1].bytes, replayed);
    // The reply that follows is still read whole, so the one before it did not swallow any of its
    // lines.
    QCOMPARE(recorded.replies[2].bytes, QByteArray("+0\n"));
    // And as the log's last reply.
    const replay::RecordedLog last = replay::readRecordedLog(logOfReplies({{command, reply}}));
    QCOMPARE(last.replies.size(), std::size_t(1));
    QCOMPARE(last.replies[0].bytes, replayed);
}

void TestReplay::stalledReply_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("split");
    QTest::addColumn<bool>("newConnection");
    QTest::addColumn<int>("replies");
    const QByteArray block = waveformBlock(0x3A83126F, 1, {0, 0, 0}, awkwardSamples(-24));
    QTest::newRow("text") << QByteArray("*idn?") << QByteArray("Tessaline,GDS-1062\n") << 4 << false << 1;
    QTest::newRow("settings") << QByteArray("*lrn?") << QByteArray(":a 1;:bb 22;:c 3\n") << 8 << false << 1;
    // Offset 4001 falls inside a sample, and offset 7 falls inside the interval at bytes 6 to 9.
    QTest::newRow("block inside a sample") << QByteArray(":acq1:mem") << block << 4001 << false << 1;
    QTest::newRow("block inside the interval") << QByteArray(":acq1:mem") << block << 7 << false << 1;
    // Across a new connection the first part was all that came.
    QTest::newRow("connection between") << QByteArray("*idn?") << QByteArray("Tessaline,GDS-1062\n") << 4 << true << 2;
}

void TestReplay::stalledReply()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, reply);
    QFETCH(int, split);
    QFETCH(bool, newConnection);
    QFETCH(int, replies);
    // The part is logged once the line is quiet, then the whole reply.
    QByteArray log = logOf([&](PollRig& rig) {
        // The first part completes on its own, so the log shows it once before the whole reply.
        rig.exchange(command, reply.left(split));
        if (!newConnection) {
            rig.chunk(reply.mid(split));
            rig.ticksToCompletion();
        }
    });
    if (newConnection)
        log += shortBanner() + kCrLf + kRigStampLine + kCrLf + shortBanner() + kCrLf + logOfReplies({{command, reply}});
    const replay::RecordedLog recorded = replay::readRecordedLog(log);
    QCOMPARE(warningTexts(recorded), QStringList());
    QCOMPARE(recorded.replies.size(), std::size_t(replies));
    // In every row the last reply read back is the whole reply, with the logged part and the rest
    // merged.
    QCOMPARE(recorded.replies.back().bytes, reply);
    // Two whole replies alike are two replies.
    const replay::RecordedLog twice = replay::readRecordedLog(logOfReplies({{command, reply}, {command, reply}}));
    QCOMPARE(twice.replies.size(), std::size_t(2));
}

void TestReplay::damagedBlocksAreSkipped()
{
    const QByteArray one = waveformBlock(0x3A83126F, 1, {0, 0, 0}, awkwardSamples(-24));
    const QByteArray two = waveformBlock(0x3A83126F, 2, {0, 0, 0}, awkwardSamples(77));
    QByteArray log = logOfReplies({{"*idn?", "OK\n"}, {":acq1:mem", one}, {":acq2:mem", "ERR\n"}, {":acq2:mem", two}});
    // The line of sample 7 becomes " 7,1x" followed by its value, which makes the line unreadable
    // as a sample.
    log.replace(log.indexOf(" 7,"), 3, " 7,1x");
    const replay::RecordedLog recorded = replay::readRecordedLog(log);
    // The plot reader's warning for the damaged block, and one for the
    // reply that was no block.
    const int badLine = lineOf(log, " 7,1x");
    QCOMPARE(warningTexts(recorded),
             (QStringList{QStringLiteral("line %1: bad sample \" 7,1x%2\"; block 1 skipped")
                              .arg(badLine)
                              .arg(awkwardSamples(-24)[7]),
                          QStringLiteral("line %1: no block header under :acq2:mem; not replayed")
                              .arg(lineOf(log, ":acq2:mem\r\n"))}));
    // What remains is the "*idn?" reply and the second ":acq2:mem" block. The damaged block and
    // the "ERR" text are each dropped with a warning.
    QCOMPARE(recorded.replies.size(), std::size_t(2));
    QCOMPARE(recorded.replies[0].bytes, QByteArray("OK\n"));
    QCOMPARE(recorded.replies[1].bytes, two);
}

void TestReplay::turns()
{
    replay::Replay answering({{"*idn?", "A\n"}, {":acq1:mem", "B1\n"}, {"*IDN?", "C\n"}, {":acq1:mem", "B2\n"}});
    // Commands are matched without regard to case or surrounding blanks, so the four replies fall
    // under two commands.
    QCOMPARE(answering.commandCount(), std::size_t(2));
    // Each command steps through its own replies in logged order and starts over at the end. So
    // "*idn?" gives A, then C, then A again, while ":acq1:mem" gives B1, B2, B1. Commands never
    // logged, and the empty one, get no reply.
    const std::vector<std::pair<std::string, std::optional<std::string>>> asked = {
        {"*idn?", "A\n"},      {" *Idn? ", "C\n"},   {"*idn?", "A\n"},    {":acq1:mem", "B1\n"},
        {":ACQ1:MEM", "B2\n"}, {":acq1:mem", "B1\n"}, {"*rst", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [command, reply] : asked)
        QCOMPARE(answering.replyTo(command), reply);
}

void TestReplay::captureFromTheReplay()
{
    // The whole feature: what velmorit-capture logs from the replay of a
    // log is that log again, time stamps aside, over two rounds.
    const QStringList commands = {"*idn?", "*lrn?", ":acq1:mem", ":acq2:mem", ":ref1:loc 0", ":system:error?"};
    QByteArray recorded;
    {
        SimProcess sim;
        // Two rounds log each command twice.
        recorded = captureFrom(sim.device(), commands, {"--repeat", "2"});
    }
    // Both rounds must hold a full channel 2 block; on failure the start of the log is printed.
    QVERIFY2(recorded.count(" ch: 2 8015 ") == 2, recorded.left(200).constData());
    TestEnv env;
    const QString logPath = env.workDir() + "/recorded.csv";
    QVERIFY(writeFileBytes(logPath, recorded));
    // The replaying simulator prints a device only after it has read a usable log.
    SimProcess replaying({"--replay", logPath});
    QVERIFY(!replaying.device().isEmpty());
    const QByteArray again = captureFrom(replaying.device(), commands, {"--repeat", "2"});
    // Time stamps are the only part allowed to differ between the two logs.
    QCOMPARE(withoutStamps(again), withoutStamps(recorded));
}

void TestReplay::replayOnTheLine()
{
    // The bytes on the line are the simulator's own, for a log the
    // program wrote of them.
    QList<QPair<QByteArray, QByteArray>> exchanges;
    for (const QByteArray& command : kSimCommands)
        exchanges.append({command, simReply(command)});
    TestEnv env;
    const QString logPath = env.workDir() + "/scope.csv";
    QVERIFY(writeFileBytes(logPath, logOfReplies(exchanges)));
    // With --log the simulator reports on standard output each command it is asked and how it
    // answered, as checked below.
    ReplayLine line({"--replay", logPath, "--log"});
    QVERIFY(line.driver.OpenPort());
    // The commands are asked in a different order from the log, and each still gets its own reply.
    for (const QByteArray& command : {QByteArray(":acq1:mem"), QByteArray("*lrn?"), QByteArray(":acq2:mem")}) {
        const QByteArray expected = simReply(command);
        QCOMPARE(line.ask(command, expected.size()), expected);
    }
    // A command the log never answered gets nothing, as the scope gives
    // nothing for a command it does not know.
    line.received.clear();
    QVERIFY(line.driver.SendText(":ref1:loc 0\n"));
    QByteArray out;
    // Standard output is collected until the line for the unanswered command appears.
    QTRY_VERIFY((out += line.sim.process().readAllStandardOutput()).contains(" 0 :ref1:loc 0\n"));
    QVERIFY(out.contains("\nsilent "));
    // After a silent answer, the next command is still answered.
    QCOMPARE(line.ask("*idn?", simReply("*idn?").size()), simReply("*idn?"));
}

void TestReplay::badLogs_data()
{
    QTest::addColumn<QString>("name");
    // The three bracketed markers are handled in badLogs(); any other content is written to the
    // named file.
    QTest::addColumn<QByteArray>("content");  // "<dir>": a folder; "<none>": no file; "<closed>": "-" with standard input closed
    QTest::addColumn<QByteArray>("message");
    QTest::newRow("no such file") << "scope.csv" << QByteArray("<none>")
                                  << QByteArray("velmorit-sim: cannot read scope.csv: No such file or directory\n");
    QTest::newRow("a folder") << "logs" << QByteArray("<dir>") << QByteArray("velmorit-sim: cannot read logs: Is a directory\n");
    // Not what a descriptor that took standard input's place says.
    QTest::newRow("standard input closed") << "-" << QByteArray("<closed>")
                                           << QByteArray("velmorit-sim: cannot read standard input: ") + std::strerror(EBADF) + "\n";
    QTest::newRow("no reply") << "notes.txt" << QByteArray("a note\r\n")
                              << QByteArray("velmorit-sim: notes.txt: no reply in it to replay\n");
    // The log's only reply is a block with a damaged sample line, which gives two messages: the
    // block warning, then no reply.
    QByteArray damaged = logOfReplies({{":acq1:mem", waveformBlock(0x3A83126F, 1, {0, 0, 0}, awkwardSamples(1))}});
    const int badLine = lineOf(damaged, " 9,");
    damaged.replace(" 9,", " 9,x");
    QTest::newRow("only a damaged block")
        << "scope.csv" << damaged
        << QStringLiteral("velmorit-sim: scope.csv, line %1: bad sample \" 9,x%2\"; block 1 skipped\n"
                          "velmorit-sim: scope.csv: no reply in it to replay\n")
               .arg(badLine)
               .arg(awkwardSamples(1)[9])
               .toLatin1();
}

void TestReplay::badLogs()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    TestEnv env;
    const QString path = env.workDir() + '/' + name;
    if (content == "<dir>")
        QVERIFY(QDir().mkdir(path));
    else if (content != "<none>" && content != "<closed>")
        QVERIFY(writeFileBytes(path, content));
    QProcess sim;
    // Standard input is closed in the child before the simulator starts, so "-" has nothing to
    // read.
    if (content == "<closed>")
        sim.setChildProcessModifier([] { ::close(STDIN_FILENO); });
    sim.setWorkingDirectory(env.workDir());
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), {"--replay", name});
    QVERIFY(sim.waitForFinished(5000));
    // Every bad log ends in a normal exit with code 1.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    // No device is made or printed.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    QCOMPARE(sim.readAllStandardError(), message);
}

void TestReplay::logFromStandardInput()
{
    QProcess sim;
    // "-" makes the simulator read its log from standard input.
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), {"--replay", "-"});
    QVERIFY(sim.waitForStarted());
    sim.write(logOfReplies({{"*idn?", "from the pipe\n"}}));
    // Closing the write side ends the log, and only then is the device line expected.
    sim.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(sim.canReadLine(), 5000);
    const QString device = QString::fromLatin1(sim.readLine()).trimmed();
    TCommPortDriver driver;
    driver.setPortResolver(onlyCom1(device));
    driver.setComPort(pnCOM1);
    QByteArray received;
    driver.setOnReceiveData([&](TCommPortDriver*, const char* data, std::int32_t size) { received.append(data, size); });
    QVERIFY(driver.OpenPort());
    QVERIFY(driver.SendText("*idn?\n"));
    QTRY_COMPARE(received, QByteArray("from the pipe\n"));
    driver.ClosePort();
    // After terminate the simulator is expected to finish with exit code 0.
    sim.terminate();
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
}

void TestReplay::signalWhileWaitingForTheLog_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestReplay::signalWhileWaitingForTheLog()
{
    // A FIFO no one writes to holds the open() until a signal ends it.
    QFETCH(int, signal);
    TestEnv env;
    const QString fifo = env.workDir() + "/log.fifo";
    // The FIFO is created with mode 0600; mkfifo returns 0 on success.
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QProcess sim;
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), {"--replay", fifo});
    QVERIFY(sim.waitForStarted());
    const QString wchan = QStringLiteral("/proc/%1/wchan").arg(sim.processId());
    // The signal is sent only once /proc reports the process asleep in the kernel's FIFO-open
    // wait, so it arrives during the open and not before.
    QTRY_COMPARE_WITH_TIMEOUT(readFileBytes(wchan), QByteArray("wait_for_partner"), 5000);
    ::kill(pid_t(sim.processId()), signal);
    QVERIFY(sim.waitForFinished(5000));
    // A signal during that wait still ends in a normal exit with code 0, and no device is printed.
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
}

QTEST_GUILESS_MAIN(TestReplay)
#include "tst_replay.moc"
