// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/CommDrv.h"
#include "tests/support/AsOrdinaryUser.h"
#include "tests/support/FileAccess.h"
#include "tests/support/LineLockFixture.h"
#include "tests/support/OnlyCom1.h"
#include "tests/support/ProcessCpu.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

// A driver whose COM1 is a fresh pseudo-terminal, recording every chunk.
struct Line {
    Pty pty;
    TCommPortDriver driver;
    QByteArray received;
    QList<int> chunks;

    Line()
    {
        pinCom1(pty.devicePath());
        driver.setComPort(pnCOM1);
        driver.setComPortPollingDelay(10);
        driver.setOnReceiveData([this](TCommPortDriver* sender, const char* data, std::int32_t size) {
            QVERIFY(sender == &driver);
            QVERIFY(size >= 1);
            received.append(data, size);
            chunks << size;
        });
    }

    // COM1 leads to `device`, and no other index to anything.
    void pinCom1(const QString& device) { driver.setPortResolver(onlyCom1(device)); }
};

// The descriptors this process holds open on `path`.
QList<int> descriptorsOn(const QString& path)
{
    QList<int> found;
    const QDir folder(QStringLiteral("/proc/self/fd"));
    const QStringList names = folder.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (QFile::symLinkTarget(folder.filePath(name)) == path)
            found << name.toInt();
    }
    return found;
}

QByteArray Burst(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char(i * 7 + 1));
    return bytes;
}

} // namespace

class TestCommDrv : public QObject {
    Q_OBJECT

private slots:
    void enumerationsAreOneByte();
    void defaults();
    void openCloseAndExclusive();
    void comPortIgnoredWhileOpen();
    void openTwiceKeepsThePort();
    void indexWithoutDevice();
    void devicesPresent_data();
    void devicesPresent();
    void openFailures_data();
    void openFailures();
    void openErrorReasons_data();
    void openErrorReasons();
    void linkHoldsTheDevice_data();
    void linkHoldsTheDevice();
    void sendText_data();
    void sendText();
    void sendFailsWhenTheLineTakesNothing();
    void lineSettings_data();
    void lineSettings();
    void settingsReappliedWhileOpen();
    void settingsTheLineCannotKeepStillOpen_data();
    void settingsTheLineCannotKeepStillOpen();
    void chunksCappedByInBufSize_data();
    void chunksCappedByInBufSize();
    void pollingDelayChangedWhileOpen();
    void readOnArrival_data();
    void readOnArrival();
    void nothingDeliveredWhileClosed();
    void vanishedDevice_data();
    void vanishedDevice();
};

void TestCommDrv::enumerationsAreOneByte()
{
    static_assert(sizeof(TComPortNumber) == 1 && sizeof(TComPortBaudRate) == 1
                  && sizeof(TComPortDataBits) == 1 && sizeof(TComPortStopBits) == 1
                  && sizeof(TComPortParity) == 1 && sizeof(TComPortHwHandshaking) == 1
                  && sizeof(TComPortSwHandshaking) == 1);
    static_assert(br115200 == 12 && kComPortSpeedTable.size() == 13);
    static_assert(kComPortSpeedTable[br14400] == 14400 && kComPortSpeedTable[br56000] == 56000);
    static_assert(sb2BITS == 2 && ptSPACE == 4 && db8BITS == 3 && pnCOM8 == 7);
}

void TestCommDrv::defaults()
{
    const TCommPortDriver driver;
    QCOMPARE(driver.ComPort(), pnCOM2);
    QCOMPARE(driver.ComPortSpeed(), br9600);
    QCOMPARE(driver.ComPortDataBits(), db8BITS);
    QCOMPARE(driver.ComPortStopBits(), sb1BITS);
    QCOMPARE(driver.ComPortParity(), ptNONE);
    QCOMPARE(driver.ComPortHwHandshaking(), hhNONE);
    QCOMPARE(driver.ComPortSwHandshaking(), shNONE);
    QCOMPARE(driver.ComPortInBufSize(), 2048);
    QCOMPARE(driver.ComPortOutBufSize(), 2048);
    QCOMPARE(driver.ComPortPollingDelay(), 100);
    QVERIFY(!driver.OnReceiveData());
    QVERIFY(!driver.IsOpen());
}

