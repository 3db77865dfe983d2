// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <cstdint>
#include <optional>
#include <span>

// The figures of one block, over the samples that arrived, in the unit the
// values are given in (counts or volts):
//
// - min, max, peak to peak (max - min), mean (arithmetic), rms (the square
//   root of the mean of x²) and ac rms (the square root of the mean of
//   (x - mean)², the population form);
// - the rising crossings of the middle level mid = (min + max) / 2, with a
//   hysteresis of 10 % of peak to peak: a crossing counts once the signal,
//   having been below mid - 10 %, rises above mid + 10 %, and its time is
//   where the signal last rose through mid before that, interpolated
//   linearly between the two samples on either side;
// - with n >= 2 crossings, the period (last - first) / (n - 1) and the
//   frequency 1 / period; the duty cycle is the share of the time between
//   the first and the last crossing that the signal, drawn as straight lines
//   between its samples, spends strictly above mid (time at mid is not).
//
// A sample's time is its index times the interval. Time figures (period,
// frequency) are only given where the interval is a positive finite
// number; the duty cycle, a ratio, needs no time axis.
struct Measurements {
    int samples = 0;
    // None of these when there are no samples.
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> peakToPeak;
    std::optional<double> mean;
    std::optional<double> rms;
    std::optional<double> acRms;
    int risingCrossings = 0;
    std::optional<double> periodSeconds;
    std::optional<double> frequencyHz;
    std::optional<double> dutyCycle;
};

// `values` are the block's samples in order, `indices` each one's index
// (empty when they are 0, 1, 2, ...), `interval` the seconds between two
// indices. Pure and reentrant: any thread may call it.
Measurements measure(std::span<const double> values, std::span<const std::uint16_t> indices, double interval);

// A figure given to four significant figures beside the block's peak to
// peak (the mean in volts, in the live view's figures and on a panel): 0
// where it is below half a unit of the peak to peak's fourth significant
// figure, which four figures cannot show beside it; a mean of -2.2e-19 V,
// the rounding of a sum, beside 6 V reads 0 V. With no peak to peak (a flat
// block) the value itself.
double shownBesidePeakToPeak(double value, double peakToPeak);
