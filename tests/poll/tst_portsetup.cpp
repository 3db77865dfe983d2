// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "comm/CommDrv.h"
#include "poll/files/PortPins.h"
#include "poll/files/SettingsStore.h"
#include "tests/support/FileAccess.h"
#include "tests/support/PollRig.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QFile>
#include <QSettings>
#include <QTest>

namespace {

// Repeats "_," count times, so unused(3) gives "_,_,_,". In every test here the port label holds
// 21 entries, for example "1,_,3," plus unused(18).
QByteArray unused(int count)
{
    QByteArray entries;
    for (int i = 0; i < count; ++i)
        entries += "_,";
    return entries;
}

// The log text expected right after a connection: kRigStampLine between two lines of 28 '='
// characters, each line ending in CR LF.
const QByteArray kHeader = QByteArray(28, '=') + "\r\n" + kRigStampLine + "\r\n" + QByteArray(28, '=') + "\r\n";

// The set action with ptys as COM1 and COM3 and nothing else on the machine.
struct Setup {
    // Gives the settings file and the pins file their own locations for this Setup.
    TestEnv env;
    Pty com1;
    Pty com3;
    // Collects the messages the port lookup reports about the pins file.
    QStringList warnings;
    // Counts how many times the rig has asked for a port lookup, which is once per call of the
    // second factory.
    int pinsRead = 0;
    // Both factories capture this, so a Setup must stay where it was built. Members are
    // initialised in declaration order, so env, the ptys, warnings and pinsRead all exist before
    // the rig is built.
    PollRig rig{[this] { return std::make_unique<SettingsStore>(env.settingsFile()); },
                [this] {
                    ++pinsRead;
                    return PortLookup::numbered(
                        env.pinsFile(), [this](const QString& message) { warnings << message; }, {});
                }};
    // These references come after rig in the struct, so they bind to members that are already
    // constructed.
    WindowSession& session = rig.session;
    TCommPortDriver& driver = rig.driver;
    FakePortField& edit = rig.portField;
    FakeErrors& errors = rig.errors;

    // Only COM1 and COM3 are pinned, so slot 2 in the port label shows "_".
    Setup() { env.pinPorts({{"COM1", com1.devicePath()}, {"COM3", com3.devicePath()}}); }

    // The user types into the field.
    void type(const QString& text)
    {
        // The text is set before the edit is signalled, so the session reads the new value, as it
        // would after the user types.
        edit.text = text;
        session.portFieldEdited();
    }

    QVariant stored(const QString& key = "ComPort/lastComPort") const
    {
        // Opens a fresh QSettings each time, so the value is read from what is on disk.
        return QSettings(env.settingsFile(), QSettings::IniFormat).value(key);
    }

    void store(const QByteArray& iniLine)
    {
        QFile file(env.settingsFile());
        QVERIFY(file.open(QIODevice::Append));
        // The leading line break keeps the new section header off the end of any last line already
        // in the file.
        file.write("\n[ComPort]\n" + iniLine + "\n");
    }

    // Which of the two lines the driver is connected to, by what arrives.
    int connectedTo()
    {
        com1.readAvailable(0);
        com3.readAvailable(0);
        if (!driver.SendText("?"))
            return 0;
        if (com1.readExactly(1, 500) == "?")
            return 1;
        if (com3.readExactly(1, 500) == "?")
            return 3;
        return -1;
    }
};

} // namespace

// Drives the set action against real ptys pinned as COM ports, with the settings file and the pins
// file kept in a TestEnv.
class TestPortSetup : public QObject {
    Q_OBJECT

private slots:
    void startupWithNothingStored();
    void noPortsAtAll();
    void portNumbers_data();
    void portNumbers();
    void setWhileConnectedReconnects();
    void pinsFileIsOnlyRead();
    void settingsFailures_data();
    void settingsFailures();
};

// With no stored port, the lowest available port, 1, is chosen. It is written to the field and to
// the settings along with ComPort/Default.
void TestPortSetup::startupWithNothingStored()
{
    Setup s;
    QVERIFY(s.session.setPort());
    QCOMPARE(s.edit.text, "1");
    QCOMPARE(s.rig.status.label3, "ports: 1,_,3," + unused(18));
    // The probe says one line feed to each line that opens, and nothing else.
    QCOMPARE(s.com1.readAvailable(), QByteArray("\n"));
    QCOMPARE(s.com3.readAvailable(), QByteArray("\n"));
    QCOMPARE(s.rig.status.label2, QByteArray("connected"));
    QCOMPARE(s.rig.log.text, kHeader);
    QCOMPARE(s.stored().toString(), "1");
    QCOMPARE(s.stored("ComPort/Default").toString(), "wemb");
    QCOMPARE(s.connectedTo(), 1);
    QCOMPARE(s.errors.messages, QStringList());
}

