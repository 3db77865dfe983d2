// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "BlockList.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>

std::optional<BlockList> BlockList::parse(const QString& text)
{
    // Each comma-separated piece is one number or "a-b", with spaces allowed around them. An empty
    // piece fails the match, so "" and "2,,4" give nothing.
    static const QRegularExpression part(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    BlockList list;
    for (const QString& piece : text.split(QLatin1Char(','))) {
        const auto match = part.match(piece);
        if (!match.hasMatch())
            return std::nullopt;
        bool firstOk = false;
        bool lastOk = true;
        // toInt fails on a number too large for an int, so firstOk and lastOk also reject
        // overflow.
        const int first = match.captured(1).toInt(&firstOk);
        const int last = match.hasCaptured(2) ? match.captured(2).toInt(&lastOk) : first;
        if (!firstOk || !lastOk || first < 1 || last < first)
            return std::nullopt;
        // Ranges are kept as written, unsorted and unmerged, so contains() scans every one of
        // them.
        list.m_ranges.emplace_back(first, last);
    }
    return list;
}

bool BlockList::contains(int number) const
{
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [number](const auto& range) { return number >= range.first && number <= range.second; });
}

int BlockList::lowest() const
{
    int lowest = std::numeric_limits<int>::max();
    for (const auto& range : m_ranges)
        lowest = std::min(lowest, range.first);
    return lowest;
}

int BlockList::highest() const
{
    // Starting at 0 is enough, because parse admits only ranges that end at 1 or above.
    int highest = 0;
    for (const auto& range : m_ranges)
        highest = std::max(highest, range.second);
    return highest;
}
