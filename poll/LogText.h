#pragma once

#include <QByteArray>
#include <QByteArrayView>

// Appends `line` to the log text `text`. The line counts up to its first
// zero byte. A log that is empty or ends with CR LF gets the line and CR LF
// (no CR LF when the line held a zero byte); otherwise the last line has
// characters, and CR LF goes before the line instead. Only the end of the
// text is looked at, so the cost does not grow with the log.
void AppendLogLine(QByteArray& text, QByteArrayView line);

// True when the next line starts a fresh line of its own.
bool LogAtLineStart(QByteArrayView text);
