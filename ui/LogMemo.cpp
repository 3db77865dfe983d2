// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LogMemo.h"

#include "LogCodec.h"
#include "format/LogText.h"

#include <QTextCursor>
#include <QTextDocument>

namespace {

// A bulk append goes in as paragraphs of this many lines, joined inside by
// line separators. One paragraph a line would cost several times the text
// in memory; one paragraph a waveform would be laid out whole whenever any
// of it shows. Paragraphs are laid out only when they come into view.
constexpr int kLinesPerParagraph = 32;

} // namespace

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

void LogMemo::clearLog()
{
    m_pending.clear();
    m_pendingBreaks = 0;
    clear();
}

bool LogMemo::atLineStart() const
{
    if (!m_pending.isEmpty())
        return isLogLineBreak(m_pending.back());
    const QTextDocument* doc = document();
    // The count includes the document's closing paragraph separator.
    const int count = doc->characterCount();
    return count <= 1 || isLogLineBreak(doc->characterAt(count - 2));
}

void LogMemo::appendLine(QByteArrayView line)
{
    const QByteArray added = logAppendBytes(atLineStart(), line);
    if (m_suspended == 0) {
        insertAtEnd(logBytesToDisplay(added));
        return;
    }
    const qsizetype from = m_pending.size();
    m_pending += logBytesToDisplay(added, QChar::LineSeparator);
    for (qsizetype i = from; i < m_pending.size(); ++i) {
        if (m_pending[i] == QChar::LineSeparator && ++m_pendingBreaks % kLinesPerParagraph == 0)
            m_pending[i] = QChar::ParagraphSeparator;
    }
}

void LogMemo::beginBulkAppend()
{
    ++m_suspended;
}

void LogMemo::endBulkAppend()
{
    if (m_suspended == 0 || --m_suspended > 0)
        return;
    QString pending;
    pending.swap(m_pending);
    m_pendingBreaks = 0;
    insertAtEnd(pending);
}

QByteArray LogMemo::logText() const
{
    return logDisplayToBytes(document()->toRawText()) + logDisplayToBytes(m_pending);
}

void LogMemo::insertAtEnd(const QString& text)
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
