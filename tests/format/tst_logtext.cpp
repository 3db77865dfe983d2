// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogText.h"

#include <QTest>

class TestLogText : public QObject {
    Q_OBJECT

private slots:
    void appendRule_data();
    void appendRule();
};

void TestLogText::appendRule_data()
{
    // At the start of a line (an empty log, or one ending in CRLF) the line is added followed by
    // CRLF. On an open line a CRLF goes first and the text follows with no break. A lone LF does
    // not count as a line end.
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("after");

    const QByteArray zeroFirst("\0ab", 3);
    const QByteArray zeroInside("ab\0cd", 5);
    QTest::newRow("empty log") << QByteArray() << QByteArray("one") << QByteArray("one\r\n");
    QTest::newRow("after a line break") << QByteArray("a\r\n") << QByteArray("b") << QByteArray("a\r\nb\r\n");
    QTest::newRow("last line has characters") << QByteArray("a\r\nb") << QByteArray("c") << QByteArray("a\r\nb\r\nc");
    QTest::newRow("lone LF is no line end") << QByteArray("a\n") << QByteArray("b") << QByteArray("a\n\r\nb");
    // A zero byte cuts the line there and suppresses the trailing CRLF. At the start of a line a
    // cut to nothing adds nothing, while an open line still gets its CRLF.
    QTest::newRow("zero first, empty log") << QByteArray() << zeroFirst << QByteArray();
    QTest::newRow("zero first, after a break") << QByteArray("a\r\n") << zeroFirst << QByteArray("a\r\n");
    QTest::newRow("zero first, open line") << QByteArray("a") << zeroFirst << QByteArray("a\r\n");
    QTest::newRow("zero inside, after a break") << QByteArray("a\r\n") << zeroInside << QByteArray("a\r\nab");
    QTest::newRow("zero inside, open line") << QByteArray("a") << zeroInside << QByteArray("a\r\nab");
    // A truly empty line differs from one cut to nothing: at the start of a line it still adds a
    // CRLF.
    QTest::newRow("empty line, empty log") << QByteArray() << QByteArray() << QByteArray("\r\n");
    QTest::newRow("empty line after a break") << QByteArray("a\r\n") << QByteArray() << QByteArray("a\r\n\r\n");
    QTest::newRow("empty line closes an open line") << QByteArray("a") << QByteArray() << QByteArray("a\r\n");
    QTest::newRow("high bytes kept") << QByteArray() << QByteArray("\xa0\xff\r") << QByteArray("\xa0\xff\r\r\n");
    // The text kept before the zero may hold line breaks of its own; they are copied as they are.
    QTest::newRow("cut line ends with a break of its own")
        << QByteArray("a") << QByteArray("b\r\n\0c", 5) << QByteArray("a\r\nb\r\n");
    QTest::newRow("cut to one LF after a break") << QByteArray("a\r\n") << QByteArray("\n\0", 2)
                                                 << QByteArray("a\r\n\n");
    QTest::newRow("cut to one CR on an open line") << QByteArray("a") << QByteArray("\r\0", 2)
                                                   << QByteArray("a\r\n\r");
}

void TestLogText::appendRule()
{
    QFETCH(QByteArray, log);
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, after);
    QByteArray streamed;
    // appendLogBytes writes into a separate buffer, knowing only whether the log was at the start
    // of a line, and returns the new state. Its bytes must be exactly what appendLogLine added,
    // and its state must match a check of the whole new log.
    const bool atLineStart = appendLogBytes(streamed, logAtLineStart(log), line);
    appendLogLine(log, line);
    QCOMPARE(log, after);
    // A log kept as a stream knows where it stands without its text.
    QCOMPARE(log.endsWith(streamed), true);
    QCOMPARE(atLineStart, logAtLineStart(log));
}

QTEST_GUILESS_MAIN(TestLogText)
#include "tst_logtext.moc"
