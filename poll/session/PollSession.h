// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "CaptureState.h"
#include "PollViews.h"
#include "ReplyCapture.h"
#include "ReplyRenderer.h"
#include "TimeStamper.h"

#include <QByteArray>

#include <cstdint>

class ILine;
class TCommPortDriver;

// What went out of one command's line, its line feed included.
struct SentLine {
    std::int64_t size = 0;
    std::int64_t sent = 0;
    // The line had gone away underneath.
    bool lineLost = false;
    bool whole() const { return sent == size; }
};

// One polling session over one line, as a host drives it: commands go
// out with send(), the driver's chunks and the 100 ms ticks come in (see
// PollEngine, which wires them), and each reply ends in a completion event
// after it is logged. The capture state and the parts that share it stay
// inside.
class PollSession {
public:
    // The most a reply may hold; a chunk that would take it further is
    // dropped.
    static constexpr std::int32_t kCaptureLimit = CaptureState::kCaptureLimit;

    PollSession(ILine& line, Clock clock, PollViews views);
    PollSession(const PollSession&) = delete;
    PollSession& operator=(const PollSession&) = delete;
    virtual ~PollSession();

    // Sends `command` and a line feed; its reply is captured afresh. Not
    // whole() when the driver did not take every byte (no port open, say).
    SentLine send(const QByteArray& command);
    // Until the next send(), what the line brings is dropped, not captured
    // nor logged: the tail of a reply nobody waits for any more. The quiet
    // period is counted from now, and afresh after each dropped chunk.
    void dropUntilSend();
    // The bytes dropped since dropUntilSend().
    std::int64_t droppedBeforeSend() const;
    // Called each time the line has been quiet for the quiet period while
    // its bytes are dropped, with the bytes dropped so far.
    void setOnQuietBeforeSend(QuietBeforeReplyHandler handler);
    // Called after each completion, whole or stopped short, and for a
    // reply the line's loss cut before it was whole.
    void setOnReplyEnd(ReplyEndHandler handler);
    // The reply to the last command, as far as it has come.
    ReplySoFar replySoFar() const;

    // A chunk the driver received.
    void CaptureResponse(const char* data, std::int32_t size);
    // A tick of the 100 ms quiet-period timer.
    void TickQuietTimer();
    // The driver's line went away underneath.
    void lineLost();
    // For the engine that ticks the session: the ticks still to come until
    // a quiet period being counted ends (0: none is counted, and a tick
    // changes nothing), and a call each time counting starts.
    std::int32_t ticksToQuiet() const;
    void setOnCountingQuiet(std::function<void()> handler);

    // Opens port `number` (1-based) through the driver's naming, without a
    // probe, and, when it opens, starts the log with the connection header.
    // True when the port is open.
    bool connectPort(int number);

    // The system's locale changed: its date and time separators are read
    // again for the time stamps.
    void readSystemSeparators();

    // Seams for tests only, which look at what hosts never see.
    const CaptureState& captureForTests() const { return m_capture; }
    // The serial driver the session was built over.
    TCommPortDriver& driverForTests() const;
    TimeStamper& stamperForTests() { return m_stamper; }

protected:
    ILine& line() const { return m_line; }
    const PollViews& views() const { return m_views; }
    const TimeStamper& stamper() const { return m_stamper; }
    void stopCountdown() { m_receiver.stopCountdown(); }

private:
    ILine& m_line;
    const PollViews m_views;
    CaptureState m_capture;
    TimeStamper m_stamper;
    ReplyRenderer m_renderer;
    ReplyCapture m_receiver;
};