// The pins are emptied after Setup pinned the two ptys, so no port is found at all.
void TestPortSetup::noPortsAtAll()
{
    Setup s;
    s.env.pinPorts({});
    s.rig.log.appendLine("old");
    s.session.setPort();
    QCOMPARE(s.rig.status.label3, "ports: " + unused(21));
    QCOMPARE(s.rig.status.label2, QByteArray("failed to connect"));
    // The line logged before the action is gone even though the connection failed.
    QCOMPARE(s.rig.log.text, QByteArray());
    QVERIFY(!s.driver.IsOpen());
}

// A null typed value means nothing is typed. Otherwise the text is typed after a first set,
// checked, and a second set follows.
void TestPortSetup::portNumbers_data()
{
    QTest::addColumn<QByteArray>("storedLine");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("storedWhenTyped");
    QTest::addColumn<QString>("fieldAfterSet");
    QTest::addColumn<QString>("storedAfterSet");
    QTest::addColumn<int>("connectedTo");

    // Hex input is accepted as typed. The field keeps "$3" while the set action stores "3".
    QTest::newRow("hex typed, stored as typed") << QByteArray() << "$3" << "$3" << "$3" << "3" << 3;
    QTest::newRow("leading space accepted") << QByteArray() << " 3" << " 3" << " 3" << "3" << 3;
    // Input that is not accepted is replaced with "1" at once, both in the settings and in the
    // field. "3 " is rejected while " 3" is kept.
    QTest::newRow("trailing space replaced") << QByteArray() << "3 " << "1" << "1" << "1" << 1;
    QTest::newRow("300 replaced") << QByteArray() << "300" << "1" << "1" << "1" << 1;
    QTest::newRow("0 replaced") << QByteArray() << "0" << "1" << "1" << "1" << 1;
    // 12 is accepted although nothing is pinned there, so the connection fails and connectedTo()
    // finds nothing open, giving 0.
    QTest::newRow("no device at 12") << QByteArray() << "12" << "12" << "12" << "12" << 0;
    // Clearing the field stores an empty value, and the next set fills in 1.
    QTest::newRow("cleared field") << QByteArray() << "" << "" << "1" << "1" << 1;
    QTest::newRow("stored 3") << QByteArray("lastComPort=3") << QString() << QString() << "3" << "3" << 3;
    // An out-of-range or empty stored value is replaced in the same way a typed one is.
    QTest::newRow("stored 300") << QByteArray("lastComPort=300") << QString() << QString() << "1" << "1" << 1;
    QTest::newRow("stored empty") << QByteArray("lastComPort=") << QString() << QString() << "1" << "1" << 1;
}

void TestPortSetup::portNumbers()
{
    QFETCH(QByteArray, storedLine);
    QFETCH(QString, typed);
    QFETCH(QString, storedWhenTyped);
    QFETCH(QString, fieldAfterSet);
    QFETCH(QString, storedAfterSet);
    QFETCH(int, connectedTo);
    Setup s;
    if (!storedLine.isEmpty())
        s.store(storedLine);
    s.session.setPort();
    // QString() is null, while the cleared-field row's "" is not. That is how "type nothing" is
    // told apart from "type an empty field".
    if (!typed.isNull()) {
        s.type(typed);
        QCOMPARE(s.stored().toString(), storedWhenTyped);
        QCOMPARE(s.edit.text, storedWhenTyped);
        s.session.setPort();
    }
    QCOMPARE(s.edit.text, fieldAfterSet);
    QCOMPARE(s.stored().toString(), storedAfterSet);
    QCOMPARE(s.rig.status.label2, QByteArray(connectedTo ? "connected" : "failed to connect"));
    // The log holds exactly the header after a connection, and is empty after a failure.
    QCOMPARE(s.rig.log.text, connectedTo ? kHeader : QByteArray());
    QCOMPARE(s.connectedTo(), connectedTo);
    QCOMPARE(s.errors.messages, QStringList());
}