void TestCommDrv::openCloseAndExclusive()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    QVERIFY(line.driver.IsOpen());

    TCommPortDriver second;
    second.setPortResolver(onlyCom1(line.pty.devicePath()));
    second.setComPort(pnCOM1);
    QVERIFY2(!second.OpenPort(), "a line held by one driver must not open twice");
    QVERIFY(!second.IsOpen());

    line.driver.ClosePort();
    QVERIFY(!line.driver.IsOpen());
    line.driver.ClosePort();
    QVERIFY(!line.driver.IsOpen());

    QVERIFY(second.OpenPort());
    second.ClosePort();
    QVERIFY(line.driver.OpenPort());
    QVERIFY(line.driver.SendText("again"));
    QCOMPARE(line.pty.readExactly(5), QByteArray("again"));
}

void TestCommDrv::comPortIgnoredWhileOpen()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    line.driver.setComPort(pnCOM4);
    QCOMPARE(line.driver.ComPort(), pnCOM1);
    line.driver.ClosePort();
    line.driver.setComPort(TComPortNumber(200));
    QCOMPARE(int(line.driver.ComPort()), 200);
}

void TestCommDrv::openTwiceKeepsThePort()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    Pty other;
    line.pinCom1(other.devicePath());
    QVERIFY(line.driver.OpenPort());
    QVERIFY(line.driver.SendText("x"));
    QCOMPARE(line.pty.readExactly(1), QByteArray("x"));
    QCOMPARE(other.readAvailable(), QByteArray());
}

void TestCommDrv::openFailures_data()
{
    using Reason = PortOpenFailure::Reason;
    using Form = LineLockFixture::Form;
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("reason");
    // For a lock file left beside the line: its form, and whether its
    // program still runs.
    QTest::addColumn<int>("lockForm");
    QTest::addColumn<bool>("holderRuns");
    QTest::newRow("the index leads nowhere") << "nowhere" << int(Reason::NoDevice) << -1 << false;
    QTest::newRow("the device is missing") << "missing" << int(Reason::NotFound) << -1 << false;
    QTest::newRow("another driver holds it") << "held" << int(Reason::InUse) << -1 << false;
    QTest::newRow("no right to open it") << "forbidden" << int(Reason::Permission) << -1 << false;
    QTest::newRow("a device that is no terminal") << "null" << int(Reason::NotSerial) << -1 << false;
    // No lock file, only the exclusive flag, and an ordinary user, whom the
    // flag stops: the lock this driver takes on the device behind the link
    // is its own, never the holder it names ("in use by another program").
    QTest::newRow("a link to a line another program holds exclusively")
        << "exclusive link" << int(Reason::InUse) << -1 << false;
    QTest::newRow("a running program's classic lock") << "locked" << int(Reason::InUse) << int(Form::Uucp) << true;
    QTest::newRow("a running program's QLockFile lock")
        << "locked" << int(Reason::InUse) << int(Form::QLockFile) << true;
    // Other programs lock the device itself, not the link it is pinned by.
    QTest::newRow("a running program's lock on the device a link leads to")
        << "link" << int(Reason::InUse) << int(Form::Uucp) << true;
    // The lock a crash of this program leaves on the device a link leads to.
    QTest::newRow("an ended program's QLockFile lock on the device a link leads to")
        << "link" << int(Reason::None) << int(Form::QLockFile) << false;
    QTest::newRow("an ended program's classic lock") << "locked" << int(Reason::None) << int(Form::Uucp) << false;
    QTest::newRow("an ended program's QLockFile lock")
        << "locked" << int(Reason::None) << int(Form::QLockFile) << false;
}

// Qt's error for a failed open, read for a user who may or may not open
// the device. On Windows the user's rights never stand in the way, and the
// exclusive open of a port another program holds fails with
// ERROR_ACCESS_DENIED, which Qt reports as PermissionError: the port is in
// use. Wine 8 never refuses a second open of a COM port, so this reading
// cannot be seen end to end there.
void TestCommDrv::openErrorReasons_data()
{
    using Reason = PortOpenFailure::Reason;
    QTest::addColumn<int>("error");
    QTest::addColumn<bool>("userMayOpen");
    QTest::addColumn<int>("reason");
    QTest::newRow("no such port") << int(QSerialPort::DeviceNotFoundError) << true << int(Reason::NotFound);
    QTest::newRow("held by another program") << int(QSerialPort::PermissionError) << true << int(Reason::InUse);
    QTest::newRow("not the user's to open") << int(QSerialPort::PermissionError) << false << int(Reason::Permission);
    QTest::newRow("anything else") << int(QSerialPort::OpenError) << true << int(Reason::Other);
    QTest::newRow("an unknown error") << int(QSerialPort::UnknownError) << false << int(Reason::Other);
}

