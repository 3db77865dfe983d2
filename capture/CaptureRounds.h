// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// The order of a run's commands: each round sends all of them in turn, a
// round starts a set time after the previous one started, and the run has
// a set number of rounds (0: no end).
class CaptureRounds {
public:
    CaptureRounds(QList<QByteArray> commands, int repeat, qint64 everyMs);

    // A round starts at `nowMs` (on the run's own clock).
    void startRound(qint64 nowMs);
    // The round's next command; none once the round is over, which then
    // counts as done.
    std::optional<QByteArray> next();
    // Whether every round asked for is done.
    bool allDone() const { return m_repeat != 0 && m_done >= m_repeat; }
    // Whether the next round is due at `nowMs`.
    bool nextRoundDue(qint64 nowMs) const { return nowMs >= m_roundStartMs + m_everyMs; }

private:
    QList<QByteArray> m_commands;
    int m_repeat;
    qint64 m_everyMs;
    qint64 m_roundStartMs = 0;
    int m_done = 0;
    qsizetype m_next = 0;
};
