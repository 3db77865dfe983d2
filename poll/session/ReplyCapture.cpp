// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyCapture.h"

#include "CaptureState.h"
#include "IIndicator.h"
#include "IStatusTexts.h"
#include "PollViews.h"
#include "ReplyRenderer.h"
#include "ReplyShape.h"

ReplyCapture::ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, const PollViews& views)
    : m_capture(capture)
    , m_renderer(renderer)
    , m_views(views)
{
}

void ReplyCapture::startReply(const QByteArray& command)
{
    m_capture.startReply(command);
    m_expected = 0;
    m_whole = false;
    m_dropped = 0;
    m_awaited = true;
    m_dropping = false;
}

void ReplyCapture::CaptureResponse(const char* data, std::int32_t size)
{
    if (m_dropping) {
        m_droppedBeforeReply += size;
        return;
    }
    m_views.indicator.setLook(IIndicator::Look::Receiving);
    m_capture.quietTicks = kQuietTicks;
    if (m_capture.append(data, size)) {
        const QByteArrayView reply(m_capture.rxBuffer.data(), m_capture.rxCount);
        m_expected = expectedReplySize(m_capture.lastCommand, reply);
        m_whole = looksWhole(m_capture.lastCommand, reply);
    } else {
        m_dropped += size;
    }
    QByteArray text = QByteArray::number(m_capture.rxCount);
    text.append(' ').append(m_capture.headerText());
    m_views.status.showPortsOrCount(text);
}

void ReplyCapture::TickQuietTimer()
{
    if (m_capture.quietTicks <= 0)
        return;
    // The tick that ends the countdown completes the reply instead of
    // showing a count: the reply text it shows must be the last word, so
    // the countdown reaches 0 before the completion, never after it.
    if (--m_capture.quietTicks == 0) {
        m_renderer.RenderResponse();
        end(m_whole ? ReplyEnd::Ending::Whole : ReplyEnd::Ending::StoppedShort);
        return;
    }
    m_views.status.showReply("line: " + QByteArray::number(m_capture.quietTicks) + ':');
}

void ReplyCapture::stopCountdown()
{
    m_capture.quietTicks = 0;
}

void ReplyCapture::lineLost()
{
    if (m_awaited)
        end(ReplyEnd::Ending::LineLost);
}

void ReplyCapture::dropUntilReply()
{
    m_dropping = true;
    m_droppedBeforeReply = 0;
}

ReplySoFar ReplyCapture::soFar() const
{
    return {m_capture.lastCommand, m_capture.rxCount, m_expected, m_dropped > 0, m_dropped};
}

void ReplyCapture::end(ReplyEnd::Ending ending)
{
    if (ending != ReplyEnd::Ending::StoppedShort)
        m_awaited = false;
    if (!m_onReplyEnd)
        return;
    ReplyEnd reply;
    static_cast<ReplySoFar&>(reply) = soFar();
    reply.ending = ending;
    m_onReplyEnd(reply);
}
