// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyQueue.h"

#include <algorithm>

namespace sim {

namespace {

using std::chrono::nanoseconds;

// Each byte costs 10 bits on the wire, the count an 8N1 frame takes with its start and stop bits.
constexpr long long kBitsPerByte = 10;
constexpr long long kNanosecondsPerSecond = 1'000'000'000;

} // namespace

// m_chunk is about 10 ms of line, at least one byte: 300 baud gives 0, raised to 1, and 115200
// gives 115.
ReplyQueue::ReplyQueue(long baud, Clock::duration gap)
    : m_baud(std::max(0L, baud))
    , m_gap(gap)
    , m_chunk(std::size_t(std::max(1L, m_baud / 1000)))
{
}

void ReplyQueue::add(std::string command, std::string reply, Clock::time_point now)
{
    // An empty reply is never queued, so it never comes back from written().
    if (reply.empty())
        return;
    const bool wasIdle = m_bursts.empty();
    // A reply of 5 bytes goes as bursts of 2 and 3; only the second waits m_gap and carries the
    // finished reply, with its whole size of 5.
    if (m_gap > Clock::duration::zero() && reply.size() > 1) {
        const std::size_t half = reply.size() / 2;
        FinishedReply finishes{std::move(command), reply.size()};
        m_bursts.push_back({reply.substr(0, half), {}, std::nullopt});
        m_bursts.push_back({reply.substr(half), m_gap, std::move(finishes)});
    } else {
        FinishedReply finishes{std::move(command), reply.size()};
        m_bursts.push_back({std::move(reply), {}, std::move(finishes)});
    }
    // Only an idle queue starts its head here; otherwise written() starts each next burst. Without
    // the max, a reply after a quiet spell would be scheduled in the past and released all at
    // once.
    if (wasIdle) {
        m_lineFree = std::max(m_lineFree, now);
        startHead();
    }
}

std::string_view ReplyQueue::due(Clock::time_point now) const
{
    if (m_bursts.empty())
        return {};
    const std::string& bytes = m_bursts.front().bytes;
    const std::size_t released = releasedBy(now);
    return std::string_view(bytes).substr(m_sent, released > m_sent ? released - m_sent : 0);
}

std::optional<FinishedReply> ReplyQueue::written(std::size_t count, Clock::time_point now)
{
    if (m_bursts.empty())
        return std::nullopt;
    const Burst& head = m_bursts.front();
    m_sent = std::min(m_sent + count, head.bytes.size());
    if (m_sent < head.bytes.size())
        return std::nullopt;
    // Paced, the line is free when the schedule says the last byte is
    // through; the next reply follows on from there without a lag.
    m_lineFree = paced() ? m_headStart + wireTime(head.bytes.size()) : now;
    // Copied before pop_front(), which destroys `head`.
    std::optional<FinishedReply> finished = head.finishes;
    m_bursts.pop_front();
    if (!m_bursts.empty())
        startHead();
    return finished;
}

std::optional<Clock::time_point> ReplyQueue::nextDue() const
{
    if (m_bursts.empty())
        return std::nullopt;
    // Unpaced, the whole head is due at its start, which may still lie a gap ahead.
    if (!paced())
        return m_headStart;
    const std::size_t target = std::min(m_sent + m_chunk, m_bursts.front().bytes.size());
    return m_headStart + wireTime(target);
}

Clock::duration ReplyQueue::wireTime(std::size_t byteCount) const
{
    // Rounded up: a byte is never let go before its time.
    const long long bitNanoseconds = static_cast<long long>(byteCount) * kBitsPerByte * kNanosecondsPerSecond;
    // One byte at 300 baud is 33,333,333.3 ns, rounded up to 33,333,334.
    return std::chrono::duration_cast<Clock::duration>(nanoseconds((bitNanoseconds + m_baud - 1) / m_baud));
}

std::size_t ReplyQueue::releasedBy(Clock::time_point now) const
{
    const std::size_t size = m_bursts.front().bytes.size();
    if (now < m_headStart)
        return 0;
    if (!paced())
        return size;
    const Clock::duration elapsed = now - m_headStart;
    if (elapsed >= wireTime(size))
        return size;
    const long long ns = std::chrono::duration_cast<nanoseconds>(elapsed).count();
    // Rounded down, so a partly sent byte waits: 50 ms at 300 baud gives 1.5, so 1 byte.
    return std::size_t(ns * m_baud / (kBitsPerByte * kNanosecondsPerSecond));
}

void ReplyQueue::startHead()
{
    m_sent = 0;
    // A second half's delay counts from when the first half ended.
    m_headStart = m_lineFree + m_bursts.front().delay;
}

int pollTimeoutMs(Clock::time_point now, std::optional<Clock::time_point> due, int idleMs)
{
    if (!due)
        return idleMs;
    if (*due <= now)
        return 0;
    const long long ns = std::chrono::duration_cast<nanoseconds>(*due - now).count();
    // 1.2 ms rounds up to 2.
    const long long ms = (ns + 999'999) / 1'000'000;
    return int(std::min<long long>(ms, idleMs));
}

} // namespace sim
