// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PollEngine.h"

#include "PollSession.h"
#include "comm/ILine.h"

#include <QTimer>

#include <algorithm>

PollEngine::PollEngine(ILine& line, QTimer& timer, PollSession& session, Pace pace)
    : m_line(line)
    , m_timer(timer)
    , m_session(session)
    , m_pace(pace)
{
    m_line.setSpeed(kDefaultSpeed);
    m_line.setPace({m_pace == Pace::OnDemand ? LinePace::Reading::OnArrival : LinePace::Reading::Polled, kPollMs});
    m_line.setOnChunk([this](const char* data, std::int32_t size) { takeChunk(data, size); });
    if (m_pace == Pace::Polled) {
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, &PollEngine::tick);
        // Armed now; its ticks arrive once the event loop runs.
        m_timer.start();
        return;
    }
    m_clock.start();
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &PollEngine::timerFired);
    m_session.setOnCountingQuiet([this] { startTicking(); });
    if (m_session.ticksToQuiet() > 0)
        startTicking();
    connect(&m_line, &ILine::lineWentAway, this, &PollEngine::startTicking);
}

PollEngine::~PollEngine()
{
    m_line.setOnChunk({});
    if (m_pace == Pace::OnDemand)
        m_session.setOnCountingQuiet({});
}

void PollEngine::takeChunk(const char* data, std::int32_t size)
{
    if (m_pace == Pace::OnDemand && m_stepsStartMs >= 0) {
        // The ticks that passed while nothing woke the engine come first.
        // The one the timer is set for has not come yet, as far as the
        // session knows: a chunk read at the same moment is taken before
        // it, as the event loop takes a read before a timer.
        giveTicksDueBy(std::min(m_clock.elapsed(), m_armedForMs - 1));
    }
    m_session.CaptureResponse(data, size);
    // The countdown started over.
    if (m_pace == Pace::OnDemand && m_stepsStartMs >= 0)
        armForNextTick();
    emit received();
}

void PollEngine::startTicking()
{
    if (m_stepsStartMs < 0) {
        m_stepsStartMs = m_clock.elapsed();
        m_ticksGiven = 0;
    }
    armForNextTick();
}

void PollEngine::armForNextTick()
{
    std::int32_t ahead = m_session.ticksToQuiet();
    if (lossToTell())
        ahead = 1;
    if (ahead <= 0) {
        m_stepsStartMs = -1;
        m_timer.stop();
        return;
    }
    const qint64 dueMs = tickDueMs(m_ticksGiven + ahead);
    // The chunks of one burst mostly leave it where it was.
    if (m_timer.isActive() && dueMs == m_armedForMs)
        return;
    m_armedForMs = dueMs;
    m_timer.start(int(std::max<qint64>(0, m_armedForMs - m_clock.elapsed())));
}

void PollEngine::timerFired()
{
    // A timer may fire a little early; its tick is due all the same.
    giveTicksDueBy(std::max(m_clock.elapsed(), m_armedForMs));
    if (m_stepsStartMs >= 0)
        armForNextTick();
}

void PollEngine::giveTicksDueBy(qint64 ms)
{
    while (m_stepsStartMs >= 0 && tickDueMs(m_ticksGiven + 1) <= ms) {
        ++m_ticksGiven;
        tick();
    }
}

bool PollEngine::lossToTell() const
{
    return m_line.lineLost() && !m_lineLost;
}

void PollEngine::tick()
{
    m_session.TickQuietTimer();
    // Told once per loss: a port opened again starts afresh.
    const bool lost = m_line.lineLost();
    if (lost && !m_lineLost) {
        m_session.lineLost();
        emit lineLost();
    }
    m_lineLost = lost;
    if (m_pace == Pace::OnDemand && m_session.ticksToQuiet() <= 0 && !lossToTell()) {
        m_stepsStartMs = -1;
        m_timer.stop();
    }
    emit ticked();
}
