// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Replay.h"

#include <algorithm>
#include <cctype>

namespace replay {

namespace {

// Trims spaces at both ends and lowercases, so " *IDN? " and "*idn?" give the same key "*idn?".
std::string commandKey(std::string_view command)
{
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!command.empty() && isSpace(command.front()))
        command.remove_prefix(1);
    while (!command.empty() && isSpace(command.back()))
        command.remove_suffix(1);
    std::string key(command);
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

} // namespace

// Replies to the same command, in any case or spacing, share one entry, kept in log order; every
// entry holds at least one reply.
Replay::Replay(const std::vector<RecordedReply>& replies)
{
    for (const RecordedReply& reply : replies)
        m_turns[commandKey(reply.command.toStdString())].replies.push_back(reply.bytes.toStdString());
}

// With two recorded replies, successive calls return the first, the second, then the first again.
std::optional<std::string> Replay::replyTo(std::string_view command)
{
    const auto found = m_turns.find(commandKey(command));
    if (found == m_turns.end())
        return std::nullopt;
    Turns& turns = found->second;
    const std::string& reply = turns.replies[turns.next];
    // The modulo wraps back to the first reply after the last.
    turns.next = (turns.next + 1) % turns.replies.size();
    return reply;
}

} // namespace replay
