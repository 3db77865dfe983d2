/*
 * Tests the mapping from a 0-based port index to a COM name and to a device. The tests cover the
 * preferred order of discovered tty names and how a pin for an index's COM name is chosen over the
 * index-th present device. PortDeviceFor reads its pins from the settings that TestEnv writes, and
 * it calls the lister it is given only when it must scan. RecentDevices wraps a lister and reuses
 * its last answer until that answer is older than the given age.
 */
#include "PortNaming.h"
#include "TestEnv.h"

#include <QTest>

class TestPortNaming : public QObject {
    Q_OBJECT

private slots:
    void comPortName_data();
    void comPortName();
    void discoveryOrder();
    void resolve_data();
    void resolve();
    void settingsFileAndLister_data();
    void settingsFileAndLister();
    void recentDevicesAskOnce();
};

// The index is 0-based and the name is 1-based. Index 8 becomes COM9 and index 9 becomes COM10,
// which checks the step to two digits; 255, the largest uint8_t, becomes COM256.
void TestPortNaming::comPortName_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::newRow("first") << 0 << "COM1";
    QTest::newRow("ninth") << 8 << "COM9";
    QTest::newRow("tenth") << 9 << "COM10";
    QTest::newRow("last") << 255 << "COM256";
}

void TestPortNaming::comPortName()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(ComPortName(std::uint8_t(index)), name);
}

void TestPortNaming::discoveryOrder()
{
    // Every family of tty names and both one- and two-digit numbers are mixed here, so a plain
    // string sort would give a different order.
    const QStringList present = {"ttyS1", "ttyUSB10", "ttyACM10", "ttyS0", "ttyAMA0",
                                 "ttyACM2", "ttyUSB0", "ttyUSB2"};
    // ACM devices come first, then USB, AMA and S. Within a family the numbers sort by value, so
    // ttyACM2 comes before ttyACM10.
    const QStringList expected = {"ttyACM2", "ttyACM10", "ttyUSB0", "ttyUSB2", "ttyUSB10",
                                  "ttyAMA0", "ttyS0", "ttyS1"};
    QCOMPARE(OrderSerialDevices(present), expected);
}

using Pins = QMap<QString, QString>;

// A pin keyed by this index's COM name wins even when it is empty. Otherwise the present names are
// put in discovery order (ttyACM0 before ttyUSB0), the index picks one and "/dev/" is prefixed. An
// index past the end gives "".
void TestPortNaming::resolve_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<Pins>("pinned");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QString>("device");

    const QStringList two = {"ttyUSB0", "ttyACM0"};
    QTest::newRow("pinned wins over present") << 0 << Pins{{"COM1", "/dev/pts/7"}} << two << "/dev/pts/7";
    QTest::newRow("first present is a modem") << 0 << Pins{} << two << "/dev/ttyACM0";
    QTest::newRow("second present") << 1 << Pins{} << two << "/dev/ttyUSB0";
    QTest::newRow("pin of another index ignored") << 1 << Pins{{"COM1", "/dev/pts/7"}} << two << "/dev/ttyUSB0";
    // An empty pin still counts as a pin, so it hides both present devices instead of falling back
    // to them.
    QTest::newRow("pinned to nothing") << 0 << Pins{{"COM1", ""}} << two << "";
    QTest::newRow("beyond present") << 2 << Pins{} << two << "";
    QTest::newRow("nothing present") << 0 << Pins{} << QStringList{} << "";
    QTest::newRow("last index pinned") << 255 << Pins{{"COM256", "/dev/x"}} << two << "/dev/x";
    QTest::newRow("last index unpinned") << 255 << Pins{} << two << "";
    // The key is compared exactly, so "com1" does not match index 0's "COM1".
    QTest::newRow("pins are case-sensitive") << 0 << Pins{{"com1", "/dev/x"}} << QStringList{} << "";
    // A present entry that is already a path is returned as it is, with no second "/dev/".
    QTest::newRow("present as a path") << 0 << Pins{} << QStringList{"/dev/ttyUSB3"} << "/dev/ttyUSB3";
}

void TestPortNaming::resolve()
{
    QFETCH(int, index);
    QFETCH(Pins, pinned);
    QFETCH(QStringList, present);
    QFETCH(QString, device);
    QCOMPARE(ResolvePortDevice(std::uint8_t(index), pinned, present), device);
}

void TestPortNaming::settingsFileAndLister_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("device");
    QTest::newRow("pinned in the file") << 2 << "/dev/pts/42";
    QTest::newRow("unpinned counts the lister") << 0 << "/dev/ttyUSB0";
    QTest::newRow("unpinned beyond the lister") << 1 << "";
}

void TestPortNaming::settingsFileAndLister()
{
    QFETCH(int, index);
    QFETCH(QString, device);
    TestEnv env;
    // COM3 is index 2, so only the first row below hits this pin.
    env.pinPorts({{"COM3", "/dev/pts/42"}});
    int listed = 0;
    // The counter shows whether PortDeviceFor scanned at all.
    const SerialDeviceLister lister = [&listed] {
        ++listed;
        return QStringList{"ttyUSB0"};
    };
#ifdef Q_OS_WIN
    QSKIP("Windows names its ports itself");
#endif
    QCOMPARE(PortDeviceFor(std::uint8_t(index), lister), device);
    // A pinned port must not wait for a scan of the system's devices.
    QCOMPARE(listed > 0, device != "/dev/pts/42");
}

void TestPortNaming::recentDevicesAskOnce()
{
    int asked = 0;
    QStringList present{"ttyUSB0"};
    // The lambda returns the list as it stands when it is called, so growing present below shows
    // whether a cached answer was reused.
    const SerialDeviceLister recent = RecentDevices([&] {
        ++asked;
        return present;
    }, 200);
    QCOMPARE(recent(), QStringList{"ttyUSB0"});
    present << "ttyUSB1";
    // A second call inside the age limit returns the cached list without asking, so ttyUSB1 is not
    // seen yet and asked stays 1.
    QCOMPARE(recent(), QStringList{"ttyUSB0"});
    QCOMPARE(asked, 1);
    // A device plugged in is seen once the answer has aged.
    QTRY_COMPARE(recent(), (QStringList{"ttyUSB0", "ttyUSB1"}));
    QCOMPARE(asked, 2);
}

QTEST_GUILESS_MAIN(TestPortNaming)
#include "tst_portnaming.moc"
