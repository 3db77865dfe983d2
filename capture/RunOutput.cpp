// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "RunOutput.h"

#include "Messages.h"

RunOutput::RunOutput(const volatile std::sig_atomic_t* stop)
    : m_out(stop)
    , m_log([this](QByteArrayView bytes) {
        if (!m_out.write(bytes))
            return false;
        if (m_onWritten)
            m_onWritten(bytes);
        return true;
    })
{
}

QString RunOutput::failure() const
{
    return capturemessages::cannotWrite(m_out.name(), m_out.error(), m_out.cutBack() && !m_closeFailed);
}

bool RunOutput::replyEnded()
{
    m_out.replaceEarlier();
    return m_log.writeOut();
}

bool RunOutput::close(bool done)
{
    bool written = true;
    if (done) {
        m_out.replaceEarlier();
        written = m_log.writeOut();
    }
    // Some file systems report a failed write only at the close.
    if (!m_out.close() && written)
        m_closeFailed = true;
    return written && !m_closeFailed;
}