void TestCommDrv::openErrorReasons()
{
    QFETCH(int, error);
    QFETCH(bool, userMayOpen);
    QFETCH(int, reason);
    QCOMPARE(int(reasonOfOpenError(QSerialPort::SerialPortError(error), userMayOpen)), reason);
}

void TestCommDrv::openFailures()
{
    using Reason = PortOpenFailure::Reason;
    QFETCH(QString, fault);
    QFETCH(int, reason);
    QFETCH(int, lockForm);
    QFETCH(bool, holderRuns);
    Line line;
    QString device = line.pty.devicePath();
    QTemporaryDir links;
    if (fault == "nowhere") {
        device.clear();
    } else if (fault == "missing") {
        device = "/dev/pts/no-such-line";
    } else if (fault == "held") {
        QVERIFY(line.driver.OpenPort());
    } else if (fault == "null") {
        device = "/dev/null";
    } else if (fault == "link" || fault == "exclusive link") {
        device = links.filePath("scope");
        QVERIFY(QFile::link(line.pty.devicePath(), device));
    }
    int exclusive = -1;
    if (fault == "exclusive link") {
        // The line and the link are the ordinary user's to open.
        QVERIFY(::chown(QFile::encodeName(line.pty.devicePath()), asOrdinaryUser::user(), gid_t(-1)) == 0);
        QVERIFY(::chmod(QFile::encodeName(links.path()), 0755) == 0);
        exclusive = ::open(QFile::encodeName(line.pty.devicePath()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        QVERIFY(exclusive >= 0);
        QCOMPARE(::ioctl(exclusive, TIOCEXCL), 0);
    }
    std::optional<LineLockFixture> lock;
    if (lockForm >= 0) {
        lock.emplace(line.pty.devicePath(), LineLockFixture::Form(lockForm),
                     holderRuns ? LineLockFixture::Holder::Running : LineLockFixture::Holder::Ended);
        if (!lock->error().isEmpty())
            QSKIP(qPrintable(lock->error()));
    }
    TCommPortDriver other;
    other.setPortResolver(onlyCom1(device));
    other.setComPort(pnCOM1);
    const QFile::Permissions rights = QFile::permissions(line.pty.devicePath());
    if (fault == "forbidden")
        QVERIFY(QFile::setPermissions(line.pty.devicePath(), {}));
    bool opened = false;
    PortOpenFailure failure;
    if (exclusive >= 0) {
        // Root passes the exclusive flag: the open is a child's that has
        // become an ordinary user.
        QString why;
        const QList<QByteArray> said = asOrdinaryUser::run(
                                           [&] {
                                               const bool done = other.OpenPort();
                                               const PortOpenFailure f = other.lastOpenFailure();
                                               return QByteArray::number(done) + '\n' + QByteArray::number(int(f.reason))
                                                   + '\n' + QByteArray::number(f.holderPid) + '\n'
                                                   + f.holderName.toUtf8() + '\n' + f.device.toUtf8();
                                           },
                                           why)
                                           .split('\n');
        // The flag stays with the line, not the descriptor.
        ::ioctl(exclusive, TIOCNXCL);
        ::close(exclusive);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(said.size(), 5);
        opened = said[0] == "1";
        failure.reason = PortOpenFailure::Reason(said[1].toInt());
        failure.holderPid = said[2].toLongLong();
        failure.holderName = QString::fromUtf8(said[3]);
        failure.device = QString::fromUtf8(said[4]);
    } else {
        EnforceFilePermissions enforce;
        opened = other.OpenPort();
        failure = other.lastOpenFailure();
    }
    QFile::setPermissions(line.pty.devicePath(), rights);
    QCOMPARE(int(failure.reason), reason);
    if (reason == int(Reason::None)) {
        // A lock whose program has ended holds nothing: the line is this
        // driver's, and its lock now names this process.
        QVERIFY(opened);
        QVERIFY(readFileBytes(lock->path()).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));
        return;
    }
    QVERIFY(!opened);
    QVERIFY(!other.IsOpen());
    QCOMPARE(failure.device, device);
    if (lock) {
        // Refused, named in full, and the other program's lock left alone.
        QCOMPARE(failure.holderPid, lock->pid());
        QCOMPARE(failure.holderName, lock->holderName());
        QCOMPARE(readFileBytes(lock->path()), lock->text());
        QCOMPARE(line.pty.readAvailable(0), QByteArray());
        return;
    }
    if (fault == "exclusive link") {
        // No lock names the holder; this process's own is not it.
        QCOMPARE(failure.holderPid, 0);
        QCOMPARE(failure.holderName, QString());
    }

    // An open that works leaves nothing to explain.
    line.driver.ClosePort();
    other.setPortResolver(onlyCom1(line.pty.devicePath()));
    QVERIFY(other.OpenPort());
    QCOMPARE(int(other.lastOpenFailure().reason), int(Reason::None));
}

void TestCommDrv::linkHoldsTheDevice_data()
{
    // What opens the device itself while this driver holds it through a
    // link: another driver, or a Qt program's own port.
    QTest::addColumn<bool>("qtPort");
    QTest::newRow("another driver") << false;
    QTest::newRow("a QSerialPort") << true;
}

void TestCommDrv::linkHoldsTheDevice()
{
    QFETCH(bool, qtPort);
    Pty pty;
    QTemporaryDir links;
    const QString link = links.filePath("scope");
    QVERIFY(QFile::link(pty.devicePath(), link));
    const QString folder = LineLockFixture::folder();
    if (folder.isEmpty())
        QSKIP("no lock folder can be written here");
    const QString deviceLock = folder + "/LCK.." + pty.devicePath().mid(5).replace('/', '_');

    TCommPortDriver viaLink;
    viaLink.setPortResolver(onlyCom1(link));
    viaLink.setComPort(pnCOM1);
    QVERIFY(viaLink.OpenPort());
    QVERIFY(readFileBytes(deviceLock).startsWith(QByteArray::number(QCoreApplication::applicationPid()) + '\n'));

    TCommPortDriver direct;
    direct.setPortResolver(onlyCom1(pty.devicePath()));
    direct.setComPort(pnCOM1);
    QSerialPort port(pty.devicePath());
    const auto openDirectly = [&] { return qtPort ? port.open(QIODevice::ReadWrite) : direct.OpenPort(); };
    QVERIFY(!openDirectly());
    if (!qtPort) {
        QCOMPARE(int(direct.lastOpenFailure().reason), int(PortOpenFailure::Reason::InUse));
        QCOMPARE(direct.lastOpenFailure().holderPid, QCoreApplication::applicationPid());
    }

    // Released with the line, and the device is free again.
    viaLink.ClosePort();
    QVERIFY(!QFileInfo::exists(deviceLock));
    QVERIFY(openDirectly());
}

void TestCommDrv::indexWithoutDevice()
{
    Line line;
    line.driver.setComPort(pnCOM2);
    QVERIFY(!line.driver.OpenPort());
    QVERIFY(!line.driver.IsOpen());
    line.driver.setComPort(TComPortNumber(255));
    QVERIFY(!line.driver.OpenPort());
}

void TestCommDrv::devicesPresent_data()
{
    // One entry of /sys/class/tty, described in a fixture folder: the
    // machine's own ports play no part. No /dev node is behind any of them,
    // so nothing that opens a device can tell.
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("driver");  // device/driver: hardware behind it
    QTest::addColumn<QString>("type"); // the UART's type; empty: no such file
    QTest::addColumn<bool>("listed");
    QTest::newRow("a USB adapter") << "ttyUSB7" << true << "" << true;
    QTest::newRow("an on-board port with a UART") << "ttyS57" << true << "4\n" << true;
    QTest::newRow("an on-board port without one") << "ttyS58" << true << "0\n" << false;
    QTest::newRow("an on-board port that does not say") << "ttyS59" << true << "" << true;
    QTest::newRow("a virtual console") << "tty7" << false << "" << false;
}

void TestCommDrv::devicesPresent()
{
    QFETCH(QString, name);
    QFETCH(bool, driver);
    QFETCH(QString, type);
    QFETCH(bool, listed);
    QTemporaryDir sysfs;
    const QString entry = sysfs.filePath("class/tty/" + name);
    QVERIFY(QDir().mkpath(driver ? entry + "/device/driver" : entry));
    if (!type.isEmpty())
        QVERIFY(writeFileBytes(entry + "/type", type.toLatin1()));
    QCOMPARE(serialDevicesIn(sysfs.path()), listed ? QStringList{name} : QStringList{});
}

void TestCommDrv::sendText_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("result");
    QTest::newRow("empty, open") << true << QByteArray() << true;
    QTest::newRow("empty, closed") << false << QByteArray() << false;
    QTest::newRow("line, open") << true << QByteArray("*idn?\n") << true;
    QTest::newRow("line, closed") << false << QByteArray("*idn?\n") << false;
    QTest::newRow("every byte value") << true << Burst(256) << true;
}

