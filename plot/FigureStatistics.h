// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "judge/Figures.h"

#include <QByteArray>

#include <map>
#include <optional>
#include <vector>

// --stats: for each channel and each figure of figureTable(), over the
// blocks of that channel read:
//
//   blocks     how many blocks of the channel there were
//   count      how many of them have the figure (an empty cell, such as a
//              frequency with no crossings, does not count)
//   min, max   the smallest and largest value
//   mean       sum / count
//   std        the sample standard deviation, sqrt(sum((x - mean)²) /
//              (count - 1)) (numpy.std(ddof=1)); empty for a count of 1
//   first, last  the value of the first and of the last block that has it
//   min_block, max_block  the block where min and max fell (the first one
//              on a tie), numbered as --blocks counts
//
// With a count of 0 all but blocks and count are empty.
class FigureStatistics {
public:
    void add(int block, int channel, const Measurements& figures);

    struct Row {
        int channel = 0;
        const Figure* figure = nullptr;
        int blocks = 0;
        int count = 0;
        std::optional<double> min, max, mean, deviation, first, last;
        std::optional<int> minBlock, maxBlock;
    };
    // By channel, then in figureTable()'s order.
    std::vector<Row> rows() const;

    // The column names, in order: channel, figure, then those above.
    static std::vector<const char*> columns();

private:
    struct Values {
        int blocks = 0;
        std::vector<std::pair<int, double>> taken;  // block, value, in the log's order
    };
    std::map<int, std::vector<Values>> m_channels;
};