// A set action while connected closes the open line and probes again. It also resets the log and
// the capture's lrnRemainder before connecting to the new port.
void TestPortSetup::setWhileConnectedReconnects()
{
    Setup s;
    s.session.setPort();
    QCOMPARE(s.connectedTo(), 1);
    s.rig.exchange("*lrn?", "a;b\n");
    // The command reaches the line followed by a line feed.
    QCOMPARE(s.com1.readAvailable(), QByteArray("*lrn?\n"));
    QVERIFY(!s.rig.capture.lrnRemainder.isEmpty());

    s.type("3");
    s.session.setPort();
    // The open line is closed for the probe, which reaches it again.
    QCOMPARE(s.com1.readAvailable(), QByteArray("\n"));
    QCOMPARE(s.rig.log.text, kHeader);
    QCOMPARE(s.rig.capture.lrnRemainder, QByteArray());
    QCOMPARE(s.connectedTo(), 3);
}

void TestPortSetup::pinsFileIsOnlyRead()
{
    Setup s;
    const QByteArray pins = "; the bench's two lines\n"
                            "[Ports]\n"
                            "# the scope\n"
                            "COM1 = " + s.com3.devicePath().toLocal8Bit() + "\n"
                            "COM2 " + s.com1.devicePath().toLocal8Bit() + "\n"
                            "COM3=\n";
    QVERIFY(writeFileBytes(s.env.pinsFile(), pins));
    s.session.setPort();
    s.session.setPort();

    // Read once a set action; the bad line is said and the rest used.
    QCOMPARE(s.pinsRead, 2);
    const QString bad = s.env.pinsFile() + ", line 5: \"COM2 " + s.com1.devicePath() + "\" has no \"=\", ignored";
    QCOMPARE(s.warnings, (QStringList{bad, bad}));
    // COM3, pinned to an empty path, is not listed, and neither is COM2, which was never pinned.
    // Only slot 1 appears.
    QCOMPARE(s.rig.status.label3, "ports: 1," + unused(20));
    // connectedTo() names the pty that received the byte, and COM1 is pinned to com3's device.
    QCOMPARE(s.connectedTo(), 3);
    QCOMPARE(readFileBytes(s.env.pinsFile()), pins);
    QVERIFY(!readFileBytes(s.env.settingsFile()).contains("Ports"));
}

// Each row gives a line to store beforehand, whether to take away write access, and the one error
// message expected.
void TestPortSetup::settingsFailures_data()
{
    QTest::addColumn<QByteArray>("storedLine");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("message");
    // With no ComPort section and a folder that cannot be written, creating the key fails.
    QTest::newRow("unwritable folder, no section") << QByteArray() << true << "Failed to create key ComPort";
    QTest::newRow("unwritable file") << QByteArray("Default=wemb") << true << "Failed to set data for 'lastComPort'";
    // "@ByteArray(3)" is QSettings' notation for a byte array, so the stored value is not a string
    // even though the files can be written.
    QTest::newRow("not a string") << QByteArray("lastComPort=@ByteArray(3)") << false
                                  << "Invalid data type for 'lastComPort'";
}

void TestPortSetup::settingsFailures()
{
    QFETCH(QByteArray, storedLine);
    QFETCH(bool, readOnly);
    QFETCH(QString, message);
    Setup s;
    if (!storedLine.isEmpty())
        s.store(storedLine);
    s.rig.log.appendLine("kept");
    if (readOnly) {
        // The file becomes read-only for its owner, and the folder loses write access, so no file
        // can be created or replaced in it.
        QFile::setPermissions(s.env.settingsFile(), QFile::ReadOwner);
        QFile::setPermissions(s.env.configDir(), QFile::ReadOwner | QFile::ExeOwner);
    }
    {
        // Kept only around the action that is expected to fail.
        EnforceFilePermissions enforce;
        QVERIFY(!s.session.setPort());
    }
    // Write access to the folder is given back once the failing action is over.
    QFile::setPermissions(s.env.configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The failure ends the action where it happened: no probe, no connection.
    QCOMPARE(s.errors.messages, QStringList{message});
    // appendLine ends "kept" with CR LF. Unlike after a failed connection, the log is left as it
    // was.
    QCOMPARE(s.rig.log.text, QByteArray("kept\r\n"));
    // "Label3" is the label's text before any set action has written it.
    QCOMPARE(s.rig.status.label3, QByteArray("Label3"));
    QVERIFY(!s.driver.IsOpen());
    QCOMPARE(s.com1.readAvailable(), QByteArray());
}

QTEST_GUILESS_MAIN(TestPortSetup)
#include "tst_portsetup.moc"