void TestCommDrv::sendText()
{
    QFETCH(bool, open);
    QFETCH(QByteArray, text);
    QFETCH(bool, result);
    Line line;
    if (open)
        QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.driver.SendText(text), result);
    // Sent means handed to the device: the other end reads it without the
    // sender's event loop running again.
    const QByteArray expected = result ? text : QByteArray();
    QCOMPARE(line.pty.readExactly(expected.size(), 1000), expected);
}

void TestCommDrv::sendFailsWhenTheLineTakesNothing()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    // Far more than the kernel buffers while nobody reads the other end.
    QVERIFY(!line.driver.SendBytes(Burst(1 << 20).constData(), 1 << 20));
    line.pty.readAvailable();
    QVERIFY(line.driver.SendText("ok"));
    QCOMPARE(line.pty.readExactly(2), QByteArray("ok"));
}

void TestCommDrv::lineSettings_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("hw");
    QTest::addColumn<int>("sw");

    for (int speed = br110; speed <= br115200; ++speed)
        QTest::addRow("%u bit/s", kComPortSpeedTable[speed]) << speed << int(sb1BITS) << 0 << 0;
    QTest::newRow("two stop bits") << int(br300) << int(sb2BITS) << 0 << 0;
    QTest::newRow("one and a half stop bits") << int(br300) << int(sb1HALFBITS) << 0 << 0;
    QTest::newRow("rts/cts") << int(br300) << int(sb1BITS) << 1 << 0;
    QTest::newRow("xon/xoff") << int(br300) << int(sb1BITS) << 0 << 1;
    QTest::newRow("both handshakes") << int(br300) << int(sb1BITS) << 1 << 1;
}

