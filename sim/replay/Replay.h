// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "RecordedLog.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace replay {

// Answers as the recorded instrument did: each command with its recorded
// replies in turn, the first again after the last. A command the log never
// answered gets no reply. Commands are matched as the instrument reads
// them, without regard to case or to spaces around them.
class Replay {
public:
    explicit Replay(const std::vector<RecordedReply>& replies);

    std::optional<std::string> replyTo(std::string_view command);

    std::size_t commandCount() const { return m_turns.size(); }

private:
    struct Turns {
        std::vector<std::string> replies;
        std::size_t next = 0;
    };
    std::unordered_map<std::string, Turns> m_turns;
};

} // namespace replay
