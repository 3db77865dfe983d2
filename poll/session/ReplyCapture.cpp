#include "ReplyCapture.h"

#include "CaptureState.h"
#include "IIndicator.h"
#include "IStatusTexts.h"
#include "PollViews.h"
#include "ReplyRenderer.h"

#include <QByteArray>

ReplyCapture::ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, const PollViews& views)
    : m_capture(capture)
    , m_renderer(renderer)
    , m_views(views)
{
}

void ReplyCapture::CaptureResponse(const char* data, std::int32_t size)
{
    m_views.indicator.setLook(IIndicator::Look::Receiving);
    m_capture.quietTicks = kQuietTicks;
    m_capture.append(data, size);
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
        return;
    }
    m_views.status.showReply("line: " + QByteArray::number(m_capture.quietTicks) + ':');
}
