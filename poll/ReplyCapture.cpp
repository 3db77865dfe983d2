/*
 * Feeds chunks from the line into the shared capture state and counts down a quiet period on each
 * timer tick, handing the reply to the renderer when the countdown ends. Each chunk restarts the
 * countdown and shows the running byte count together with the block header.
 */
#include "ReplyCapture.h"

#include "CaptureState.h"
#include "IIndicator.h"
#include "IStatusTexts.h"
#include "ReplyRenderer.h"

#include <QByteArray>

ReplyCapture::ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, IStatusTexts& status,
                           IIndicator& indicator)
    : m_capture(capture)
    , m_renderer(renderer)
    , m_status(status)
    , m_indicator(indicator)
{
}

void ReplyCapture::CaptureResponse(const char* data, std::int32_t size)
{
    m_indicator.SetLook(IIndicator::Look::Receiving);
    m_capture.quietTicks = kQuietTicks;
    m_capture.Append(data, size);
    QByteArray text = QByteArray::number(m_capture.rxCount);
    text.append(' ').append(m_capture.HeaderText());
    m_status.SetLabel3(text);
}

void ReplyCapture::TickQuietTimer()
{
    // After a chunk sets 3, the ticks go 3→2, then 2→1, and the third tick renders. RenderResponse
    // lowers the count to 0, so the check below fails and no further ticks count.
    if (m_capture.quietTicks == 1)
        m_renderer.RenderResponse();
    if (m_capture.quietTicks > 0) {
        --m_capture.quietTicks;
        // Shows the ticks left, e.g. "line: 2:" after the first quiet tick.
        m_status.SetLabel4("line: " + QByteArray::number(m_capture.quietTicks) + ':');
    }
}
