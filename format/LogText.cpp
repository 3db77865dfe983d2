// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/LogText.h"

#include <cstring>

namespace {
constexpr QByteArrayView kLineBreak("\r\n");
} // namespace

bool appendLogBytes(QByteArray& out, bool atLineStart, QByteArrayView line)
{
    const qsizetype zero = line.indexOf('\0');
    const QByteArrayView cut = zero < 0 ? line : line.first(zero);
    const bool breakBefore = !atLineStart;
    const bool breakAfter = atLineStart && zero < 0;
    // One resize and plain copies: a waveform appends 4000 short lines, and
    // QByteArray's general insertion costs more than the bytes themselves.
    const qsizetype from = out.size();
    out.resize(from + cut.size() + (breakBefore || breakAfter ? kLineBreak.size() : 0));
    char* at = out.data() + from;
    if (breakBefore) {
        std::memcpy(at, kLineBreak.data(), std::size_t(kLineBreak.size()));
        at += kLineBreak.size();
    }
    if (!cut.isEmpty())
        std::memcpy(at, cut.data(), std::size_t(cut.size()));
    if (breakAfter) {
        std::memcpy(at + cut.size(), kLineBreak.data(), std::size_t(kLineBreak.size()));
        return true;
    }
    // The log now ends with the cut line, or with the line break before an
    // empty one; a single byte after a line break cannot make another.
    return cut.isEmpty() || cut.endsWith(kLineBreak);
}

bool appendLogLines(QByteArray& out, bool atLineStart, QByteArrayView joined)
{
    if (joined.isEmpty())
        return atLineStart;
    // At a line start each line gets its line break after it; on an open
    // line, before it.
    const qsizetype from = out.size();
    out.resize(from + joined.size() + kLineBreak.size());
    char* at = out.data() + from;
    if (!atLineStart) {
        std::memcpy(at, kLineBreak.data(), std::size_t(kLineBreak.size()));
        at += kLineBreak.size();
    }
    std::memcpy(at, joined.data(), std::size_t(joined.size()));
    if (atLineStart)
        std::memcpy(at + joined.size(), kLineBreak.data(), std::size_t(kLineBreak.size()));
    return atLineStart;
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
