// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QList>

#include <functional>
#include <optional>

// The order of a run's commands: each round sends all of them in turn, a
// round starts a set time after the previous one started (at once when
// that has passed), and the run has a set number of rounds (0: no end).
class CaptureRounds {
public:
    // `nowMs` tells the time in milliseconds, on a clock that never goes
    // back.
    CaptureRounds(QList<QByteArray> commands, int repeat, qint64 everyMs, std::function<qint64()> nowMs);

    // A round starts now.
    void startRound();
    // The round's next command; none once the round is over, which then
    // counts as done.
    std::optional<QByteArray> next();
    // Whether every round asked for is done.
    bool allDone() const { return m_repeat != 0 && m_done >= m_repeat; }
    // The number of the round that starts next, from 1.
    int nextRound() const { return m_done + 1; }
    // How long until the next round is due; 0 once it is.
    qint64 msUntilNextRound() const;

private:
    QList<QByteArray> m_commands;
    int m_repeat;
    qint64 m_everyMs;
    std::function<qint64()> m_nowMs;
    qint64 m_roundStartMs = 0;
    int m_done = 0;
    qsizetype m_next = 0;
};
