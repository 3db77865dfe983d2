// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FigureStatistics.h"

#include <cmath>

// Every block of the channel raises each figure's `blocks`, but a (block, value) pair is kept only
// where the figure exists, so count never exceeds blocks. The resize leaves earlier entries as
// they are.
void FigureStatistics::add(int block, int channel, const Measurements& figures)
{
    std::vector<Values>& values = m_channels[channel];
    const std::span<const Figure> table = figureTable();
    values.resize(table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        ++values[i].blocks;
        if (const std::optional<double> value = table[i].of(figures))
            values[i].taken.emplace_back(block, *value);
    }
}

std::vector<FigureStatistics::Row> FigureStatistics::rows() const
{
    std::vector<Row> rows;
    const std::span<const Figure> table = figureTable();
    // Channels come in ascending order from the map. Each channel gets one row per figure even
    // with a count of 0, whose optionals all stay empty.
    for (const auto& [channel, values] : m_channels) {
        for (std::size_t i = 0; i < table.size(); ++i) {
            const Values& v = values[i];
            Row row;
            row.channel = channel;
            row.figure = &table[i];
            row.blocks = v.blocks;
            row.count = int(v.taken.size());
            if (!v.taken.empty()) {
                double sum = 0;
                row.first = v.taken.front().second;
                row.last = v.taken.back().second;
                // Min and max start at the first value and its block. The strict < and > keep the
                // earliest block on a tie: values 3 (block 2), 1 (block 5) and 1 (block 7) give a
                // minimum of 1 at block 5.
                row.min = row.max = row.first;
                row.minBlock = row.maxBlock = v.taken.front().first;
                for (const auto& [block, value] : v.taken) {
                    sum += value;
                    if (value < *row.min) {
                        row.min = value;
                        row.minBlock = block;
                    }
                    if (value > *row.max) {
                        row.max = value;
                        row.maxBlock = block;
                    }
                }
                const double mean = sum / double(v.taken.size());
                row.mean = mean;
                // Two passes: the squares of the deviations, not of the
                // values, keep a small spread on a large level exact.
                if (v.taken.size() > 1) {
                    double squares = 0;
                    for (const auto& taken : v.taken)
                        squares += (taken.second - mean) * (taken.second - mean);
                    row.deviation = std::sqrt(squares / double(v.taken.size() - 1));
                }
            }
            rows.push_back(row);
        }
    }
    return rows;
}

std::vector<const char*> FigureStatistics::columns()
{
    return {"channel", "figure", "blocks", "count", "min", "max", "mean", "std", "first", "last", "min_block", "max_block"};
}
