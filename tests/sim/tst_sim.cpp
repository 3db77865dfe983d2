// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SimProcess.h"
#include "comm/CommDrv.h"
#include "comm/LineLocks.h"
#include "sim/Instrument.h"
#include "sim/ReplyQueue.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/OnlyCom1.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <numbers>

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QByteArray Q(const std::string& text)
{
    return QByteArray::fromStdString(text);
}

QByteArray replyBytes(const QByteArray& command)
{
    return Q(*sim::replyTo(command.toStdString()));
}

// How many bytes of a reply had come when the reader saw them, counted from
// just before the command went out.
struct Arrival {
    qint64 ns;
    qsizetype count;
};

// The least time `count` bytes take on a line at `baud`, 10 bits a byte.
qint64 wireTimeNs(qsizetype count, long baud)
{
    return qint64(count) * 10'000'000'000LL / baud;
}

// The first arrival that came sooner than its bytes could cross a line at
// `baud`, described; empty when there is none.
QString soonerThanTheLine(const QList<Arrival>& arrivals, long baud)
{
    for (const Arrival& arrival : arrivals) {
        const qint64 least = wireTimeNs(arrival.count, baud);
        if (arrival.ns < least)
            return QStringLiteral("%1 bytes after %2 ms, sooner than %3 ms").arg(arrival.count).arg(arrival.ns / 1e6).arg(least / 1e6);
    }
    return {};
}

// One line of the simulator's --log.
struct LogLine {
    QByteArray event;
    double seconds = -1;
    qsizetype size = -1;
    QByteArray command;
};

LogLine parseLogLine(const QByteArray& text)
{
    const QList<QByteArray> fields = text.split(' ');
    if (fields.size() < 4)
        return {};
    return {fields[0], fields[1].toDouble(), fields[2].toLongLong(), fields.mid(3).join(' ')};
}

// The driver on the simulator's own pseudo-terminal, keeping what arrives
// and when.
struct SimLine {
    TestEnv env;
    SimProcess sim;
    TCommPortDriver driver;
    QByteArray received;
    QList<Arrival> arrivals;
    QElapsedTimer sinceSend;

    explicit SimLine(const QStringList& arguments = {}, const std::function<void()>& childSetup = {})
        : sim(arguments, childSetup)
    {
        driver.setPortResolver(onlyCom1(sim.device()));
        driver.setComPort(pnCOM1);
        driver.setComPortPollingDelay(10);
        driver.setOnReceiveData([this](TCommPortDriver*, const char* data, std::int32_t size) {
            received.append(data, size);
            arrivals.append({sinceSend.nsecsElapsed(), received.size()});
        });
        sinceSend.start();
    }

    QByteArray ask(const QByteArray& command, qsizetype replySize, int timeoutMs = 5000)
    {
        received.clear();
        arrivals.clear();
        sinceSend.restart();
        if (!driver.SendText(command))
            return "<not sent>";
        QElapsedTimer waited;
        waited.start();
        while (received.size() < replySize && waited.elapsed() < timeoutMs)
            QTest::qWait(10);
        return received;
    }
};

// The simulator on a line of the test's own, as on a real serial device:
// the test holds the master, the simulator opens the slave.
struct DeviceLine {
    Pty pty;
    std::optional<SimProcess> sim;
    QList<Arrival> arrivals;

    QByteArray ask(const QByteArray& command, qsizetype replySize, int timeoutMs)
    {
        arrivals.clear();
        QElapsedTimer sinceSend;
        sinceSend.start();
        if (!pty.write(command))
            return "<not sent>";
        QByteArray received;
        while (received.size() < replySize && sinceSend.elapsed() < timeoutMs) {
            received += pty.readExactly(1, int(timeoutMs - sinceSend.elapsed()));
            arrivals.append({sinceSend.nsecsElapsed(), received.size()});
        }
        return received;
    }
};

// Leaves the line at `path` as a freshly plugged adapter might be: cooked,
// echoing, translating line ends, with handshakes on, waiting for a carrier,
// at 38400 bit/s. Everything the simulator has to undo.
bool cookLine(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    termios tio{};
    bool ok = ::tcgetattr(fd, &tio) == 0;
    tio.c_iflag |= ICRNL | IXON | IXOFF;
    tio.c_oflag |= OPOST | ONLCR;
    tio.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    tio.c_cflag &= ~tcflag_t(CLOCAL | CREAD);
    tio.c_cflag |= CRTSCTS | CSTOPB;
    ::cfsetispeed(&tio, B38400);
    ::cfsetospeed(&tio, B38400);
    ok = ok && ::tcsetattr(fd, TCSANOW, &tio) == 0;
    ::close(fd);
    return ok;
}

// The output speed constant of the line at `path`, or B0.
speed_t lineSpeed(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    const bool ok = fd >= 0 && ::tcgetattr(fd, &tio) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok ? ::cfgetospeed(&tio) : B0;
}

// A waveform block as the instrument's manual lays it out: "#", the count
// of length digits, the length, then that many bytes (the sample interval
// as a big-endian single, the channel, three bytes left at zero, the
// samples big-endian), and the line feed that ends the reply.
struct Block {
    QString error;
    float interval = 0;
    int channel = 0;
    QByteArray reserved;
    std::vector<int> samples;
};

