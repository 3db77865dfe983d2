// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyCapture.h"

#include "CaptureState.h"
#include "PollViews.h"
#include "ReplyRenderer.h"
#include "ReplyShape.h"
#include "poll/views/IIndicator.h"
#include "poll/views/IStatusTexts.h"

#include <algorithm>

ReplyCapture::ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, const PollViews& views)
    : m_capture(capture)
    , m_renderer(renderer)
    , m_views(views)
{
}

void ReplyCapture::startReply(const QByteArray& command)
{
    // Clears the drop mode and its pending quiet period, so a drop countdown cannot fire its
    // handler once the reply has begun; droppedBeforeReply() still reports the last drop count.
    m_capture.startReply(command);
    m_dropped = 0;
    m_awaited = true;
    m_dropping = false;
    m_dropQuietTicks = 0;
}

void ReplyCapture::CaptureResponse(const char* data, std::int32_t size)
{
    // Read before the chunk changes either countdown, so toldCounting() calls its handler only
    // when this chunk starts a countdown where none ran.
    const bool counting = ticksToQuiet() > 0;
    if (m_dropping) {
        // While dropping, a chunk is only counted, and each one restarts the drop's quiet period
        // at three ticks.
        m_droppedBeforeReply += size;
        m_dropQuietTicks = kQuietTicks;
    } else {
        capture(data, size);
    }
    toldCounting(counting);
}

void ReplyCapture::capture(const char* data, std::int32_t size)
{
    m_views.indicator.setLook(IIndicator::Look::Receiving);
    // Each chunk restarts the countdown, so the reply completes only after three ticks in a row
    // with no chunk.
    m_capture.quietTicks = kQuietTicks;
    // A false result means the chunk was refused whole at the capture limit; its size is added to
    // the running drop count, and the quiet period set above still restarts.
    if (!m_capture.append(data, size))
        m_dropped += size;
    QByteArray text = QByteArray::number(m_capture.rxCount);
    text.append(' ').append(m_capture.headerText());
    m_views.status.showPortsOrCount(text);
}

void ReplyCapture::TickQuietTimer()
{
    tickReply();
    // Last: its handler may send the first command.
    tickDrop();
}

void ReplyCapture::tickReply()
{
    // A countdown of 0 or less means no reply is pending, so the tick changes nothing.
    if (m_capture.quietTicks <= 0)
        return;
    // The tick that ends the countdown completes the reply instead of
    // showing a count: the reply text it shows must be the last word, so
    // the countdown reaches 0 before the completion, never after it.
    if (--m_capture.quietTicks == 0) {
        m_renderer.RenderResponse();
        // A block counts as whole once all its counted bytes have come; any other reply counts as
        // whole once it ends with a line feed.
        end(looksWhole(m_capture.lastCommand, m_capture.reply()) ? ReplyEnd::Ending::Whole
                                                                 : ReplyEnd::Ending::StoppedShort);
        return;
    }
    // After a chunk the countdown is 3: the next tick shows "line: 2:", the one after "line: 1:",
    // and the third completes the reply.
    m_views.status.showReply("line: " + QByteArray::number(m_capture.quietTicks) + ':');
}

void ReplyCapture::tickDrop()
{
    // Fires once, on the tick that takes the drop countdown from 1 to 0; a chunk arriving before
    // then restarts it at 3.
    if (m_dropQuietTicks <= 0 || --m_dropQuietTicks > 0)
        return;
    if (m_onQuietBeforeReply)
        m_onQuietBeforeReply(m_droppedBeforeReply);
}

std::int32_t ReplyCapture::ticksToQuiet() const
{
    const std::int32_t reply = std::max(m_capture.quietTicks, 0);
    // Gives the nearer of the two running countdowns: reply 2 and drop 3 give 2; reply 0 and drop
    // 3 give 3; reply 3 and no drop give 3.
    if (m_dropQuietTicks <= 0 || (reply > 0 && reply < m_dropQuietTicks))
        return reply;
    return m_dropQuietTicks;
}

void ReplyCapture::toldCounting(bool countingBefore)
{
    if (!countingBefore && ticksToQuiet() > 0 && m_onCountingQuiet)
        m_onCountingQuiet();
}

void ReplyCapture::stopCountdown()
{
    m_capture.quietTicks = 0;
}

void ReplyCapture::lineLost()
{
    // A reply already completed as whole leaves m_awaited false, so it is not ended a second time
    // here.
    if (m_awaited)
        end(ReplyEnd::Ending::LineLost);
}

void ReplyCapture::dropUntilReply()
{
    const bool counting = ticksToQuiet() > 0;
    m_dropping = true;
    m_droppedBeforeReply = 0;
    m_dropQuietTicks = kQuietTicks;
    toldCounting(counting);
}

ReplySoFar ReplyCapture::soFar() const
{
    // The expected size is 0 unless the reply is a waveform block whose byte count has fully
    // arrived.
    return {m_capture.lastCommand, m_capture.rxCount, expectedReplySize(m_capture.lastCommand, m_capture.reply()),
            m_dropped > 0, m_dropped};
}

void ReplyCapture::end(ReplyEnd::Ending ending)
{
    // A reply that stopped short is still awaited, so a later lineLost() still reports it as cut
    // by the line.
    if (ending != ReplyEnd::Ending::StoppedShort)
        m_awaited = false;
    if (!m_onReplyEnd)
        return;
    ReplyEnd reply;
    // Fills the ReplySoFar part of the result from soFar(), then adds how the reply ended.
    static_cast<ReplySoFar&>(reply) = soFar();
    reply.ending = ending;
    m_onReplyEnd(reply);
}
