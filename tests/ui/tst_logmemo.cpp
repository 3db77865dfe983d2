// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogText.h"
#include "ui/LogCodec.h"
#include "ui/LogMemo.h"

#include <QTest>

namespace {

// Every byte value from 1 to 255 in order, 255 bytes; the zero byte is left out here and is tried
// in the rows of appendsMatchTheRule instead.
QByteArray everyByte()
{
    QByteArray bytes;
    for (int b = 1; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

// One program step on the log: a line, or the start or end of a bulk append.
struct Step {
    // Begin and End steps carry an empty line, which the test loop never reads.
    enum Kind { Line, Begin, End } kind;
    QByteArray line;
};

} // namespace

class TestLogMemo : public QObject {
    Q_OBJECT

private slots:
    void codecRoundTrip_data();
    void codecRoundTrip();
    void typedCharactersOutsideEightBits();
    void appendsMatchTheRule_data();
    void appendsMatchTheRule();
    void userEditsAreSaved();
    void clear();
};

void TestLogMemo::codecRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("every byte value") << everyByte();
    QTest::newRow("line breaks of all kinds") << QByteArray("a\r\nb\rc\nd\n\re\r\r\n\n");
    QTest::newRow("no-break space and soft hyphen") << QByteArray("\xa0\xad\xa0");
}

void TestLogMemo::codecRoundTrip()
{
    QFETCH(QByteArray, bytes);
    // Both ways of showing line breaks, the default and QChar::LineSeparator, must give back
    // exactly the bytes that went in.
    QCOMPARE(logDisplayToBytes(logBytesToDisplay(bytes)), bytes);
    QCOMPARE(logDisplayToBytes(logBytesToDisplay(bytes, QChar::LineSeparator)), bytes);
    // Through a real document, which changes CR and U+00A0 if given them.
    LogMemo memo;
    memo.appendLine(bytes);
    // One appendLine on an empty memo stores the line followed by CR LF, so even a lone CR or a
    // no-break space inside it comes back unchanged.
    QCOMPARE(memo.logText(), bytes + "\r\n");
}

void TestLogMemo::typedCharactersOutsideEightBits()
{
    // A character that no byte stands for, the euro sign here, becomes '?', while U+2029 counts as
    // a line break and becomes CR LF.
    QCOMPARE(logDisplayToBytes(QString::fromUtf8("a\u20acb\u2029")), QByteArray("a?b\r\n"));
}

void TestLogMemo::appendsMatchTheRule_data()
{
    QTest::addColumn<QList<Step>>("steps");
    // Built with an explicit length, since a QByteArray made from a plain string literal would
    // stop at the zero byte.
    const QByteArray zeroFirst("\0x", 2);
    const QByteArray zeroInside("ab\0cd", 5);
    QTest::newRow("plain lines") << QList<Step>{{Step::Line, "a"}, {Step::Line, "b"}};
    QTest::newRow("empty lines") << QList<Step>{{Step::Line, ""}, {Step::Line, "a"}, {Step::Line, ""}};
    QTest::newRow("zero first") << QList<Step>{{Step::Line, zeroFirst}, {Step::Line, "a"}, {Step::Line, zeroFirst}};
    QTest::newRow("zero inside, then lines")
        << QList<Step>{{Step::Line, "a"}, {Step::Line, zeroInside}, {Step::Line, "b"}, {Step::Line, ""}};
    QTest::newRow("bulk after an open line")
        << QList<Step>{{Step::Line, zeroInside}, {Step::Begin, {}}, {Step::Line, " 0,1"}, {Step::Line, " 1,2"},
                       {Step::End, {}}, {Step::Line, ""}};
    QTest::newRow("bulk of lines")
        << QList<Step>{{Step::Line, "h"}, {Step::Begin, {}}, {Step::Line, " 0,-24"}, {Step::Line, "x\r\ny"},
                       {Step::Line, zeroInside}, {Step::Line, "z"}, {Step::End, {}}, {Step::Line, ""}, {Step::Line, "t"}};
    QTest::newRow("empty bulk") << QList<Step>{{Step::Begin, {}}, {Step::End, {}}, {Step::Line, "a"}};
    QTest::newRow("CR LF inside a line") << QList<Step>{{Step::Line, "a\r\nb"}, {Step::Line, "c\r"}, {Step::Line, "\nd"}};
}

void TestLogMemo::appendsMatchTheRule()
{
    QFETCH(QList<Step>, steps);
    LogMemo memo;
    QByteArray expected;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Line:
            memo.appendLine(step.line);
            appendLogLine(expected, step.line);
            break;
        case Step::Begin:
            memo.beginBulkAppend();
            break;
        case Step::End:
            memo.endBulkAppend();
            break;
        }
        // Checked after every step, bulk ones included, so lines appended between beginBulkAppend
        // and endBulkAppend must already be in logText, and the bulk calls themselves add no
        // bytes.
        QCOMPARE(memo.logText(), expected);
    }
}

void TestLogMemo::userEditsAreSaved()
{
    LogMemo memo;
    memo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&memo));
    memo.appendLine("reply \r bytes");
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "note");
    QTest::keyClick(&memo, Qt::Key_Return);
    memo.appendLine("next");
    QCOMPARE(memo.logText(), QByteArray("reply \r bytes\r\nnote\r\nnext\r\n"));

    // The user's text is kept as bytes too, and the rule sees where it ends.
    memo.moveCursor(QTextCursor::End);
    QTest::keyClicks(&memo, "open");
    memo.appendLine("after");
    // Expected: the typed "open" gets a CR LF before "after", and no CR LF follows "after", unlike
    // the earlier appends.
    QCOMPARE(memo.logText(), QByteArray("reply \r bytes\r\nnote\r\nnext\r\nopen\r\nafter"));
}

void TestLogMemo::clear()
{
    LogMemo memo;
    memo.appendLine("a");
    memo.beginBulkAppend();
    memo.appendLine("pending");
    memo.clearLog();
    // Ending the bulk after clearLog must not bring back the pending line, and the next append
    // starts a fresh log.
    memo.endBulkAppend();
    QCOMPARE(memo.logText(), QByteArray());
    memo.appendLine("b");
    QCOMPARE(memo.logText(), QByteArray("b\r\n"));
}

QTEST_MAIN(TestLogMemo)
#include "tst_logmemo.moc"
