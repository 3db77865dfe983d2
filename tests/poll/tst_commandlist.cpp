// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "poll/files/CommandListFile.h"
#include "tests/support/FileAccess.h"
#include "tests/support/PollRig.h"
#include "tests/support/Pty.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// The built-in list as it is written to disk: all sixteen items, with empty ones as bare line
// breaks and every item, the last included, followed by CR LF.
const QByteArray kBuiltInFile = "*idn?\r\n*lrn?\r\n:acq1:mem\r\n:acq2:mem\r\n:system:error?\r\n"
                                ":SYSTem:VERSion?\r\n:MEAS:SOUR 1;:MEAS:VAMP?\r\n:MEAS:SOUR 1;:MEAS:PWID?\r\n"
                                "\r\n:ref1:display 1\r\n:ref1:loc 0\r\n:ref1:loc 50\r\n:ref1:loc -50\r\n"
                                "\r\n\r\n:autoset\r\n";

// The sending side over a pseudo-terminal, with the list as the window
// starts it: the built-in items and "*idn?" in the field.
struct Sender {
    TestEnv env;
    Pty pty;
    PollRig rig;
    // References into the rig, so tests reach the session, the list, the error sink and the
    // capture state by short names.
    WindowSession& session = rig.session;
    FakeCommandList& list = rig.commands;
    FakeErrors& errors = rig.errors;
    const CaptureState& capture = rig.capture;

    Sender()
    {
        // COM1 is pinned to the pseudo-terminal's device, so opening the driver's port opens the
        // pty that the test reads from.
        rig.driver.setPortResolver(pinnedPortResolver({{"COM1", pty.devicePath()}}, {}));
        rig.driver.setComPort(pnCOM1);
        for (const QByteArray& item : builtInCommands())
            list.appendItem(item);
        // The field text the window starts with. The failed-load tests check that it survives.
        list.editText = "*idn?";
    }
};

} // namespace

class TestCommandList : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void builtInFile();
    void firstRunWritesTheFile();
    void load_data();
    void load();
    void fileThatCannotBeMade();
    void fileThatCannotBeRead();
    void stepping();
    void sendResetsTheCountWithoutAPort();
    void showSelectedDropsTypedText();
};

void TestCommandList::parse_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("items");
    using Items = QList<QByteArray>;
    QTest::newRow("empty file") << QByteArray() << Items{};
    // CR LF, a lone LF and a lone CR each end one line. LF followed by CR counts as two breaks,
    // with an empty item between them.
    QTest::newRow("CR LF") << QByteArray("a\r\nb\r\n") << Items{"a", "b"};
    QTest::newRow("lone LF and lone CR") << QByteArray("a\nb\rc") << Items{"a", "b", "c"};
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << Items{"a", "", "b"};
    // A final break adds no empty item, and a last line without a break is still an item.
    QTest::newRow("last line without a break") << QByteArray("a\r\nb") << Items{"a", "b"};
    QTest::newRow("empty lines between") << QByteArray("a\r\n\r\n\nb\r\n") << Items{"a", "", "", "b"};
    QTest::newRow("only a break") << QByteArray("\r\n") << Items{""};
    QTest::newRow("blanks stay") << QByteArray(" a \t\r\n") << Items{" a \t"};
    // A zero byte ends the list at once. Text before it on its line is kept ("b"), and everything
    // after it is dropped. A zero at the very start gives no items.
    QTest::newRow("zero ends the list") << QByteArray("a\r\nb\0c\r\nd\r\n", 12) << Items{"a", "b"};
    QTest::newRow("zero after a break") << QByteArray("a\r\n\0b", 5) << Items{"a"};
    QTest::newRow("zero first") << QByteArray("\0a\r\nb\r\n", 7) << Items{};
    QTest::newRow("high bytes kept") << QByteArray("\xb5\xff\r\n") << Items{"\xb5\xff"};
}

void TestCommandList::parse()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, items);
    QCOMPARE(parseCommandList(bytes), items);
}

void TestCommandList::builtInFile()
{
    QCOMPARE(builtInCommands().size(), 16);
    // Formatting and parsing the built-ins must round-trip exactly against kBuiltInFile.
    QCOMPARE(formatCommandList(builtInCommands()), kBuiltInFile);
    QCOMPARE(parseCommandList(kBuiltInFile), builtInCommands());
}

void TestCommandList::firstRunWritesTheFile()
{
    Sender s;
    // With no file present, loading writes the built-in file and then loads it. The second item
    // ends up selected and its text fills the field.
    s.session.LoadCommandList();
    QCOMPARE(readFileBytes(kCommandListFileName), kBuiltInFile);
    QCOMPARE(s.list.items, builtInCommands());
    QCOMPARE(s.list.index, 1);
    QCOMPARE(s.list.editText, QByteArray("*lrn?"));
    QCOMPARE(s.errors.messages, QStringList());
}

