#pragma once

#include <cstdint>

struct CaptureState;
struct PollViews;
class ReplyRenderer;

// Collects the chunks of a reply and decides it is complete once the line
// has stayed quiet for three ticks of the window's 100 ms timer. The
// countdown is this class's alone.
class ReplyCapture {
public:
    static constexpr std::int32_t kQuietTicks = 3;

    ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, const PollViews& views);

    // One chunk from the line. A chunk that would take the reply past the
    // capture limit is dropped whole, but still restarts the quiet period.
    void CaptureResponse(const char* data, std::int32_t size);
    // One tick of the quiet-period timer.
    void TickQuietTimer();

private:
    CaptureState& m_capture;
    ReplyRenderer& m_renderer;
    const PollViews& m_views;
};
