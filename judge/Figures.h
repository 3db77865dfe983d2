// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Measurements.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

// What a figure's number is in, which says how it is written.
enum class FigureUnit {
    Value,    // the samples' own unit: counts, or volts with --volts
    Seconds,
    Hertz,
    Ratio,
};

// One figure of a block: every place that names, computes or shows a
// figure reads this row, so a new figure is a row here, its computation in
// measure() (Measurements.h, which defines them all) and its tests.
struct Figure {
    // The measurement table's column (--measure).
    const char* column;
    // What the live view's figure line and a picture's panel call it.
    const char* label;
    FigureUnit unit;
    // Where measure() puts it; empty where the block has none.
    std::optional<double> Measurements::*value;
    // Where it stands on the live view's figure line, from 1; 0: not there.
    int screenPlace = 0;
    // On a waveform picture's panel, in the table's order.
    bool onPanel = false;
    // Counts on the screen to so many decimals: a difference of counts is
    // whole, an average of them to a tenth.
    int countsDecimals = 0;
    // A level that sums of samples can put a rounding away from a true 0
    // (the mean): in volts it reads 0 below what four figures of the peak to
    // peak can show (see shownBesidePeakToPeak).
    bool besidePeakToPeak = false;
    // Said after the column in --help, in parentheses; empty for none.
    const char* helpNote = "";

    std::optional<double> of(const Measurements& m) const { return m.*value; }
};

// Every figure, in the measurement table's order.
std::span<const Figure> figureTable();
// Those on the live view's figure line, in its order.
std::vector<const Figure*> screenFigures();

// The block's figures in `unit`, which it must have (see hasUnit): the one
// measurement of a block that the table, the pictures and the live view all
// give.
Measurements measureWaveform(const LoggedWaveform& waveform, SampleUnit unit);
