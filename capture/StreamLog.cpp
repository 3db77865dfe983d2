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
    const QByteArray added = logAppendBytes(m_atLineStart, line);
    m_pending += added;
    // Only the end of the log decides where the next line goes.
    if (!added.isEmpty())
        m_atLineStart = added.endsWith("\r\n");
}

bool StreamLog::writeOut()
{
    if (m_pending.isEmpty())
        return true;
    const bool written = m_out.write(m_pending) == m_pending.size();
    m_pending.clear();
    auto* file = qobject_cast<QFileDevice*>(&m_out);
    return written && (!file || file->flush());
}
