#include "LogMemo.h"

#include "LogCodec.h"
#include "LogText.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

LogMemo::LogMemo(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTabChangesFocus(true);
    // An undo history of every appended waveform would cost more than the
    // log itself.
    document()->setUndoRedoEnabled(false);
}

void LogMemo::Clear()
{
    m_pending.clear();
    clear();
}

bool LogMemo::AtLineStart() const
{
    if (!m_pending.isEmpty())
        return IsLogLineBreak(m_pending.back());
    const QTextDocument* doc = document();
    // The count includes the document's closing paragraph separator.
    const int count = doc->characterCount();
    return count <= 1 || IsLogLineBreak(doc->characterAt(count - 2));
}

void LogMemo::AppendLine(QByteArrayView line)
{
    const QByteArray added = LogAppendBytes(AtLineStart(), line);
    if (m_suspended > 0)
        m_pending += LogBytesToDisplay(added, QChar::LineSeparator);
    else
        InsertAtEnd(LogBytesToDisplay(added));
}

void LogMemo::BeginUpdate()
{
    ++m_suspended;
}

void LogMemo::EndUpdate()
{
    if (m_suspended == 0 || --m_suspended > 0)
        return;
    QString pending;
    pending.swap(m_pending);
    InsertAtEnd(pending);
}

QByteArray LogMemo::Text() const
{
    return LogDisplayToBytes(document()->toRawText()) + LogDisplayToBytes(m_pending);
}

void LogMemo::InsertAtEnd(const QString& text)
{
    if (text.isEmpty())
        return;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text);
    // Like typing at the end: the caret follows the newest line.
    setTextCursor(cursor);
    ensureCursorVisible();
}