Block decodeBlock(const QByteArray& bytes)
{
    Block block;
    if (bytes.size() < 2 || bytes[0] != '#' || bytes[1] < '1' || bytes[1] > '9') {
        block.error = QStringLiteral("no block header");
        return block;
    }
    const int digits = bytes[1] - '0';
    bool ok = false;
    const int length = bytes.mid(2, digits).toInt(&ok);
    const qsizetype data = 2 + digits;
    if (!ok || length < 8 || (length - 8) % 2 != 0 || bytes.size() != data + length + 1) {
        block.error = QStringLiteral("length %1 does not fit the %2 bytes").arg(length).arg(bytes.size());
        return block;
    }
    if (bytes.back() != '\n') {
        block.error = QStringLiteral("no closing line feed");
        return block;
    }
    auto byteAt = [&bytes](qsizetype i) { return std::uint32_t(std::uint8_t(bytes[i])); };
    block.interval = std::bit_cast<float>(byteAt(data) << 24 | byteAt(data + 1) << 16 | byteAt(data + 2) << 8 | byteAt(data + 3));
    block.channel = int(byteAt(data + 4));
    block.reserved = bytes.mid(data + 5, 3);
    for (qsizetype i = data + 8; i < data + length; i += 2)
        block.samples.push_back(std::int16_t(std::uint16_t(byteAt(i) << 8 | byteAt(i + 1))));
    return block;
}

// The simulated scope as its --help describes it: samples counted 25 to a
// division from the screen's centre line, 4 divisions either side of it;
// on channel 1 a sine of 3 divisions' amplitude with a period of 800
// samples, on channel 2 a square of +/-2 divisions with a period of 400,
// high first; at most 1 count of noise; "*lrn?" gives 1 V a division on
// channel 1, 2 V on channel 2.
constexpr double kCountsPerDivision = 25;
constexpr double kScreenCounts = 4 * kCountsPerDivision;
constexpr double kNoiseCounts = 1;
constexpr float kInterval = 2.5e-6f;

double voltsPerDivision(int channel)
{
    return channel == 1 ? 1.0 : 2.0;
}

// What a channel carries without its noise; nothing at a square's edges,
// where either level is right.
std::optional<double> cleanSample(int channel, int index)
{
    if (channel == 1)
        return 3 * kCountsPerDivision * std::sin(2.0 * std::numbers::pi * index / 800.0);
    if (index % 200 == 0)
        return std::nullopt;
    return (index % 400 < 200 ? 2 : -2) * kCountsPerDivision;
}

// The value of `name` in a "*lrn?" reply ("...;:CHANnel1:SCALe 1.000E+00;..."),
// or NaN.
double settingValue(const QByteArray& settings, const QByteArray& name)
{
    for (const QByteArray& setting : settings.trimmed().split(';')) {
        if (setting.startsWith(name + ' ')) {
            bool ok = false;
            const double value = setting.mid(name.size() + 1).toDouble(&ok);
            return ok ? value : std::nan("");
        }
    }
    return std::nan("");
}

} // namespace

class TestSim : public QObject {
    Q_OBJECT

private slots:
    void noisyBlocks();
    void noiseOfZeroIsTheIdeal();
    void waveformOnTheLine_data();
    void waveformOnTheLine();
    void identification();
    void settingsString();
    void statedFigures_data();
    void statedFigures();
    void silence_data();
    void silence();
    void commandLines_data();
    void commandLines();
    void answersOverTheLine();
    void survivesCloseAndReopen();
    void replyGap();
    void pacedOutput_data();
    void pacedOutput();
    void lineOnADevice_data();
    void lineOnADevice();
    void locksOfTheLine_data();
    void locksOfTheLine();
    void endsWhenTheLineHangsUp_data();
    void endsWhenTheLineHangsUp();
    void logsEachCommand();
    void badArguments_data();
    void badArguments();
    void version();
    void answersNeedAStandardOutput_data();
    void answersNeedAStandardOutput();
    void stopsOnSignal_data();
    void stopsOnSignal();
    void voltsOfACapture();
    void pacingSchedule_data();
    void pacingSchedule();
    void pollTimeout_data();
    void pollTimeout();
};

void TestSim::waveformOnTheLine_data()
{
    QTest::addColumn<int>("channel");
    QTest::newRow("channel 1, sine") << 1;
    QTest::newRow("channel 2, square") << 2;
}

void TestSim::waveformOnTheLine()
{
    QFETCH(int, channel);
    SimLine line;
    QVERIFY(line.driver.OpenPort());
    const QByteArray command = channel == 1 ? ":acq1:mem" : ":acq2:mem";
    const QByteArray bytes = line.ask(command + '\n', replyBytes(command).size());
    const Block block = decodeBlock(bytes);
    QVERIFY2(block.error.isEmpty(), qPrintable(block.error));
    QCOMPARE(bytes.left(6), QByteArray("#48008"));
    QCOMPARE(block.interval, kInterval);
    QCOMPARE(block.channel, channel);
    QCOMPARE(block.reserved, QByteArray(3, '\0'));
    QCOMPARE(int(block.samples.size()), 4000);
    for (int i = 0; i < 4000; ++i) {
        // Rounded to a count, then the noise.
        const std::optional<double> clean = cleanSample(channel, i);
        if (clean && std::abs(block.samples[i] - *clean) > 0.5 + kNoiseCounts)
            QFAIL(qPrintable(QStringLiteral("sample %1 is %2, not within the noise of %3").arg(i).arg(block.samples[i]).arg(*clean)));
        // On the screen, its edges included.
        if (std::abs(block.samples[i]) > kScreenCounts)
            QFAIL(qPrintable(QStringLiteral("sample %1 is %2, off the screen").arg(i).arg(block.samples[i])));
    }
}

