#include "CommDrv.h"
#include "Instrument.h"
#include "SimProcess.h"
#include "TestEnv.h"

#include <QElapsedTimer>
#include <QTest>

#include <bit>
#include <cstring>

namespace {

// The driver on the simulator's line, keeping what arrives and when.
struct SimLine {
    TestEnv env;
    SimProcess sim;
    TCommPortDriver driver;
    QByteArray received;
    QList<qint64> chunkTimes;
    QElapsedTimer clock;

    explicit SimLine(const QStringList& arguments = {})
        : sim(arguments)
    {
        driver.setPortResolver(PinnedPortResolver({{"COM1", sim.device()}}, {}));
        driver.setComPort(pnCOM1);
        driver.setComPortPollingDelay(10);
        driver.setOnReceiveData([this](TCommPortDriver*, const char* data, std::int32_t size) {
            received.append(data, size);
            chunkTimes << clock.elapsed();
        });
        clock.start();
    }

    QByteArray Ask(const QByteArray& command, qsizetype replySize, int timeoutMs = 5000)
    {
        received.clear();
        chunkTimes.clear();
        clock.restart();
        if (!driver.SendText(command))
            return "<not sent>";
        QElapsedTimer waited;
        waited.start();
        while (received.size() < replySize && waited.elapsed() < timeoutMs)
            QTest::qWait(10);
        return received;
    }
};

QByteArray Q(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

} // namespace

class TestSim : public QObject {
    Q_OBJECT

private slots:
    void blockLayout_data();
    void blockLayout();
    void identification();
    void settingsString();
    void silence_data();
    void silence();
    void commandLines_data();
    void commandLines();
    void answersOverTheLine();
    void survivesCloseAndReopen();
    void replyGap();
    void pacedOutput();
    void stopsOnTerm();
};

void TestSim::blockLayout_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("channel 1") << 1;
    QTest::newRow("channel 2") << 2;
}

void TestSim::blockLayout()
{
    QFETCH(int, channel);
    const QByteArray block = Q(*sim::ReplyTo(channel == 1 ? ":acq1:mem" : ":acq2:mem"));
    QCOMPARE(block.size(), 8015);
    QCOMPARE(block.left(6), QByteArray("#48008"));
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(sim::kSampleInterval);
    const char interval[] = {char(bits >> 24), char(bits >> 16), char(bits >> 8), char(bits)};
    QCOMPARE(block.mid(6, 4), QByteArray(interval, 4));
    QCOMPARE(int(block[10]), channel);
    QCOMPARE(block.mid(11, 3), QByteArray(3, '\0'));
    QCOMPARE(block.back(), '\n');

    const std::vector<std::int16_t> samples = sim::ChannelSamples(channel);
    QCOMPARE(int(samples.size()), 4000);
    int high = 0;
    int low = 0;
    for (int i = 0; i < 4000; ++i) {
        const auto value = std::int16_t(std::uint16_t(std::uint8_t(block[14 + 2 * i])) << 8 | std::uint8_t(block[15 + 2 * i]));
        QCOMPARE(value, samples[i]);
        high += value > 3000;
        low += value < -3000;
    }
    // Both a sine and a square spend a good part of their time far out on
    // either side; neither is flat.
    QVERIFY(high > 400 && low > 400);
    QCOMPARE(sim::ChannelSamples(channel), samples);
}

void TestSim::identification()
{
    const QList<QByteArray> fields = Q(*sim::ReplyTo("*idn?")).trimmed().split(',');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[1], QByteArray("GDS-1062"));
    QCOMPARE(Q(*sim::ReplyTo("*IDN?")), Q(*sim::ReplyTo("*idn?")));
}

void TestSim::settingsString()
{
    const QByteArray reply = Q(*sim::ReplyTo("*lrn?"));
    QVERIFY(reply.endsWith('\n'));
    const QList<QByteArray> settings = reply.chopped(1).split(';');
    QVERIFY(settings.size() >= 25 && settings.size() <= 35);
    for (const QByteArray& setting : settings) {
        QVERIFY2(setting.startsWith(':') && setting.count(' ') == 1, setting.constData());
        QVERIFY(!setting.endsWith(' '));
    }
}

