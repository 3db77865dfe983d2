// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PortSettings.h"

#include <QObject>

#include <cstdint>

class PollSession;
class QTimer;
class TCommPortDriver;

// The line and the clock of one session, and their wiring: the driver at
// the line's default speed, polled every 10 ms, each chunk it reads into
// the session, and the 100 ms tick into the session's quiet period. The
// window and the capture tool each make one over their own driver, timer
// and session.
class PollEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kTickMs = 100;
    static constexpr std::uint16_t kPollMs = 10;
    static constexpr TComPortBaudRate kDefaultSpeed = br300;

    // Sets the driver and the timer up and starts the tick; both outlive
    // the engine.
    PollEngine(TCommPortDriver& driver, QTimer& timer, PollSession& session);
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
    void tick();

    TCommPortDriver& m_driver;
    PollSession& m_session;
    bool m_lineLost = false;
};