void TestSim::identification()
{
    const QList<QByteArray> fields = replyBytes("*idn?").trimmed().split(',');
    QCOMPARE(fields.size(), 4);
    QCOMPARE(fields[1], QByteArray("GDS-1062"));
    QCOMPARE(replyBytes("*IDN?"), replyBytes("*idn?"));
}

void TestSim::settingsString()
{
    const QByteArray reply = replyBytes("*lrn?");
    QVERIFY(reply.endsWith('\n'));
    const QList<QByteArray> settings = reply.chopped(1).split(';');
    QVERIFY(settings.size() >= 25 && settings.size() <= 35);
    for (const QByteArray& setting : settings) {
        QVERIFY2(setting.startsWith(':') && setting.count(' ') == 1, setting.constData());
        QVERIFY(!setting.endsWith(' '));
    }
}

void TestSim::statedFigures_data()
{
    // What the settings and the measurement replies say, from the waveforms'
    // definition.
    QTest::addColumn<QByteArray>("command");
    QTest::addColumn<QByteArray>("setting");  // in the settings; empty: the whole reply
    QTest::addColumn<double>("value");
    QTest::newRow("channel 1's volts per division") << QByteArray("*lrn?") << QByteArray(":CHANnel1:SCALe") << voltsPerDivision(1);
    QTest::newRow("channel 2's volts per division") << QByteArray("*lrn?") << QByteArray(":CHANnel2:SCALe") << voltsPerDivision(2);
    QTest::newRow("a block across the 10 divisions")
        << QByteArray("*lrn?") << QByteArray(":TIMebase:SCALe") << 4000 * double(kInterval) / 10;
    QTest::newRow("the sine's height") << QByteArray(":meas:sour 1;:meas:vamp?") << QByteArray() << 2 * 3 * voltsPerDivision(1);
    QTest::newRow("the sine's positive half") << QByteArray(":meas:sour 1;:meas:pwid?") << QByteArray() << 400 * double(kInterval);
}

void TestSim::statedFigures()
{
    QFETCH(QByteArray, command);
    QFETCH(QByteArray, setting);
    QFETCH(double, value);
    const QByteArray reply = replyBytes(command);
    const double stated = setting.isEmpty() ? reply.trimmed().toDouble() : settingValue(reply, setting);
    QVERIFY2(std::abs(stated - value) <= 1e-6 * value, qPrintable(QStringLiteral("%1, not %2").arg(stated).arg(value)));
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
    QVERIFY(!sim::replyTo(command.toStdString()));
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
        for (const std::string& command : splitter.feed(feed.toStdString()))
            got << Q(command);
    QCOMPARE(got, commands);
}

void TestSim::answersOverTheLine()
{
    SimLine line;
    QVERIFY(!line.sim.device().isEmpty());
    QVERIFY(line.driver.OpenPort());
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask("*idn?\r\n", idn.size()), idn);
    // Made by another process: the same bytes every time.
    QCOMPARE(line.ask(":acq2:mem\n", replyBytes(":acq2:mem").size()), Q(sim::waveformBlock(2)));
    // Silence for a setting: the next answer is all that comes.
    QCOMPARE(line.ask(":ref1:loc 0\n*idn?\n", idn.size()), idn);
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
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask("*idn?\n", idn.size()), idn);
    QCOMPARE(line.sim.process().state(), QProcess::Running);
}

void TestSim::replyGap()
{
    SimLine line({"--reply-gap", "400"});
    QVERIFY(line.driver.OpenPort());
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask("*idn?\n", idn.size()), idn);
    // Whenever the test got to read them, the bytes past the first half
    // cannot have come before the pause was over.
    for (const Arrival& arrival : line.arrivals) {
        if (arrival.count > idn.size() / 2)
            QVERIFY2(arrival.ns >= 400'000'000, qPrintable(QStringLiteral("%1 bytes after %2 ms").arg(arrival.count).arg(arrival.ns / 1e6)));
    }
}

void TestSim::pacedOutput_data()
{
    QTest::addColumn<long>("baud");
    QTest::addColumn<speed_t>("speed");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("settings at 9600") << 9600L << speed_t(B9600) << QByteArray("*lrn?");
    QTest::newRow("a waveform at 115200") << 115200L << speed_t(B115200) << QByteArray(":acq1:mem");
}

void TestSim::pacedOutput()
{
    QFETCH(long, baud);
    QFETCH(speed_t, speed);
    QFETCH(QByteArray, command);
    SimLine line({"--baud", QString::number(baud)});
    // Its own line runs at the speed it paces at.
    QCOMPARE(lineSpeed(line.sim.device()), speed);
    QVERIFY(line.driver.OpenPort());
    const QByteArray reply = replyBytes(command);
    QCOMPARE(line.ask(command + '\n', reply.size(), int(wireTimeNs(reply.size(), baud) / 1'000'000) + 10000), reply);
    const QString early = soonerThanTheLine(line.arrivals, baud);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestSim::lineOnADevice_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<long>("baud");
    QTest::newRow("300 unless told, like the window") << QStringList() << 300L;
    QTest::newRow("9600") << QStringList{"--baud", "9600"} << 9600L;
    QTest::newRow("14400, a rate with no B constant") << QStringList{"--baud", "14400"} << 14400L;
}

