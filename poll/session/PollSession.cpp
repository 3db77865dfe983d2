// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PollSession.h"

#include "comm/CommDrv.h"
#include "format/LogForms.h"
#include "poll/views/ILog.h"
#include "poll/views/IStatusTexts.h"

PollSession::PollSession(TCommPortDriver& driver, Clock clock, PollViews views)
    : m_driver(driver)
    , m_views(views)
    , m_stamper(std::move(clock))
    , m_renderer(m_capture, m_stamper, m_views)
    , m_receiver(m_capture, m_renderer, m_views)
{
}

PollSession::~PollSession() = default;

SentLine PollSession::send(const QByteArray& command)
{
    m_receiver.startReply(command);
    const QByteArray line = command + '\n';
    m_driver.SendText(line);
    return {line.size(), m_driver.lastSentCount(), m_driver.lineLost()};
}

void PollSession::dropUntilSend()
{
    m_receiver.dropUntilReply();
}

std::int64_t PollSession::droppedBeforeSend() const
{
    return m_receiver.droppedBeforeReply();
}

void PollSession::setOnQuietBeforeSend(QuietBeforeReplyHandler handler)
{
    m_receiver.setOnQuietBeforeReply(std::move(handler));
}

void PollSession::setOnReplyEnd(ReplyEndHandler handler)
{
    m_receiver.setOnReplyEnd(std::move(handler));
}

ReplySoFar PollSession::replySoFar() const
{
    return m_receiver.soFar();
}

void PollSession::CaptureResponse(const char* data, std::int32_t size)
{
    m_receiver.CaptureResponse(data, size);
}

void PollSession::TickQuietTimer()
{
    m_receiver.TickQuietTimer();
}

void PollSession::lineLost()
{
    m_receiver.lineLost();
}

std::int32_t PollSession::ticksToQuiet() const
{
    return m_receiver.ticksToQuiet();
}

void PollSession::setOnCountingQuiet(std::function<void()> handler)
{
    m_receiver.setOnCountingQuiet(std::move(handler));
}

bool PollSession::connectPort(int number)
{
    m_driver.setComPort(TComPortNumber(number - 1));
    m_driver.OpenPort();
    if (!m_driver.IsOpen()) {
        m_views.status.showConnection("failed to connect");
        return false;
    }
    m_views.status.showConnection("connected");
    m_capture.lrnRemainder.clear();
    ILog& log = m_views.log;
    log.clearLog();
    log.appendLine(shortBanner());
    log.appendLine(m_stamper.line());
    log.appendLine(shortBanner());
    return true;
}

void PollSession::readSystemSeparators()
{
    m_stamper.readSystemSeparators();
}
