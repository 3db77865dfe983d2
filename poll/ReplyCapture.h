#pragma once

#include <cstdint>

struct CaptureState;
class IIndicator;
class IStatusTexts;
class ReplyRenderer;

// Collects the chunks of a reply and decides it is complete once the line
// has stayed quiet for three ticks of the window's 100 ms timer.
class ReplyCapture {
public:
    static constexpr std::int32_t kQuietTicks = 3;

    ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, IStatusTexts& status,
                 IIndicator& indicator);

    // One chunk from the line. A chunk that would take the reply past the
    // capture limit is dropped whole, but still restarts the quiet period.
    void CaptureResponse(const char* data, std::int32_t size);
    // One tick of the quiet-period timer.
    void TickQuietTimer();

private:
    CaptureState& m_capture;
    ReplyRenderer& m_renderer;
    IStatusTexts& m_status;
    IIndicator& m_indicator;
};
