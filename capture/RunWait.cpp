// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "RunWait.h"

#include <algorithm>
#include <utility>

namespace {

// A timer takes an int of milliseconds; a longer wait is taken in steps.
constexpr qint64 kLongestStepMs = 24 * 3600 * 1000;

} // namespace

RunWait::RunWait(std::function<void(For what)> timeUp)
    : m_timeUp(std::move(timeUp))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &RunWait::onTimer);
}

void RunWait::start(For what, qint64 ms)
{
    m_what = what;
    m_deadline.setRemainingTime(ms);
    m_timer.start(int(std::min(ms, kLongestStepMs)));
}

void RunWait::until(For what)
{
    m_what = what;
    m_timer.stop();
}

void RunWait::onTimer()
{
    if (!m_deadline.hasExpired()) {
        m_timer.start(int(std::min(m_deadline.remainingTime(), kLongestStepMs)));
        return;
    }
    m_timeUp(m_what);
}
