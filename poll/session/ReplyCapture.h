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
// The line has been quiet for the quiet period while its bytes were being
// dropped; `dropped` bytes were dropped so far.
using QuietBeforeReplyHandler = std::function<void(std::int64_t dropped)>;

// Collects the chunks of a reply and decides it is complete once the line
// has stayed quiet for three ticks of the session's 100 ms tick; counts the
// same quiet period for bytes it is dropping. The countdowns are this
// class's alone.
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
    // Until the next startReply(), chunks are counted and dropped. The
    // quiet period is counted from now, and afresh after each chunk.
    void dropUntilReply();
    std::int64_t droppedBeforeReply() const { return m_droppedBeforeReply; }
    // Called each time the line has then been quiet for the quiet period.
    void setOnQuietBeforeReply(QuietBeforeReplyHandler handler) { m_onQuietBeforeReply = std::move(handler); }

    // Called after each completion, and for a reply the lost line cut.
    void setOnReplyEnd(ReplyEndHandler handler) { m_onReplyEnd = std::move(handler); }
    ReplySoFar soFar() const;

    // The ticks still to come until a quiet period being counted ends (the
    // one nearest its end, when a reply's and a drop's both are); 0 when
    // none is counted, and a tick changes nothing. `handler` is called
    // whenever counting starts.
    std::int32_t ticksToQuiet() const;
    void setOnCountingQuiet(std::function<void()> handler) { m_onCountingQuiet = std::move(handler); }

private:
    void capture(const char* data, std::int32_t size);
    void tickReply();
    void tickDrop();
    void end(ReplyEnd::Ending ending);
    void toldCounting(bool countingBefore);

    CaptureState& m_capture;
    ReplyRenderer& m_renderer;
    const PollViews& m_views;
    ReplyEndHandler m_onReplyEnd;
    std::int64_t m_dropped = 0;
    bool m_dropping = false;
    std::int64_t m_droppedBeforeReply = 0;
    std::int32_t m_dropQuietTicks = 0;
    QuietBeforeReplyHandler m_onQuietBeforeReply;
    std::function<void()> m_onCountingQuiet;
    // A command went out and its reply has not yet come whole.
    bool m_awaited = false;
};
