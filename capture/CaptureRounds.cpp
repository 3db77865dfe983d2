// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureRounds.h"

CaptureRounds::CaptureRounds(QList<QByteArray> commands, int repeat, qint64 everyMs)
    : m_commands(std::move(commands))
    , m_repeat(repeat)
    , m_everyMs(everyMs)
{
}

void CaptureRounds::startRound(qint64 nowMs)
{
    m_roundStartMs = nowMs;
    m_next = 0;
}

std::optional<QByteArray> CaptureRounds::next()
{
    if (m_next == m_commands.size()) {
        ++m_done;
        return std::nullopt;
    }
    return m_commands.at(m_next++);
}