void TestSim::lineOnADevice()
{
    QFETCH(QStringList, arguments);
    QFETCH(long, baud);
    DeviceLine line;
    QVERIFY(line.pty.isValid());
    QVERIFY(cookLine(line.pty.devicePath()));
    const PtyLine cooked = line.pty.lineSettings();
    QVERIFY((cooked.lflag & ICANON) && !(cooked.cflag & CLOCAL) && cooked.speed == 38400);

    line.sim.emplace(QStringList{line.pty.devicePath()} + arguments);
    QCOMPARE(line.sim->device(), line.pty.devicePath());
    const PtyLine kept = line.pty.lineSettings();
    QCOMPARE(kept.iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    QCOMPARE(kept.oflag & OPOST, 0u);
    QCOMPARE(kept.lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    QCOMPARE(kept.cflag & (CLOCAL | CREAD | CRTSCTS | CSTOPB | PARENB | CSIZE), tcflag_t(CLOCAL | CREAD | CS8));
    QCOMPARE(kept.speed, std::uint32_t(baud));

    // And it answers on that line, paced at its speed.
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask("*idn?\n", idn.size(), int(wireTimeNs(idn.size(), baud) / 1'000'000) + 10000), idn);
    const QString early = soonerThanTheLine(line.arrivals, baud);
    QVERIFY2(early.isEmpty(), qPrintable(early));
}

void TestSim::locksOfTheLine_data()
{
    // The lock another program left on the line, or none.
    QTest::addColumn<QString>("lock");
    QTest::addColumn<int>("status");
    // What it says; %line and %holder stand for the line and the lock's
    // process.
    QTest::addColumn<QString>("said");
    QTest::newRow("no lock") << "" << 0 << "";
    QTest::newRow("a lock its program left when it ended") << "ended" << 0 << "";
    QTest::newRow("a running program's classic lock")
        << "running" << 1 << "velmorit-sim: %line: in use by another program (a-serial-terminal-program, process %holder)\n";
    QTest::newRow("a running program's QLockFile lock")
        << "running, QLockFile" << 1
        << "velmorit-sim: %line: in use by another program (velmorit-capture-at-the-bench, process %holder)\n";
}

void TestSim::locksOfTheLine()
{
    QFETCH(QString, lock);
    QFETCH(int, status);
    QFETCH(QString, said);
    if (LineLockFixture::folder().isEmpty())
        QSKIP("no lock folder can be written here");
    DeviceLine line;
    QVERIFY(line.pty.isValid());
    std::optional<LineLockFixture> left;
    if (!lock.isEmpty()) {
        left.emplace(line.pty.devicePath(),
                     lock.endsWith("QLockFile") ? LineLockFixture::Form::QLockFile : LineLockFixture::Form::Uucp,
                     lock == "ended" ? LineLockFixture::Holder::Ended : LineLockFixture::Holder::Running);
        QVERIFY2(left->error().isEmpty(), qPrintable(left->error()));
    }
    line.sim.emplace(QStringList{line.pty.devicePath()});
    QProcess& sim = line.sim->process();
    if (status != 0) {
        // It ended before it could name a line.
        QVERIFY(sim.state() == QProcess::NotRunning || sim.waitForFinished(10000));
        QCOMPARE(sim.exitCode(), status);
        QCOMPARE(QString::fromLocal8Bit(sim.readAllStandardError()),
                 QString(said).replace("%line", line.pty.devicePath()).replace("%holder", QString::number(left->pid())));
        // The line is untouched: nothing answered on it, the lock as it was.
        QVERIFY(line.pty.write("*idn?\n"));
        QCOMPARE(line.pty.readAvailable(300), QByteArray());
        QCOMPARE(readFileBytes(left->path()), left->text());
        return;
    }
    QCOMPARE(line.sim->device(), line.pty.devicePath());
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask("*idn?\n", idn.size(), 10000), idn);
    // The line it answers on is held: the other tools are told by whom.
    const LineLockState held = judgeLineLocks(line.pty.devicePath());
    QCOMPARE(int(held.kind), int(LineLockState::Kind::Held));
    QCOMPARE(held.holder.pid, sim.processId());
    QCOMPARE(held.holder.name, QStringLiteral("velmorit-sim"));
    QProcess capture;
    capture.start(QStringLiteral(VELMORIT_CAPTURE_BINARY), {"-q", "-p", line.pty.devicePath(), "*idn?"});
    QVERIFY(capture.waitForFinished(30000));
    QCOMPARE(capture.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(capture.readAllStandardError()),
             QStringLiteral("velmorit-capture: %1: in use by another program (velmorit-sim, process %2)\n")
                 .arg(line.pty.devicePath())
                 .arg(sim.processId()));
    // And released when it ends.
    sim.terminate();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(int(judgeLineLocks(line.pty.devicePath()).kind), int(LineLockState::Kind::Free));
}

void TestSim::endsWhenTheLineHangsUp_data()
{
    // What the simulator is doing when the other end goes: waiting for a
    // command, or pacing a reply out (its writes then fail too).
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("idle") << QByteArray();
    QTest::newRow("mid-reply") << QByteArray(":acq1:mem\n");
}

