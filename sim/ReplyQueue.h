// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

using Clock = std::chrono::steady_clock;

struct FinishedReply {
    std::string command;
    std::size_t size = 0;
};

// Replies on their way out. When paced, a byte is let go only once its own
// time on the wire (10 bits at the line speed) has passed since its reply
// began, so a reader never sees a reply sooner than a real line would bring
// it. Each reply's schedule runs from when the line fell free, not from when
// a write happened, so late wake-ups do not add up over a long reply.
class ReplyQueue {
public:
    // `baud` 0 lets every reply go at once. A `gap` above zero sends each
    // reply as two bursts that far apart.
    ReplyQueue(long baud, Clock::duration gap);

    // Queues the reply to `command`, which came in at `now`.
    void add(std::string command, std::string reply, Clock::time_point now);
    bool isEmpty() const { return m_bursts.empty(); }

    // The bytes that may be written at `now`; empty while none are due.
    std::string_view due(Clock::time_point now) const;
    // The first `count` bytes of due() went out at `now`. Tells of the reply
    // that finished with them, if one did.
    std::optional<FinishedReply> written(std::size_t count, Clock::time_point now);
    // When more bytes fall due. Paced, that is a chunk of about 10 ms of the
    // line at a time, so the writer wakes about 100 times a second whatever
    // the speed. Nothing when the queue is empty.
    std::optional<Clock::time_point> nextDue() const;

private:
    struct Burst {
        std::string bytes;
        Clock::duration delay{};
        // The reply this burst ends; nothing for a first half.
        std::optional<FinishedReply> finishes;
    };

    bool paced() const { return m_baud > 0; }
    Clock::duration wireTime(std::size_t byteCount) const;
    std::size_t releasedBy(Clock::time_point now) const;
    void startHead();

    long m_baud;
    Clock::duration m_gap;
    std::size_t m_chunk;
    std::deque<Burst> m_bursts;
    std::size_t m_sent = 0;
    Clock::time_point m_headStart{};
    Clock::time_point m_lineFree{};
};

// poll()'s timeout until `due`, in whole milliseconds rounded up, so that the
// wait never ends before the bytes are due (a wait cut short would leave
// nothing to write and a loop that spins until the deadline). `idleMs` when
// nothing is queued, and never more than that.
int pollTimeoutMs(Clock::time_point now, std::optional<Clock::time_point> due, int idleMs = 100);

} // namespace sim
