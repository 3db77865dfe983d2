// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/files/PortPins.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QTest>

using Pins = QMap<QString, QString>;

// Checks how the port pins file is turned into pins and problem messages: parsing bytes under a
// given file name, and reading from disk when the file is missing or cannot be opened.
class TestPortPins : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void missingOrUnreadableFile();
};

// Each row gives the raw file bytes, the expected map from COM name to device path, and the
// problem messages in the order they are reported. Every message starts with the name passed to
// the parser and the 1-based line number.
void TestPortPins::parse_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<Pins>("pins");
    QTest::addColumn<QStringList>("problems");
    // An empty file gives neither pins nor problems.
    QTest::newRow("empty") << QByteArray() << Pins{} << QStringList{};
    // Lines starting with ";" or "#" and blank lines are skipped, CR LF endings are accepted, and
    // blanks around the name and value are trimmed. "COM2=" pins COM2 to an empty path.
    // Surrounding double quotes are removed and keep the inner space, so the value becomes "/dev/a
    // b".
    QTest::newRow("pins, comments, blanks, CR LF")
        << QByteArray("; mine\r\n[Ports]\r\n# scope\r\n\r\n COM1 = /dev/ttyUSB0 \r\nCOM2=\r\nCOM256=\"/dev/a b\"\r\n")
        << Pins{{"COM1", "/dev/ttyUSB0"}, {"COM2", ""}, {"COM256", "/dev/a b"}} << QStringList{};
    // The last line is still read when no line break follows it.
    QTest::newRow("no line break at the end") << QByteArray("[Ports]\nCOM3=/dev/x") << Pins{{"COM3", "/dev/x"}}
                                              << QStringList{};
    QTest::newRow("a line without =")
        << QByteArray("[Ports]\nCOM2 /dev/ttyS0\nCOM1=/dev/x\n") << Pins{{"COM1", "/dev/x"}}
        << QStringList{"p.ini, line 2: \"COM2 /dev/ttyS0\" has no \"=\", ignored"};
    // The name must be exactly "COM" followed by 1 to 256 with no leading zero, in capitals. The
    // message quotes only the name, not the whole line.
    QTest::newRow("names that are not ports")
        << QByteArray("[Ports]\ncom1=/dev/a\nCOM01=/dev/b\nCOM257=/dev/c\nCOM0=/dev/d\n") << Pins{}
        << QStringList{"p.ini, line 2: \"com1\" is not a port name (COM1 to COM256), ignored",
                       "p.ini, line 3: \"COM01\" is not a port name (COM1 to COM256), ignored",
                       "p.ini, line 4: \"COM257\" is not a port name (COM1 to COM256), ignored",
                       "p.ini, line 5: \"COM0\" is not a port name (COM1 to COM256), ignored"};
    // Lines in other sections are passed over without a message, even after [Ports]. COM2 under
    // [More] is not pinned.
    QTest::newRow("other sections are left alone")
        << QByteArray("[Notes]\nanything at all\n[Ports]\nCOM1=/dev/x\n[More]\nCOM2=/dev/y\n") << Pins{{"COM1", "/dev/x"}}
        << QStringList{};
    // Unlike lines in other sections, a line before any header is reported.
    QTest::newRow("before any section") << QByteArray("COM1=/dev/x\n[Ports]\n") << Pins{}
                                        << QStringList{"p.ini, line 1: \"COM1=/dev/x\" is outside the [Ports] section, ignored"};
    QTest::newRow("broken section header")
        << QByteArray("[Ports\nCOM1=/dev/x\n[Ports]\nCOM2=/dev/y\n") << Pins{{"COM2", "/dev/y"}}
        << QStringList{"p.ini, line 1: \"[Ports\" is not a section header; what follows is ignored up to the next one",
                       "p.ini, line 2: \"COM1=/dev/x\" is outside the [Ports] section, ignored"};
    // The later value replaces the earlier one, and the message names the line it overrode.
    QTest::newRow("pinned twice: the later counts")
        << QByteArray("[Ports]\nCOM1=/dev/a\nCOM1=/dev/b\n") << Pins{{"COM1", "/dev/b"}}
        << QStringList{"p.ini, line 3: COM1 is pinned on line 2 too; this line counts"};
    // The zero is appended as a char because a plain string literal would end at it. The line is
    // dropped with the byte shown as \x00, and reading goes on, so COM2 is still pinned.
    QTest::newRow("zero byte") << QByteArray("[Ports]\nCOM1=/dev/") + '\0' + "x\nCOM2=/dev/y\n" << Pins{{"COM2", "/dev/y"}}
                               << QStringList{"p.ini, line 2: \"COM1=/dev/\\x00x\" holds a zero byte, ignored"};
    // An escape sequence would reach the terminal as it is.
    QTest::newRow("control bytes") << QByteArray("[Ports]\nCOM1=\x1b[2J/dev/x\x7f\n") << Pins{}
                                   << QStringList{"p.ini, line 2: \"COM1=\\x1b[2J/dev/x\\x7f\" holds a control byte, ignored"};
    // The zero-byte check comes before the section check. This line sits before any header, yet it
    // is reported for its zero byte, not as being outside [Ports].
    QTest::newRow("zero byte before any section")
        << QByteArray("CO") + '\0' + "M1\n[Ports]\n" << Pins{}
        << QStringList{"p.ini, line 1: \"CO\\x00M1\" holds a zero byte, ignored"};
    // A UTF-8 byte-order mark before the first header does not stop "[Ports]" from being
    // recognised.
    QTest::newRow("a byte-order mark first") << QByteArray("\xEF\xBB\xBF[Ports]\r\nCOM1=/dev/x\r\n")
                                             << Pins{{"COM1", "/dev/x"}} << QStringList{};

}

void TestPortPins::parse()
{
    QFETCH(QByteArray, file);
    QFETCH(Pins, pins);
    QFETCH(QStringList, problems);
    // "p.ini" serves only as the name quoted at the start of each problem message.
    const PortPins read = parsePortPins(file, "p.ini");
    QCOMPARE(read.pins, pins);
    // The problems are compared as a whole list, so both their order and their count matter.
    QCOMPARE(read.problems, problems);
}

void TestPortPins::missingOrUnreadableFile()
{
    // TestEnv moves the pins file into a folder of its own for this test.
    TestEnv env;
    // Windows keeps the file in the user's AppData, which XDG_CONFIG_HOME,
    // TestEnv's way to move it, does not move.
#ifndef Q_OS_WIN
    QCOMPARE(portPinsFilePath(), env.pinsFile());
#endif
    // A missing file is not a problem: it simply yields no pins.
    const PortPins missing = readPortPins(env.pinsFile());
    QVERIFY(missing.pins.isEmpty());
    QVERIFY(missing.problems.isEmpty());

    // A folder where the file should be cannot be read.
    QVERIFY(QDir().mkpath(env.pinsFile()));
    const PortPins folder = readPortPins(env.pinsFile());
    QVERIFY(folder.pins.isEmpty());
    QCOMPARE(folder.problems.size(), 1);
    // Only the prefix is checked. On failure the actual message is printed.
    QVERIFY2(folder.problems[0].startsWith(env.pinsFile() + ": cannot be read"), qPrintable(folder.problems[0]));
}

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestPortPins)
#include "tst_portpins.moc"