void TestSim::silence_data()
{
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("setting") << QByteArray(":ref1:loc 50");
    QTest::newRow("display") << QByteArray(":ref1:display 1");
    QTest::newRow("autoset") << QByteArray(":autoset");
    QTest::newRow("unknown") << QByteArray(":no:such?");
    QTest::newRow("empty, as the probe's line feed") << QByteArray();
}

void TestSim::silence()
{
    QFETCH(QByteArray, command);
    QVERIFY(!sim::ReplyTo(command.toStdString()));
}

void TestSim::commandLines_data()
{
    QTest::addColumn<QList<QByteArray>>("feeds");
    QTest::addColumn<QList<QByteArray>>("commands");
    using L = QList<QByteArray>;
    QTest::newRow("each line end") << L{"a\nb\rc\r\nd"} << L{"a", "b", "c"};
    QTest::newRow("CR LF split between reads") << L{"a\r", "\nb\n"} << L{"a", "b"};
    QTest::newRow("empty lines") << L{"\n\r\n\r"} << L{"", "", ""};
    QTest::newRow("line across reads") << L{":acq", "1:mem\n"} << L{":acq1:mem"};
}

void TestSim::commandLines()
{
    QFETCH(QList<QByteArray>, feeds);
    QFETCH(QList<QByteArray>, commands);
    sim::CommandSplitter splitter;
    QList<QByteArray> got;
    for (const QByteArray& feed : feeds)
        for (const std::string& command : splitter.Feed(feed.toStdString()))
            got << Q(command);
    QCOMPARE(got, commands);
}

void TestSim::answersOverTheLine()
{
    SimLine line;
    QVERIFY(!line.sim.device().isEmpty());
    QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.Ask("*idn?\r\n", 47), Q(*sim::ReplyTo("*idn?")));
    QCOMPARE(line.Ask(":acq2:mem\n", 8015), Q(sim::WaveformBlock(2)));
    // Silence for a setting: the next answer is all that comes.
    QCOMPARE(line.Ask(":ref1:loc 0\n*idn?\n", 47), Q(*sim::ReplyTo("*idn?")));
}

void TestSim::survivesCloseAndReopen()
{
    SimLine line;
    for (int i = 0; i < 21; ++i) {
        QVERIFY(line.driver.OpenPort());
        QVERIFY(line.driver.SendText("\n"));
        line.driver.ClosePort();
    }
    QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.Ask("*idn?\n", 47), Q(*sim::ReplyTo("*idn?")));
    QCOMPARE(line.sim.process().state(), QProcess::Running);
}

void TestSim::replyGap()
{
    SimLine line({"--reply-gap", "400"});
    QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.Ask("*idn?\n", 47), Q(*sim::ReplyTo("*idn?")));
    // Two bursts: the largest pause between chunks is the gap.
    qint64 pause = 0;
    for (int i = 1; i < line.chunkTimes.size(); ++i)
        pause = std::max(pause, line.chunkTimes[i] - line.chunkTimes[i - 1]);
    QVERIFY2(pause >= 300, qPrintable(QString::number(pause)));
}

void TestSim::pacedOutput()
{
    // 47 bytes at 2400 bit/s take about 200 ms on the wire.
    SimLine line({"--baud", "2400"});
    QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.Ask("*idn?\n", 47), Q(*sim::ReplyTo("*idn?")));
    QVERIFY2(line.chunkTimes.last() - line.chunkTimes.first() >= 120,
             qPrintable(QString::number(line.chunkTimes.last() - line.chunkTimes.first())));
    QVERIFY(line.chunkTimes.size() > 5);
}

void TestSim::stopsOnTerm()
{
    SimProcess sim;
    QVERIFY(!sim.device().isEmpty());
    sim.process().terminate();
    QVERIFY(sim.process().waitForFinished(5000));
    QCOMPARE(sim.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.process().exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
