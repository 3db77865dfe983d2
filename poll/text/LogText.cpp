#include "LogText.h"

namespace {
constexpr QByteArrayView kLineBreak("\r\n");
} // namespace

bool appendLogBytes(QByteArray& out, bool atLineStart, QByteArrayView line)
{
    const qsizetype zero = line.indexOf('\0');
    const QByteArrayView cut = zero < 0 ? line : line.first(zero);
    if (atLineStart) {
        out.append(cut);
        if (zero < 0) {
            out.append(kLineBreak);
            return true;
        }
    } else {
        out.append(kLineBreak);
        out.append(cut);
    }
    // The log now ends with the cut line, or with the line break before an
    // empty one; a single byte after a line break cannot make another.
    return cut.isEmpty() || cut.endsWith(kLineBreak);
}

QByteArray logAppendBytes(bool atLineStart, QByteArrayView line)
{
    QByteArray added;
    added.reserve(line.size() + kLineBreak.size());
    appendLogBytes(added, atLineStart, line);
    return added;
}

bool logAtLineStart(QByteArrayView text)
{
    return text.isEmpty() || text.endsWith(kLineBreak);
}

void appendLogLine(QByteArray& text, QByteArrayView line)
{
    text.append(logAppendBytes(logAtLineStart(text), line));
}
