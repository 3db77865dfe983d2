// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StreamLog.h"

#include "format/LogText.h"

StreamLog::StreamLog(Sink sink)
    : m_sink(std::move(sink))
{
}

void StreamLog::clearLog()
{
    m_pending.clear();
    m_atLineStart = true;
}

void StreamLog::appendLine(QByteArrayView line)
{
    m_atLineStart = appendLogBytes(m_pending, m_atLineStart, line);
}

void StreamLog::appendLines(QByteArrayView joined)
{
    m_atLineStart = appendLogLines(m_pending, m_atLineStart, joined);
}

bool StreamLog::writeOut()
{
    if (m_pending.isEmpty())
        return true;
    const bool written = m_sink(m_pending);
    // Emptied but kept allocated: the next reply is as long.
    m_pending.resize(0);
    return written;
}
