// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/files/ComPortDevices.h"
#include "poll/files/PortLookup.h"
#include "tests/support/TestEnv.h"

#include <QTemporaryDir>
#include <QTest>

class TestComPortDevices : public QObject {
    Q_OBJECT

private slots:
    void comPortName_data();
    void comPortName();
    void discoveryOrder();
    void resolve_data();
    void resolve();
    void pinnedResolver_data();
    void pinnedResolver();
    void whyNotOpened_data();
    void whyNotOpened();
};

void TestComPortDevices::comPortName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    // Indexes count from zero, so index n names COM(n+1), up to COM256 at the largest uint8 value.
    QTest::newRow("first") << 0 << "COM1";
    QTest::newRow("ninth") << 8 << "COM9";
    QTest::newRow("tenth") << 9 << "COM10";
    QTest::newRow("last") << 255 << "COM256";
}

void TestComPortDevices::comPortName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(::comPortName(std::uint8_t(index)), name);
}

void TestComPortDevices::discoveryOrder()
{
    // Devices are ordered by family: ttyACM, then ttyUSB, then ttyAMA, then ttyS. Within a family
    // they are ordered by the number taken as a number, so ttyACM2 comes before ttyACM10.
    const QStringList present = {"ttyS1", "ttyUSB10", "ttyACM10", "ttyS0", "ttyAMA0",
                                 "ttyACM2", "ttyUSB0", "ttyUSB2"};
    const QStringList expected = {"ttyACM2", "ttyACM10", "ttyUSB0", "ttyUSB2", "ttyUSB10",
                                  "ttyAMA0", "ttyS0", "ttyS1"};
    QCOMPARE(orderSerialDevices(present), expected);
}

using Pins = QMap<QString, QString>;

void TestComPortDevices::resolve_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Pins>("pinned");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("device");

    const QStringList two = {"ttyUSB0", "ttyACM0"};
    // A pin keyed by the COM name wins over any device present. An unpinned index takes the
    // present device at that position in discovery order, under /dev.
    QTest::newRow("pinned wins over present") << 0 << Pins{{"COM1", "/dev/pts/7"}} << two << "/dev/pts/7";
    QTest::newRow("first present is a modem") << 0 << Pins{} << two << "/dev/ttyACM0";
    QTest::newRow("second present") << 1 << Pins{} << two << "/dev/ttyUSB0";
    QTest::newRow("pin of another index ignored") << 1 << Pins{{"COM1", "/dev/pts/7"}} << two << "/dev/ttyUSB0";
    // A pin to the empty string means no device, even while devices are present.
    QTest::newRow("pinned to nothing") << 0 << Pins{{"COM1", ""}} << two << "";
    // Index 2 is past the two devices present, so it gets no device. The same holds for index 255
    // unless it is pinned.
    QTest::newRow("beyond present") << 2 << Pins{} << two << "";
    QTest::newRow("nothing present") << 0 << Pins{} << QStringList{} << "";
    QTest::newRow("last index pinned") << 255 << Pins{{"COM256", "/dev/x"}} << two << "/dev/x";
    QTest::newRow("last index unpinned") << 255 << Pins{} << two << "";
    // Pin keys match case-sensitively, so "com1" does not pin COM1.
    QTest::newRow("pins are case-sensitive") << 0 << Pins{{"com1", "/dev/x"}} << QStringList{} << "";
    // A present entry that is already a path is used as it stands, with no /dev prefix.
    QTest::newRow("present as a path") << 0 << Pins{} << QStringList{"/dev/ttyUSB3"} << "/dev/ttyUSB3";
}

void TestComPortDevices::resolve()
{
    QFETCH(int, index);
    QFETCH(Pins, pinned);
    QFETCH(QStringList, present);
    QFETCH(QString, device);
    QCOMPARE(resolvePortDevice(std::uint8_t(index), pinned, present), device);
}

void TestComPortDevices::pinnedResolver_data()
{
    QTest::addColumn<QList<int>>("indexes");
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<int>("listed");
    // A probe resolves index after index: the devices present are looked
    // at once, and not at all while only pinned ports are asked for.
    QTest::newRow("pinned only") << QList<int>{2, 2} << QStringList{"/dev/pts/42", "/dev/pts/42"} << 0;
    QTest::newRow("pinned to nothing") << QList<int>{1} << QStringList{""} << 0;
    // Index 0 is unpinned, so it lists the devices and gets /dev/ttyACM0. Index 2 is COM3, which
    // is pinned. Index 3 is COM4, unpinned and past both devices, so it gets empty text. The
    // repeated index 0 reuses the first listing, so the lister is counted once.
    QTest::newRow("unpinned count the present")
        << QList<int>{0, 2, 3, 0} << QStringList{"/dev/ttyACM0", "/dev/pts/42", "", "/dev/ttyACM0"} << 1;
}

