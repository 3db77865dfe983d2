// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ReplyCapture.h"
#include "comm/PortSettings.h"

#include <QElapsedTimer>
#include <QObject>

#include <cstdint>

class PollSession;
class QTimer;
class ILine;

// Wiring only: it owns nothing. It sets up a line and a timer that its
// host owns (the line's speed, the 10 ms poll, the 100 ms tick) and wires
// them to the host's session: each chunk the line reads into the session,
// and each tick into the session's quiet period. The window and the capture
// tool each make one over their own line, timer and session.
class PollEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;
    static constexpr std::uint16_t kPollMs = 10;
    // The longest the line stays quiet before the session ends a reply, or
    // tells a host that a stretch it drops has gone quiet: a host that
    // waits for either waits this long after the last chunk, and counts
    // no ticks itself.
    static constexpr int kQuietPeriodMs = ReplyCapture::kQuietTicks * kTickMs;
    // The line's speed in both programs, set over the driver's own default
    // (9600, a general component's), which they never use.
    static constexpr TComPortBaudRate kDefaultSpeed = br300;

    // When the driver reads and the tick runs; the session's rules, and so
    // the log, are the same either way.
    enum class Pace {
        // The driver polled every 10 ms and the tick always running. The
        // window keeps this, its original design: its status line shows the
        // byte count after each poll and the countdown at each tick, as its
        // users know them, and a window wakes for its own painting anyway.
        Polled,
        // The driver reads as bytes arrive, and the ticks keep their 100 ms
        // steps only while the session counts a quiet period or a lost line
        // is still to be told. The engine then wakes only for the tick that
        // ends a countdown, or tells the loss, and gives the ticks before it
        // in order at that moment, or before a chunk that comes first: the
        // session sees each tick, in its place among the chunks. Between
        // replies nothing wakes. For a program that waits long on a quiet
        // line.
        OnDemand,
    };

    // Sets the driver and the timer up, and starts the tick when it always
    // runs; the driver, the timer and the session outlive the engine.
    PollEngine(ILine& line, QTimer& timer, PollSession& session, Pace pace = Pace::Polled);
    ~PollEngine() override;

signals:
    // The session took a chunk.
    void received();
    // The session took a tick; the line's loss, if that came with it, has
    // been told first.
    void ticked();
    // The driver's line went away underneath (once each time).
    void lineLost();

private:
    void takeChunk(const char* data, std::int32_t size);
    void tick();
    // On demand: the ticks' steps start now unless they run already, and
    // the timer is set for the next tick that does more than count down.
    void startTicking();
    void armForNextTick();
    void timerFired();
    // Gives the ticks whose time has come by `ms` on the engine's clock.
    void giveTicksDueBy(qint64 ms);
    qint64 tickDueMs(qint64 tick) const { return m_stepsStartMs + tick * kTickMs; }
    bool lossToTell() const;

    ILine& m_line;
    QTimer& m_timer;
    PollSession& m_session;
    const Pace m_pace;
    bool m_lineLost = false;
    // On demand: when the ticks' steps started (-1: they do not run), the
    // ticks given since, and the one the timer is set for.
    QElapsedTimer m_clock;
    qint64 m_stepsStartMs = -1;
    qint64 m_ticksGiven = 0;
    qint64 m_armedForMs = 0;
};
