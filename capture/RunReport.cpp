// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "RunReport.h"

#include "Messages.h"

RunReport::RunReport(std::FILE* progress, bool quiet, std::uint32_t bitsPerSecond)
    : m_progress(progress, quiet)
    , m_bitsPerSecond(bitsPerSecond)
{
    // Only differences of elapsed() are used, so starting the clock here is enough.
    m_clock.start();
}

void RunReport::replyAwaited(const QByteArray& command)
{
    m_command = command;
    m_firstChunkMs = -1;
}

void RunReport::replyComing(const ReplySoFar& reply)
{
    // Recorded once per reply: the bytes that came by then are left out of the rate, as no time
    // was measured for them.
    if (m_firstChunkMs < 0 && reply.received > 0) {
        m_firstChunkMs = m_clock.elapsed();
        m_firstChunkCount = reply.received;
    }
    if (!m_progress.shown())
        return;
    // First chunk 1000 bytes, now 3000 after 500 ms: 2000 bytes over 500 ms, 4000 bytes/s.
    const double rate = m_firstChunkMs < 0
        ? estimatedRate(0, 0, m_bitsPerSecond)
        : estimatedRate(reply.received - m_firstChunkCount, m_clock.elapsed() - m_firstChunkMs, m_bitsPerSecond);
    m_progress.show(progressText(m_command, reply.received, reply.expected, rate));
}

void RunReport::say(const QString& message)
{
    // Ends the progress line first so the message is not written over it.
    m_progress.end();
    sayOnStandardError(message);
}

void RunReport::queryUnanswered(const QByteArray& message)
{
    // The flag is never cleared, so doneStatus() stays kNoReply for the rest of the run.
    m_queryUnanswered = true;
    m_progress.end();
    sayOnStandardError(message);
}
