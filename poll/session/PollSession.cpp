// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PollSession.h"

#include "comm/CommDrv.h"
#include "format/LogForms.h"
#include "poll/views/ILog.h"
#include "poll/views/IStatusTexts.h"

// The renderer and receiver get references to the capture, stamper and views. Members are built in
// declaration order, so these exist before them; reordering the declarations would hand over
// unbuilt objects.
PollSession::PollSession(ILine& line, Clock clock, PollViews views)
    : m_line(line)
    , m_views(views)
    , m_stamper(std::move(clock))
    , m_renderer(m_capture, m_stamper, m_views)
    , m_receiver(m_capture, m_renderer, m_views)
{
}

PollSession::~PollSession() = default;

TCommPortDriver& PollSession::driverForTests() const
{
    // A dynamic_cast to a reference throws std::bad_cast when the line is not a TCommPortDriver.
    return dynamic_cast<TCommPortDriver&>(m_line);
}

SentLine PollSession::send(const QByteArray& command)
{
    // The capture is reset for this command before its bytes are written.
    m_receiver.startReply(command);
    const QByteArray line = command + '\n';
    m_line.send(line);
    // size counts the added line feed, and sent is the driver's count for this write, so a short
    // write shows as !whole().
    return {line.size(), m_line.lastSentCount(), m_line.lineLost()};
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
    // The 1-based field number becomes the driver's 0-based index: port 1 opens index 0. A failed
    // open leaves the log and the lrn remainder untouched.
    if (!m_line.open(std::uint8_t(number - 1))) {
        m_views.status.showConnection("failed to connect");
        return false;
    }
    m_views.status.showConnection("connected");
    // A "*lrn?" remainder kept from before is not carried into this connection's replies.
    m_capture.lrnRemainder.clear();
    ILog& log = m_views.log;
    // The new log starts with the time stamp framed by two banner lines.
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