void TestComPortDevices::pinnedResolver()
{
    QFETCH(QList<int>, indexes);
    QFETCH(QStringList, devices);
    QFETCH(int, listed);
#ifdef Q_OS_WIN
    QSKIP("Windows names its ports itself");
#endif
    int asked = 0;
    // COM2 is pinned to nothing and COM3 to a pty path. The lister counts each time it is asked.
    const PortResolver resolve = pinnedPortResolver({{"COM2", ""}, {"COM3", "/dev/pts/42"}}, [&asked] {
        ++asked;
        return QStringList{"ttyUSB0", "ttyACM0"};
    });
    QStringList got;
    for (const int index : indexes)
        got << resolve(std::uint8_t(index));
    QCOMPARE(got, devices);
    QCOMPARE(asked, listed);
}

void TestComPortDevices::whyNotOpened_data()
{
    using Reason = PortOpenFailure::Reason;
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("present");  // how many serial devices the machine has
    QTest::addColumn<int>("reason");
    QTest::addColumn<qint64>("holderPid");
    QTest::addColumn<QString>("holderName");
    QTest::addColumn<QString>("said");  // %pins: the pins file
    // Index 2 is COM3, which the pins file leaves unpinned. The message therefore counts the
    // devices present, using the singular noun for one.
    QTest::newRow("past every device, none present")
        << 2 << 0 << int(Reason::NoDevice) << qint64(0) << ""
        << "COM3: no such device (not pinned in %pins, and 0 serial devices are present)";
    QTest::newRow("past every device, one present")
        << 2 << 1 << int(Reason::NoDevice) << qint64(0) << ""
        << "COM3: no such device (not pinned in %pins, and 1 serial device is present)";
    QTest::newRow("past every device, two present")
        << 2 << 2 << int(Reason::NoDevice) << qint64(0) << ""
        << "COM3: no such device (not pinned in %pins, and 2 serial devices are present)";
    // Index 1 is COM2, which the pins file pins to nothing, so the message points at that pin
    // instead of at a count.
    QTest::newRow("pinned to none") << 1 << 2 << int(Reason::NoDevice) << qint64(0) << ""
                                    << "COM2: no such device (pinned to none in %pins)";
    // Index 0 resolves to the first present device, /dev/ttyUSB0, which each later message names
    // in brackets.
    QTest::newRow("the device is missing") << 0 << 2 << int(Reason::NotFound) << qint64(0) << ""
                                           << "COM1 (/dev/ttyUSB0): no such device";
    // The hint to join the serial ports' group is for a device of that
    // group; this one is not there to tell.
    QTest::newRow("permission denied") << 0 << 2 << int(Reason::Permission) << qint64(0) << ""
                                       << "COM1 (/dev/ttyUSB0): permission denied";
    // The holder is given by name and process number when both are known, and by number alone when
    // only that is known. When the pid is zero it is not mentioned.
    QTest::newRow("in use, the holder named")
        << 0 << 2 << int(Reason::InUse) << qint64(4321) << "a-serial-terminal-program"
        << "COM1 (/dev/ttyUSB0): in use by another program (a-serial-terminal-program, process 4321)";
    // Another user's process under a /proc mounted with hidepid: its
    // number is known, its name is not.
    QTest::newRow("in use, the holder's name unknown")
        << 0 << 2 << int(Reason::InUse) << qint64(4321) << ""
        << "COM1 (/dev/ttyUSB0): in use by another program (process 4321)";
    QTest::newRow("in use, no holder known") << 0 << 2 << int(Reason::InUse) << qint64(0) << ""
                                             << "COM1 (/dev/ttyUSB0): in use by another program";
    // Index 3 is COM4, pinned to /dev/null, which is not a serial device.
    QTest::newRow("not a serial device") << 3 << 2 << int(Reason::NotSerial) << qint64(0) << ""
                                         << "COM4 (/dev/null): not a serial device";
}

void TestComPortDevices::whyNotOpened()
{
    QFETCH(int, index);
    QFETCH(int, present);
    QFETCH(int, reason);
    QFETCH(qint64, holderPid);
    QFETCH(QString, holderName);
    QFETCH(QString, said);
#ifdef Q_OS_WIN
    QSKIP("Windows names its ports itself");
#endif
    QTemporaryDir config;
    const QString pins = config.filePath("ports.ini");
    // COM2 is pinned to nothing and COM4 to /dev/null. COM1 and COM3 are left to the devices
    // present.
    QVERIFY(writeFileBytes(pins, "[Ports]\nCOM2=\nCOM4=/dev/null\n"));
    // Only the first `present` of two device names are used, so that counts of 0, 1 and 2 can be
    // tried.
    const QStringList devices = QStringList{"ttyUSB0", "ttyUSB1"}.mid(0, present);
    const PortLookup lookup = PortLookup::numbered(pins, {}, [devices] { return devices; });
    PortOpenFailure failure;
    failure.reason = PortOpenFailure::Reason(reason);
    // The device is taken from the lookup itself, so the message names what resolution found.
    failure.device = lookup.device(std::uint8_t(index));
    failure.holderPid = holderPid;
    failure.holderName = holderName;
    // "%pins" in the expected text stands for the path of this temporary pins file.
    QCOMPARE(lookup.whyNotOpened(std::uint8_t(index), failure), QString(said).replace("%pins", pins));
}

QTEST_GUILESS_MAIN(TestComPortDevices)
#include "tst_comportdevices.moc"
