// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureRounds.h"

#include <algorithm>

CaptureRounds::CaptureRounds(QList<QByteArray> commands, int repeat, qint64 everyMs, std::function<qint64()> nowMs)
    : m_commands(std::move(commands))
    , m_repeat(repeat)
    , m_everyMs(everyMs)
    , m_nowMs(std::move(nowMs))
{
}

void CaptureRounds::startRound()
{
    // Rounds are timed from when they start, not from when they end: msUntilNextRound adds the
    // interval to this time.
    m_roundStartMs = m_nowMs();
    m_next = 0;
}

std::optional<QByteArray> CaptureRounds::next()
{
    // Running past the last command counts the round as done, which allDone and nextRound both
    // read.
    if (m_next == m_commands.size()) {
        ++m_done;
        return std::nullopt;
    }
    return m_commands.at(m_next++);
}

qint64 CaptureRounds::msUntilNextRound() const
{
    // For example, a round that started at 1000 with an interval of 5000, asked at 7000, gives
    // -1000, which is clamped to 0: the next round is due at once.
    return std::max<qint64>(0, m_roundStartMs + m_everyMs - m_nowMs());
}