void TestCommDrv::lineSettings()
{
    QFETCH(int, speed);
    QFETCH(int, stopBits);
    QFETCH(int, hw);
    QFETCH(int, sw);
    Line line;
    line.driver.setComPortSpeed(TComPortBaudRate(speed));
    line.driver.setComPortStopBits(TComPortStopBits(stopBits));
    line.driver.setComPortHwHandshaking(TComPortHwHandshaking(hw));
    line.driver.setComPortSwHandshaking(TComPortSwHandshaking(sw));
    QVERIFY(line.driver.OpenPort());

    const PtyLine kept = line.pty.lineSettings();
    QCOMPARE(kept.speed, kComPortSpeedTable[speed]);
    // Linux has no 1.5 stop bits; the line then runs with one.
    QCOMPARE(bool(kept.cflag & CSTOPB), stopBits == sb2BITS);
    QCOMPARE(bool(kept.cflag & CRTSCTS), hw == hhRTSCTS);
    QCOMPARE(bool(kept.iflag & IXON), sw == shXONXOFF);
    QCOMPARE(bool(kept.iflag & IXOFF), sw == shXONXOFF);
    QVERIFY(!(kept.iflag & IXANY));
    QCOMPARE(kept.startChar, 0x11);
    QCOMPARE(kept.stopChar, 0x13);
    QCOMPARE(kept.cflag & CSIZE, tcflag_t(CS8));
    QVERIFY(!(kept.cflag & PARENB));
}