void TestSim::endsWhenTheLineHangsUp()
{
    QFETCH(QByteArray, command);
    DeviceLine line;
    QVERIFY(line.pty.isValid());
    line.sim.emplace(QStringList{line.pty.devicePath()});
    QCOMPARE(line.sim->device(), line.pty.devicePath());
    if (!command.isEmpty()) {
        QVERIFY(line.pty.write(command));
        QVERIFY(!line.pty.readExactly(1, 5000).isEmpty());
    } else {
        // Answering, so the line is set up and polled.
        const QByteArray idn = replyBytes("*idn?");
        QCOMPARE(line.ask("*idn?\n", idn.size(), 10000), idn);
    }
    line.pty.closeMaster();
    // Never spinning on the dead line: it says so and ends.
    QProcess& sim = line.sim->process();
    QVERIFY(sim.waitForFinished(10000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    QCOMPARE(QString::fromLocal8Bit(sim.readAllStandardError()),
             QStringLiteral("velmorit-sim: %1: the line hung up\n").arg(line.pty.devicePath()));
}

void TestSim::logsEachCommand()
{
    SimLine line({"--log", "--baud", "9600"});
    QVERIFY(line.driver.OpenPort());
    const QByteArray idn = replyBytes("*idn?");
    QCOMPARE(line.ask(":ref1:loc 0\n*idn?\n", idn.size()), idn);

    QByteArray out;
    auto lines = [&] {
        out += line.sim.process().readAllStandardOutput();
        return out.count('\n');
    };
    QTRY_COMPARE(lines(), 3);
    const QList<QByteArray> texts = out.split('\n');
    const LogLine silent = parseLogLine(texts[0]);
    const LogLine answer = parseLogLine(texts[1]);
    const LogLine written = parseLogLine(texts[2]);
    QCOMPARE(silent.event + ' ' + QByteArray::number(silent.size) + ' ' + silent.command, "silent 0 :ref1:loc 0");
    QCOMPARE(answer.event + ' ' + QByteArray::number(answer.size) + ' ' + answer.command, "answer " + QByteArray::number(idn.size()) + " *idn?");
    QCOMPARE(written.event + ' ' + QByteArray::number(written.size) + ' ' + written.command, "written " + QByteArray::number(idn.size()) + " *idn?");
    // The reply is written no sooner than the line can carry it; the times
    // are printed to the millisecond.
    QVERIFY(silent.seconds >= 0 && answer.seconds >= silent.seconds);
    const double pacedSeconds = written.seconds - answer.seconds;
    QVERIFY2(pacedSeconds >= wireTimeNs(idn.size(), 9600) / 1e9 - 0.001, qPrintable(QString::number(pacedSeconds)));
}

void TestSim::noisyBlocks()
{
    // --noise 4: each block drawn anew around the ideal the README gives
    // (75·sin(2π·i/800) on channel 1), with a standard deviation of 4
    // counts, the rounding's 1/12 count² beside it; the same seed, the same
    // blocks.
    auto blocks = [](const QStringList& arguments) {
        SimLine line(arguments);
        QList<QByteArray> got;
        if (!line.driver.OpenPort())
            return got;
        for (int i = 0; i < 2; ++i)
            got << line.ask(":acq1:mem\n", 8015);
        return got;
    };
    const QList<QByteArray> first = blocks({"--noise", "4", "--seed", "7"});
    const QList<QByteArray> again = blocks({"--noise", "4", "--seed", "7"});
    const QList<QByteArray> other = blocks({"--noise", "4", "--seed", "8"});
    QCOMPARE(first.size(), 2);
    QCOMPARE(other.size(), 2);
    for (const QByteArray& block : first + other)
        QCOMPARE(block.size(), 8015);
    QCOMPARE(again, first);
    QVERIFY(first[0] != first[1]);
    QVERIFY(other[0] != first[0]);
    for (const QByteArray& block : first) {
        double sum = 0;
        double squares = 0;
        for (int i = 0; i < 4000; ++i) {
            const auto high = std::uint8_t(block[14 + 2 * i]);
            const auto low = std::uint8_t(block[15 + 2 * i]);
            const double residual = std::int16_t(high << 8 | low) - 75 * std::sin(2 * std::numbers::pi * i / 800);
            sum += residual;
            squares += residual * residual;
        }
        const double mean = sum / 4000;
        const double deviation = std::sqrt(squares / 4000 - mean * mean);
        QVERIFY2(std::abs(mean) < 0.3 && std::abs(deviation - std::sqrt(16 + 1 / 12.0)) < 0.2,
                 qPrintable(QStringLiteral("mean %1, deviation %2").arg(mean).arg(deviation)));
    }
}

void TestSim::noiseOfZeroIsTheIdeal()
{
    // --noise 0 asks for no noise at all: each sample the README's ideal
    // rounded to a count, not the fixed noise of a run without --noise.
    SimLine line({"--noise", "0"});
    QVERIFY(line.driver.OpenPort());
    for (int channel = 1; channel <= 2; ++channel) {
        const QByteArray block = line.ask(QByteArrayLiteral(":acq") + QByteArray::number(channel) + ":mem\n", 8015);
        QCOMPARE(block.size(), 8015);
        for (int i = 0; i < 4000; ++i) {
            const auto high = std::uint8_t(block[14 + 2 * i]);
            const auto low = std::uint8_t(block[15 + 2 * i]);
            const double phase = 2 * std::numbers::pi * i / 800;
            const double ideal = channel == 1 ? 75 * std::sin(phase) : (std::sin(2 * phase) >= 0 ? 50 : -50);
            if (std::int16_t(high << 8 | low) != std::round(ideal))
                QFAIL(qPrintable(QStringLiteral("channel %1, sample %2: %3, not %4")
                                     .arg(channel).arg(i).arg(std::int16_t(high << 8 | low)).arg(std::round(ideal))));
        }
    }
}

void TestSim::badArguments_data()
{
    // `said` is all of standard error, or its end after "...".
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");
    const QString usage = QStringLiteral("... (see --help)\n");
    QTest::newRow("unknown option") << QStringList{"--fast"} << 2 << usage;
    QTest::newRow("speed not a number") << QStringList{"--baud", "fast"} << 2 << usage;
    QTest::newRow("speed 0") << QStringList{"--baud", "0"} << 2 << usage;
    QTest::newRow("gap below 0") << QStringList{"--reply-gap", "-5"} << 2 << usage;
    QTest::newRow("replay of no file") << QStringList{"--replay", ""} << 2 << usage;
    QTest::newRow("noise below 0") << QStringList{"--noise", "-1"} << 2
                                   << "velmorit-sim: --noise takes a standard deviation in counts, 0 or more (see --help)\n";
    QTest::newRow("noise not a number") << QStringList{"--noise", "loud"} << 2 << usage;
    QTest::newRow("seed not a number") << QStringList{"--noise", "4", "--seed", "x"} << 2 << usage;
    QTest::newRow("seed without noise") << QStringList{"--seed", "7"} << 2
                                        << "velmorit-sim: --seed is for --noise (see --help)\n";
    QTest::newRow("noise of a replay") << QStringList{"--noise", "4", "--replay", "scope.csv"} << 2
                                       << "velmorit-sim: --noise is for the simulator's own blocks; --replay sends the "
                                          "recorded ones (see --help)\n";
    QTest::newRow("two devices") << QStringList{"/dev/null", "/dev/zero"} << 2
                                 << "velmorit-sim: one DEVICE at most (see --help)\n";
    QTest::newRow("no such device") << QStringList{"/nonexistent/ttyS9"} << 1
                                    << "velmorit-sim: /nonexistent/ttyS9: No such file or directory\n";
    // As velmorit-capture words them.
    QTest::newRow("a device that is no terminal") << QStringList{"/dev/null"} << 1
                                                  << "velmorit-sim: /dev/null: not a serial device\n";
    QTest::newRow("a file") << QStringList{"%work/notes.txt"} << 1 << "velmorit-sim: %work/notes.txt: not a serial device\n";
    QTest::newRow("a FIFO") << QStringList{"%work/fifo"} << 1 << "velmorit-sim: %work/fifo: not a serial device\n";
    QTest::newRow("a folder") << QStringList{"%work"} << 1 << "velmorit-sim: %work: not a serial device\n";
}

void TestSim::badArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    TestEnv env;
    QVERIFY(writeFileBytes(env.workDir() + "/notes.txt", "not a line\n"));
    QCOMPARE(::mkfifo(QFile::encodeName(env.workDir() + "/fifo").constData(), 0600), 0);
    arguments.replaceInStrings(QStringLiteral("%work"), env.workDir());
    said.replace(QStringLiteral("%work"), env.workDir());
    QProcess sim;
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), arguments);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), exitCode);
    // No path printed, so that nothing waiting for one takes the error for
    // a device; the reason goes to standard error.
    QCOMPARE(sim.readAllStandardOutput(), QByteArray());
    const QString error = QString::fromLocal8Bit(sim.readAllStandardError());
    QVERIFY2(error.startsWith("velmorit-sim: "), qPrintable(error));
    if (said.startsWith("..."))
        QVERIFY2(error.endsWith(said.mid(3)), qPrintable(error));
    else
        QCOMPARE(error, said);
}

