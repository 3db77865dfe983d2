/*
 * Builds the log text one line at a time, placing CR LF before or after the new line by looking
 * only at the text's end.
 */
#include "LogText.h"

namespace {
constexpr QByteArrayView kLineBreak("\r\n");
} // namespace

bool LogAtLineStart(QByteArrayView text)
{
    return text.isEmpty() || text.endsWith(kLineBreak);
}

void AppendLogLine(QByteArray& text, QByteArrayView line)
{
    const qsizetype zero = line.indexOf('\0');
    const QByteArrayView cut = zero < 0 ? line : line.first(zero);
    if (LogAtLineStart(text)) {
        text.append(cut);
        // A line cut at a zero byte leaves the log mid-line, so the next append puts CR LF first.
        if (zero < 0)
            text.append(kLineBreak);
    } else {
        text.append(kLineBreak);
        text.append(cut);
    }
}
