// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PollEngine.h"

#include "CommDrv.h"
#include "PollSession.h"

#include <QTimer>

PollEngine::PollEngine(TCommPortDriver& driver, QTimer& timer, PollSession& session)
    : m_driver(driver)
    , m_session(session)
{
    m_driver.setComPortSpeed(kDefaultSpeed);
    m_driver.setComPortPollingDelay(kPollMs);
    m_driver.setOnReceiveData([this](TCommPortDriver*, const char* data, std::int32_t size) {
        m_session.CaptureResponse(data, size);
        emit received();
    });
    timer.setInterval(kTickMs);
    connect(&timer, &QTimer::timeout, this, &PollEngine::tick);
    // Armed now; its ticks arrive once the event loop runs.
    timer.start();
}

PollEngine::~PollEngine()
{
    m_driver.setOnReceiveData({});
}

void PollEngine::tick()
{
    m_session.TickQuietTimer();
    // Told once per loss: a port opened again starts afresh.
    const bool lost = m_driver.lineLost();
    if (lost && !m_lineLost) {
        m_session.lineLost();
        emit lineLost();
    }
    m_lineLost = lost;
    emit ticked();
}
