#include "LogText.h"

namespace {
constexpr QByteArrayView kLineBreak("\r\n");
} // namespace

QByteArray logAppendBytes(bool atLineStart, QByteArrayView line)
{
    const qsizetype zero = line.indexOf('\0');
    const QByteArrayView cut = zero < 0 ? line : line.first(zero);
    QByteArray added;
    added.reserve(cut.size() + kLineBreak.size());
    if (atLineStart) {
        added.append(cut);
        if (zero < 0)
            added.append(kLineBreak);
    } else {
        added.append(kLineBreak);
        added.append(cut);
    }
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