void TestSim::version()
{
    QProcess sim;
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), {QStringLiteral("--version")});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(sim.readAllStandardOutput(), QByteArray("velmorit-sim " VELMORIT_VERSION "\n"));
}

void TestSim::answersNeedAStandardOutput_data()
{
    // --help and --version that could not be written are failures, and so
    // is the path of the line it makes (no option), which nothing else tells.
    QTest::addColumn<QString>("option");
    QTest::addColumn<bool>("closed");  // standard output closed (>&-); the full device otherwise
    QTest::addColumn<QByteArray>("said");
    const QByteArray full = QByteArray("velmorit-sim: cannot write standard output: ") + std::strerror(ENOSPC) + "\n";
    for (const char* option : {"--help", "--version"}) {
        QTest::addRow("%s to a full device", option) << option << false << full;
        QTest::addRow("%s, standard output closed", option) << option << true
                                                         << QByteArray("velmorit-sim: cannot write standard output: it is closed\n");
    }
    QTest::newRow("its line's path to a full device") << QString() << false << full;
    QTest::newRow("its line's path, standard output closed")
        << QString() << true << QByteArray("velmorit-sim: cannot write standard output: it is closed\n");
}

void TestSim::answersNeedAStandardOutput()
{
    QFETCH(QString, option);
    QFETCH(bool, closed);
    QFETCH(QByteArray, said);
    QProcess sim;
    if (closed)
        sim.setChildProcessModifier([] { ::close(STDOUT_FILENO); });
    else
        sim.setStandardOutputFile(QStringLiteral("/dev/full"));
    sim.start(QStringLiteral(VELMORIT_SIM_BINARY), option.isEmpty() ? QStringList() : QStringList{option});
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 1);
    QCOMPARE(sim.readAllStandardError(), said);
}

