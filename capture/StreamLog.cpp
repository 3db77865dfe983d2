#include "StreamLog.h"

#include "LogText.h"

#include <QFileDevice>
#include <QIODevice>

StreamLog::StreamLog(QIODevice& out)
    : m_out(out)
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

bool StreamLog::writeOut()
{
    if (m_pending.isEmpty())
        return true;
    const bool written = m_out.write(m_pending) == m_pending.size();
    // Emptied but kept allocated: the next reply is as long.
    m_pending.resize(0);
    auto* file = qobject_cast<QFileDevice*>(&m_out);
    return written && (!file || file->flush());
}
