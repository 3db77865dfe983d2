// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QString>

#include <functional>
#include <map>
#include <vector>

// --average N: the mean, sample by sample, of N consecutive blocks of one
// channel, as one trace. The blocks of a channel are averaged in the order
// they come, whatever the other channel's do between them; an average
// takes only blocks with the same interval, the same samples (those that
// arrived, at the same indices) and the same scale (volts per division, or
// none) as its first. A block that differs ends the average before it,
// with fewer blocks, which is said, and starts a new one; so does the end
// of the log for an average not yet full.
//
// An average is a block as a table or a picture takes it: the first
// block's number, channel, interval, time stamp and scale, its command
// followed by " (average of N blocks, A to B)" (A and B the first and last
// block's numbers), and its values in counts, sum / N at each index, in
// `values` (and rounded, in `samples`). A plain function of the blocks, so
// that the live view can average the same way.
class BlockAverage {
public:
    using Output = std::function<void(LoggedWaveform&&)>;
    using Note = std::function<void(const QString&)>;

    // `count` blocks to an average, at least 2; `note` tells the user of an
    // average cut short.
    BlockAverage(int count, Output output, Note note);

    void add(LoggedWaveform&& block);
    // Sends the averages left unfinished, each said.
    void finish();

private:
    struct Running {
        LoggedWaveform first;  // its samples dropped
        int lastNumber = 0;
        int blocks = 0;
        std::vector<double> sums;
    };

    void send(Running& running);

    int m_count;
    Output m_output;
    Note m_note;
    std::map<int, Running> m_channels;
};
