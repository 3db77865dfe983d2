// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

// 1-based block numbers as written on the command line: "2,4-6".
class BlockList {
public:
    // Nothing when `text` is not such a list (empty parts, 0, a falling range).
    static std::optional<BlockList> parse(const QString& text);

    bool contains(int number) const;
    int lowest() const;
    int highest() const;

private:
    std::vector<std::pair<int, int>> m_ranges;
};