void TestCommandList::load_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("field");
    using Items = QList<QByteArray>;
    // After a load the second item is selected and copied to the field, even when it is empty.
    // With fewer than two items nothing is selected and the field is emptied.
    QTest::newRow("mixed breaks") << QByteArray("a\r\nb\nc\rd") << Items{"a", "b", "c", "d"} << 1 << QByteArray("b");
    QTest::newRow("empty second item") << QByteArray("a\n\nc\n") << Items{"a", "", "c"} << 1 << QByteArray();
    QTest::newRow("one line") << QByteArray("only\r\n") << Items{"only"} << -1 << QByteArray();
    QTest::newRow("empty file") << QByteArray() << Items{} << -1 << QByteArray();
}

void TestCommandList::load()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<QByteArray>, items);
    QFETCH(int, index);
    QFETCH(QByteArray, field);
    Sender s;
    QVERIFY(writeFileBytes(kCommandListFileName, file));
    s.session.LoadCommandList();
    QCOMPARE(s.list.items, items);
    QCOMPARE(s.list.index, index);
    QCOMPARE(s.list.editText, field);
    // Loading an existing file leaves its bytes on disk unchanged.
    QCOMPARE(readFileBytes(kCommandListFileName), file);
    QCOMPARE(s.errors.messages, QStringList());
}

void TestCommandList::fileThatCannotBeMade()
{
    Sender s;
    // A folder of that name is not the file, and blocks making one.
    QVERIFY(QDir().mkdir(kCommandListFileName));
    // When the file cannot be created the error is reported, and the list keeps its built-ins.
    // Nothing is selected and the typed field is left alone.
    s.session.LoadCommandList();
    QCOMPARE(s.errors.messages, QStringList{"Cannot create file scopeCmdLst.txt"});
    QCOMPARE(s.list.items, builtInCommands());
    QCOMPARE(s.list.index, -1);
    QCOMPARE(s.list.editText, QByteArray("*idn?"));
}

void TestCommandList::fileThatCannotBeRead()
{
    Sender s;
    QVERIFY(writeFileBytes(kCommandListFileName, "a\r\nb\r\n"));
    // The file is write-only for its owner, so opening it for reading fails.
    // EnforceFilePermissions is held only around the load.
    QFile::setPermissions(kCommandListFileName, QFile::WriteOwner);
    {
        EnforceFilePermissions enforce;
        s.session.LoadCommandList();
    }
    QCOMPARE(s.errors.messages, QStringList{"Cannot open file scopeCmdLst.txt"});
    QCOMPARE(s.list.items, builtInCommands());
    QCOMPARE(s.list.editText, QByteArray("*idn?"));
}

void TestCommandList::stepping()
{
    Sender s;
    // Items "a", "" and "b". The empty middle item must still be sent, as a line of its own.
    QVERIFY(writeFileBytes(kCommandListFileName, "a\r\n\r\nb\r\n"));
    s.session.LoadCommandList();
    QVERIFY(s.rig.driver.OpenPort());
    // The first item starts selected and shown, as after a pick in the window.
    s.list.selectIndex(0);
    s.list.editText = "a";

    struct Step {
        QByteArray sent;
        int index;
        QByteArray field;
    };
    // Past the last item nothing is selected and an empty command goes out
    // next, before the list starts again.
    const QList<Step> steps = {{"a\n", 1, ""}, {"\n", 2, "b"}, {"b\n", -1, ""}, {"\n", 0, "a"}, {"a\n", 1, ""}};
    for (const Step& step : steps) {
        // Each step first feeds a reply, so the send can be seen to reset rxCount to zero.
        s.rig.chunk("an earlier reply");
        s.session.StepCommand();
        // Each command goes out with a single LF. lastCommand holds it without the LF.
        QCOMPARE(s.pty.readExactly(step.sent.size()), step.sent);
        QCOMPARE(s.capture.rxCount, 0);
        QCOMPARE(s.capture.lastCommand, step.sent.chopped(1));
        QCOMPARE(s.list.index, step.index);
        QCOMPARE(s.list.editText, step.field);
    }
    // Nothing beyond the five commands was written to the line.
    QCOMPARE(s.pty.readAvailable(), QByteArray());
}

void TestCommandList::sendResetsTheCountWithoutAPort()
{
    Sender s;
    s.rig.chunk("an earlier reply");
    s.list.editText = "typed";
    // The port is never opened here. Sending still records the command and resets the count, and
    // it reports no error.
    s.session.SendCurrentCommand();
    QCOMPARE(s.capture.rxCount, 0);
    QCOMPARE(s.capture.lastCommand, QByteArray("typed"));
    QCOMPARE(s.errors.messages, QStringList());
}

void TestCommandList::showSelectedDropsTypedText()
{
    Sender s;
    s.session.LoadCommandList();
    s.list.editText = "typed";
    // Showing the selection replaces typed text with the selected item, which is "*lrn?" after a
    // load. With no selection the field is emptied.
    s.session.ShowSelectedCommand();
    QCOMPARE(s.list.editText, QByteArray("*lrn?"));
    s.list.selectIndex(-1);
    s.list.editText = "typed";
    s.session.ShowSelectedCommand();
    QCOMPARE(s.list.editText, QByteArray());
}

QTEST_GUILESS_MAIN(TestCommandList)
#include "tst_commandlist.moc"