void TestSim::stopsOnSignal_data()
{
    // Waiting for a command, or pacing out a block at 300 bit/s (some 4.5
    // minutes of it).
    QTest::addColumn<int>("signal");
    QTest::addColumn<bool>("midReply");
    QTest::addColumn<bool>("hangUpIgnored");  // started with SIGHUP ignored (nohup), and sent one first
    for (const auto& [name, number] : {std::pair{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP}}) {
        QTest::addRow("%s, idle", name) << number << false << false;
        QTest::addRow("%s, mid-reply", name) << number << true << false;
    }
    QTest::newRow("SIGHUP ignored from the start, then SIGTERM") << SIGTERM << false << true;
}

void TestSim::stopsOnSignal()
{
    QFETCH(int, signal);
    QFETCH(bool, midReply);
    QFETCH(bool, hangUpIgnored);
    SimLine line(midReply ? QStringList{"--baud", "300"} : QStringList(),
                 hangUpIgnored ? std::function<void()>([] { ::signal(SIGHUP, SIG_IGN); }) : std::function<void()>());
    QVERIFY(!line.sim.device().isEmpty());
    if (midReply) {
        QVERIFY(line.driver.OpenPort());
        QVERIFY(line.driver.SendText(":acq1:mem\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!line.received.isEmpty(), 5000);
    }
    QProcess& sim = line.sim.process();
    if (hangUpIgnored) {
        // The terminal closes; the simulator answers on.
        ::kill(pid_t(sim.processId()), SIGHUP);
        QVERIFY(line.driver.OpenPort());
        const QByteArray identity = replyBytes("*idn?");
        QCOMPARE(line.ask("*idn?\n", identity.size()), identity);
        QCOMPARE(sim.state(), QProcess::Running);
    }
    ::kill(pid_t(sim.processId()), signal);
    QVERIFY(sim.waitForFinished(5000));
    QCOMPARE(sim.exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.exitCode(), 0);
    QCOMPARE(sim.readAllStandardError(), QByteArray());
}

void TestSim::voltsOfACapture()
{
    // The simulated scope captured as a user would, and measured in volts:
    // each channel's peak to peak is its samples' (those waveformOnTheLine
    // holds to the definition) at the scale "*lrn?" states, by the volts rule.
    TestEnv env;
    SimProcess sim;
    QVERIFY(!sim.device().isEmpty());
    QProcess capture;
    capture.start(QStringLiteral(VELMORIT_CAPTURE_BINARY),
                  {"-p", sim.device(), "--timeout", "1", "-o", "log.csv", "*lrn?", ":acq1:mem", ":acq2:mem"});
    QVERIFY(capture.waitForFinished(60000));
    QVERIFY2(capture.exitCode() == 0, capture.readAllStandardError().constData());
    QProcess plot;
    plot.start(QStringLiteral(VELMORIT_PLOT_BINARY), {"--volts", "--measure", "log.csv"});
    QVERIFY(plot.waitForFinished(30000));
    QVERIFY2(plot.exitCode() == 0, plot.readAllStandardError().constData());

    QList<QByteArray> rows = plot.readAllStandardOutput().split('\n');
    QCOMPARE(rows.takeLast(), QByteArray());
    const QList<QByteArray> header = rows.takeFirst().trimmed().split(',');
    const qsizetype channelColumn = header.indexOf("channel");
    const qsizetype peakToPeakColumn = header.indexOf("peak_to_peak");
    QVERIFY(channelColumn >= 0 && peakToPeakColumn >= 0);
    QCOMPARE(rows.size(), 2);
    for (const QByteArray& row : rows) {
        const QList<QByteArray> cells = row.trimmed().split(',');
        QCOMPARE(cells.size(), header.size());
        const int channel = cells[channelColumn].toInt();
        QVERIFY(channel == 1 || channel == 2);
        const std::vector<std::int16_t> samples = sim::channelSamples(channel);
        const auto [low, high] = std::minmax_element(samples.begin(), samples.end());
        const double scale = settingValue(replyBytes("*lrn?"), ":CHANnel" + QByteArray::number(channel) + ":SCALe");
        const double expected = *high / kCountsPerDivision * scale - *low / kCountsPerDivision * scale;
        // 6 V on channel 1, 8 V on channel 2, give or take the noise.
        const double height = (channel == 1 ? 6 : 4) * kCountsPerDivision;
        QVERIFY(std::abs(*high - *low - height) <= 2 * kNoiseCounts);
        bool ok = false;
        QCOMPARE(cells[peakToPeakColumn].toDouble(&ok), expected);
        QVERIFY(ok);
    }
}

void TestSim::pacingSchedule_data()
{
    QTest::addColumn<long>("baud");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("replies");
    QTest::addColumn<int>("lateUs");
    QTest::addColumn<int>("maxWrite");
    QTest::addColumn<int>("gapMs");
    QTest::newRow("9600, woken on time") << 9600L << 8015 << 1 << 0 << 0 << 0;
    QTest::newRow("9600, each wake-up 0.9 ms late") << 9600L << 8015 << 1 << 900 << 0 << 0;
    QTest::newRow("115200, each wake-up 5 ms late") << 115200L << 8015 << 1 << 5000 << 0 << 0;
    QTest::newRow("300, a byte at a time") << 300L << 47 << 1 << 900 << 0 << 0;
    QTest::newRow("three replies back to back") << 9600L << 700 << 3 << 900 << 0 << 0;
    QTest::newRow("the line takes 4 bytes a write") << 9600L << 8015 << 1 << 300 << 4 << 0;
    QTest::newRow("two bursts 400 ms apart") << 2400L << 47 << 1 << 900 << 0 << 400;
}

void TestSim::pacingSchedule()
{
    QFETCH(long, baud);
    QFETCH(int, size);
    QFETCH(int, replies);
    QFETCH(int, lateUs);
    QFETCH(int, maxWrite);
    QFETCH(int, gapMs);
    const auto late = std::chrono::microseconds(lateUs);
    const auto gapNs = qint64(gapMs) * 1'000'000;
    std::string reply;
    for (int i = 0; i < size; ++i)
        reply += char(i % 251);

    // A clock the test moves: each wake-up comes `late` after the time the
    // queue asked for, and writes what is due then.
    sim::ReplyQueue queue(baud, std::chrono::milliseconds(gapMs));
    const sim::Clock::time_point start = sim::Clock::time_point() + 1h;
    for (int i = 0; i < replies; ++i)
        queue.add("reply " + std::to_string(i), reply, start);
    const std::size_t total = std::size_t(size) * std::size_t(replies);
    // What a line could have carried by `at`: with a gap, a single reply
    // waits that long after its first half.
    auto carried = [&](sim::Clock::time_point at) {
        const qint64 ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at - start).count();
        qint64 bytes = ns * baud / 10'000'000'000LL;
        if (gapMs > 0 && bytes > size / 2)
            bytes = std::max<qint64>(size / 2, (ns - gapNs) * baud / 10'000'000'000LL);
        return std::size_t(std::min<qint64>(bytes, qint64(total)));
    };

    sim::Clock::time_point now = start;
    std::string out;
    QStringList finished;
    sim::Clock::time_point lastFinished{};
    for (int wakeUps = 0; !queue.isEmpty(); ++wakeUps) {
        QVERIFY(wakeUps < 100000);
        const std::string_view due = queue.due(now);
        if (due.empty()) {
            const std::optional<sim::Clock::time_point> next = queue.nextDue();
            // Nothing due yet means a wake-up later on, never a spin.
            QVERIFY(next && *next > now);
            now = *next + late;
            continue;
        }
        const std::size_t count = maxWrite > 0 ? std::min(due.size(), std::size_t(maxWrite)) : due.size();
        QVERIFY2(out.size() + count <= carried(now), qPrintable(QStringLiteral("%1 bytes out, sooner than the line").arg(out.size() + count)));
        out.append(due.substr(0, count));
        if (const std::optional<sim::FinishedReply> done = queue.written(count, now)) {
            QCOMPARE(done->size, std::size_t(size));
            finished << QString::fromStdString(done->command);
            lastFinished = now;
        }
        // Keeping up: all the line could have carried by now is out.
        if (maxWrite == 0)
            QVERIFY2(out.size() + 1 >= carried(now), qPrintable(QStringLiteral("only %1 bytes out").arg(out.size())));
    }
    std::string sent;
    for (int i = 0; i < replies; ++i)
        sent += reply;
    QVERIFY(out == sent);
    QCOMPARE(finished.size(), replies);
    QCOMPARE(finished.back(), QStringLiteral("reply %1").arg(replies - 1));

    // Scheduled from the start, not from each write: however late each
    // wake-up, the last byte is out within one lateness of its time.
    const qint64 tookNs = std::chrono::duration_cast<std::chrono::nanoseconds>(lastFinished - start).count();
    const qint64 wireNs = wireTimeNs(qsizetype(total), baud) + gapNs;
    QVERIFY2(tookNs >= wireNs - 1000 && tookNs <= wireNs + lateUs * 1000LL + 1000,
             qPrintable(QStringLiteral("%1 ms for %2 ms on the line").arg(tookNs / 1e6).arg(wireNs / 1e6)));
}

void TestSim::pollTimeout_data()
{
    QTest::addColumn<bool>("queued");
    QTest::addColumn<qint64>("dueInUs");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("nothing queued") << false << qint64(0) << 100;
    QTest::newRow("due now") << true << qint64(0) << 0;
    QTest::newRow("overdue") << true << qint64(-5000) << 0;
    QTest::newRow("in 0.2 ms") << true << qint64(200) << 1;
    QTest::newRow("in 3 ms") << true << qint64(3000) << 3;
    QTest::newRow("in 9.375 ms, a chunk at 9600") << true << qint64(9375) << 10;
    QTest::newRow("in 5 s") << true << qint64(5'000'000) << 100;
}

void TestSim::pollTimeout()
{
    QFETCH(bool, queued);
    QFETCH(qint64, dueInUs);
    QFETCH(int, timeoutMs);
    const sim::Clock::time_point now = sim::Clock::time_point() + 1h;
    const std::optional<sim::Clock::time_point> due =
        queued ? std::optional(now + std::chrono::microseconds(dueInUs)) : std::nullopt;
    QCOMPARE(sim::pollTimeoutMs(now, due), timeoutMs);
}

QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