void TestCommDrv::settingsReappliedWhileOpen()
{
    Line line;
    line.driver.setComPortSpeed(br300);
    QVERIFY(line.driver.OpenPort());
    QCOMPARE(line.pty.lineSettings().speed, 300u);
    line.driver.setComPortSpeed(br56000);
    QCOMPARE(line.pty.lineSettings().speed, 56000u);
    line.driver.setComPortStopBits(sb2BITS);
    QVERIFY(line.pty.lineSettings().cflag & CSTOPB);
    line.driver.setComPortHwHandshaking(hhRTSCTS);
    QVERIFY(line.pty.lineSettings().cflag & CRTSCTS);
    line.driver.setComPortSwHandshaking(shXONXOFF);
    QVERIFY(line.pty.lineSettings().iflag & IXON);
    line.driver.setComPortHwHandshaking(hhNONE);
    QVERIFY(!(line.pty.lineSettings().cflag & CRTSCTS));
    QVERIFY2(line.pty.lineSettings().iflag & IXON, "dropping one handshake keeps the other");
}

void TestCommDrv::settingsTheLineCannotKeepStillOpen_data()
{
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("parity");
    QTest::newRow("5 bits") << int(db5BITS) << int(ptNONE);
    QTest::newRow("7 bits, even") << int(db7BITS) << int(ptEVEN);
    QTest::newRow("odd") << int(db8BITS) << int(ptODD);
    QTest::newRow("mark") << int(db8BITS) << int(ptMARK);
    QTest::newRow("space") << int(db8BITS) << int(ptSPACE);
}

void TestCommDrv::settingsTheLineCannotKeepStillOpen()
{
    // A pseudo-terminal is always 8 bits without parity; what matters is
    // that the port opens and carries data, before and after a change.
    QFETCH(int, dataBits);
    QFETCH(int, parity);
    Line line;
    line.driver.setComPortDataBits(TComPortDataBits(dataBits));
    line.driver.setComPortParity(TComPortParity(parity));
    QVERIFY(line.driver.OpenPort());
    QVERIFY(line.driver.SendText("a"));
    line.driver.setComPortDataBits(db6BITS);
    line.driver.setComPortParity(ptODD);
    QVERIFY(line.driver.SendText("b"));
    QCOMPARE(line.pty.readExactly(2), QByteArray("ab"));
    QVERIFY(line.pty.write("c"));
    QTRY_COMPARE(line.received, QByteArray("c"));
}

void TestCommDrv::chunksCappedByInBufSize_data()
{
    QTest::addColumn<int>("bufferSize");
    QTest::addColumn<bool>("whileOpen");
    QTest::addColumn<int>("burst");
    QTest::addColumn<bool>("onArrival");
    QTest::newRow("16 bytes, set before opening") << 16 << false << 100 << false;
    QTest::newRow("4 bytes, set while open") << 4 << true << 40 << false;
    QTest::newRow("16 bytes, read on arrival") << 16 << false << 100 << true;
}

void TestCommDrv::chunksCappedByInBufSize()
{
    QFETCH(int, bufferSize);
    QFETCH(bool, whileOpen);
    QFETCH(int, burst);
    QFETCH(bool, onArrival);
    Line line;
    line.driver.setReadOnArrival(onArrival);
    if (!whileOpen)
        line.driver.setComPortInBufSize(std::uint16_t(bufferSize));
    QVERIFY(line.driver.OpenPort());
    if (whileOpen)
        line.driver.setComPortInBufSize(std::uint16_t(bufferSize));
    QCOMPARE(line.driver.ComPortInBufSize(), bufferSize);

    const QByteArray bytes = Burst(burst);
    QVERIFY(line.pty.write(bytes));
    QTRY_COMPARE(line.received.size(), bytes.size());
    QCOMPARE(line.received, bytes);
    QVERIFY(line.chunks.size() >= (burst + bufferSize - 1) / bufferSize);
    for (int size : std::as_const(line.chunks))
        QVERIFY(size <= bufferSize);
}

void TestCommDrv::pollingDelayChangedWhileOpen()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    line.driver.setComPortPollingDelay(60000);
    QVERIFY(line.pty.write("late"));
    // No signal marks a poll that did not happen: give a 10 ms poll many
    // chances, then show the bytes were waiting for the slower one.
    QTest::qWait(300);
    QCOMPARE(line.received, QByteArray());
    line.driver.setComPortPollingDelay(10);
    QTRY_COMPARE(line.received, QByteArray("late"));
}

void TestCommDrv::readOnArrival_data()
{
    QTest::addColumn<QString>("how");
    // With the poll a minute away, only an arrival brings the bytes.
    QTest::newRow("with no poll") << "no poll";
    // Bytes the port read while polled bring no signal of their own.
    QTest::newRow("switched on while bytes wait") << "switched";
    // The handler closes the port inside the port's own signal.
    QTest::newRow("closed by its chunk handler") << "closed";
}

