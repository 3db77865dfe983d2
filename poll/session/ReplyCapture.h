// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>

#include <cstdint>
#include <functional>

struct CaptureState;
struct PollViews;
class ReplyRenderer;

// The reply to the last command sent, as far as it has come.
struct ReplySoFar {
    QByteArray command;
    std::int32_t received = 0;
    // The whole size, once the reply's start tells it (a waveform block); 0
    // otherwise.
    std::int64_t expected = 0;
    // Whether a chunk was dropped at the capture limit, and how many bytes
    // were dropped so.
    bool dropped = false;
    std::int64_t droppedBytes = 0;
};

// A reply that ended: completed by the quiet period, whole or stopped short
// of its end, or cut by the line going away before it was whole.
struct ReplyEnd : ReplySoFar {
    enum class Ending { Whole, StoppedShort, LineLost };
    Ending ending = Ending::Whole;
};

using ReplyEndHandler = std::function<void(const ReplyEnd& reply)>;

// Collects the chunks of a reply and decides it is complete once the line
// has stayed quiet for three ticks of the session's 100 ms tick. The
// countdown is this class's alone.
class ReplyCapture {
public:
    static constexpr std::int32_t kQuietTicks = 3;

    ReplyCapture(CaptureState& capture, ReplyRenderer& renderer, const PollViews& views);

    // A command went out: its reply is captured from the start.
    void startReply(const QByteArray& command);
    // One chunk from the line. A chunk that would take the reply past the
    // capture limit is dropped whole, but still restarts the quiet period.
    void CaptureResponse(const char* data, std::int32_t size);
    // One tick of the quiet-period timer.
    void TickQuietTimer();
    // The countdown stopped, as at the window's start.
    void stopCountdown();
    // The line went away: a reply not yet whole ends here.
    void lineLost();
    // Until the next startReply(), chunks are counted and dropped.
    void dropUntilReply();
    std::int64_t droppedBeforeReply() const { return m_droppedBeforeReply; }

    // Called after each completion, and for a reply the lost line cut.
    void setOnReplyEnd(ReplyEndHandler handler) { m_onReplyEnd = std::move(handler); }
    ReplySoFar soFar() const;

private:
    void end(ReplyEnd::Ending ending);

    CaptureState& m_capture;
    ReplyRenderer& m_renderer;
    const PollViews& m_views;
    ReplyEndHandler m_onReplyEnd;
    // Worked out as each chunk comes, while every byte of the reply is
    // still in the buffer (a completion writes its terminator over one).
    std::int64_t m_expected = 0;
    bool m_whole = false;
    std::int64_t m_dropped = 0;
    bool m_dropping = false;
    std::int64_t m_droppedBeforeReply = 0;
    // A command went out and its reply has not yet come whole.
    bool m_awaited = false;
};