void TestCommDrv::readOnArrival()
{
    QFETCH(QString, how);
    Line line;
    line.driver.setComPortPollingDelay(60000);
    line.driver.setComPortInBufSize(16);
    line.driver.setReadOnArrival(how != "switched");
    QVERIFY(line.driver.readsOnArrival() == (how != "switched"));
    if (how == "closed") {
        line.driver.setOnReceiveData([&line](TCommPortDriver*, const char* data, std::int32_t size) {
            line.received.append(data, size);
            line.chunks << size;
            line.driver.ClosePort();
        });
    }
    QVERIFY(line.driver.OpenPort());
    const QByteArray bytes = Burst(100);
    QVERIFY(line.pty.write(bytes));
    if (how == "switched") {
        QTest::qWait(300);
        QCOMPARE(line.received, QByteArray());
        line.driver.setReadOnArrival(true);
    }
    if (how == "closed") {
        QTRY_VERIFY(!line.driver.IsOpen());
        // Nothing more once closed; the port's deletion waited for its signal.
        QTest::qWait(100);
        QCOMPARE(line.chunks, QList<int>{16});
        QCOMPARE(line.received, bytes.left(16));
        QVERIFY(line.driver.OpenPort());
        QVERIFY(line.driver.SendText("open again"));
        QCOMPARE(line.pty.readExactly(10), QByteArray("open again"));
        return;
    }
    QTRY_COMPARE(line.received, bytes);
}

void TestCommDrv::nothingDeliveredWhileClosed()
{
    Line line;
    QVERIFY(line.driver.OpenPort());
    line.driver.ClosePort();
    QVERIFY(line.pty.write("while closed"));
    QTest::qWait(200);
    QCOMPARE(line.chunks.size(), 0);
}

void TestCommDrv::vanishedDevice_data()
{
    QTest::addColumn<bool>("hangUp");
    QTest::addColumn<bool>("onArrival");
    // A hung-up line fails its reads, which Qt reports as ReadError.
    QTest::newRow("line hung up") << true << false;
    QTest::newRow("line hung up, read on arrival") << true << true;
    // Qt reports a removed device as ResourceError, as it does a descriptor
    // that reads fail on: the driver's own, replaced by a write-only one.
    QTest::newRow("device removed") << false << false;
}

void TestCommDrv::vanishedDevice()
{
    QFETCH(bool, hangUp);
    QFETCH(bool, onArrival);
    auto line = std::make_unique<Line>();
    line->driver.setReadOnArrival(onArrival);
    QSignalSpy wentAway(&line->driver, &TCommPortDriver::lineWentAway);
    const QList<int> before = descriptorsOn(line->pty.devicePath());
    QVERIFY(line->driver.OpenPort());
    QVERIFY(!line->driver.lineLost());
    if (hangUp) {
        line->pty.closeMaster();
    } else {
        QList<int> driverOwn = descriptorsOn(line->pty.devicePath());
        for (const int fd : before)
            driverOwn.removeOne(fd);
        QCOMPARE(driverOwn.size(), 1);
        const int writeOnly = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        QVERIFY(writeOnly >= 0);
        QCOMPARE(::dup2(writeOnly, driverOwn.front()), driverOwn.front());
        ::close(writeOnly);
    }
    QTRY_VERIFY(line->driver.lineLost());
    // Told at once, for a host that does not poll.
    QCOMPARE(wentAway.count(), 1);

    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(1000);
    const double cpu = processCpuSeconds() - cpuBefore;
    // A port spinning on the hang-up burns the whole second.
    QVERIFY2(cpu < 0.3 * double(wall.elapsed()) / 1000.0, qPrintable(QString::number(cpu)));
    QVERIFY(line->driver.IsOpen());
    QVERIFY(!line->driver.SendText("gone"));
    QCOMPARE(line->chunks.size(), 0);

    line->driver.ClosePort();
    Pty back;
    line->pinCom1(back.devicePath());
    QVERIFY(line->driver.OpenPort());
    QVERIFY(back.write("back"));
    QTRY_COMPARE(line->received, QByteArray("back"));
}

QTEST_GUILESS_MAIN(TestCommDrv)
#include "tst_commdrv.moc"
