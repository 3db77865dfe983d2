// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Measurements.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The band is a fraction of peak to peak. For a 6 V peak to peak the thresholds sit 0.6 V below
// and above mid.
constexpr double kHysteresis = 0.1;

struct Samples {
    std::span<const double> values;
    std::span<const std::uint16_t> indices;

    // Times come from `indices` when present, so gaps between arrived samples keep their true
    // spacing.
    double at(std::size_t i) const { return indices.empty() ? double(i) : double(indices[i]); }
};

// Where the straight line from sample i - 1 to sample i passes `level`.
double passing(const Samples& s, std::size_t i, double level)
{
    const double x0 = s.values[i - 1];
    const double x1 = s.values[i];
    const double t0 = s.at(i - 1);
    // For x0 = 0, x1 = 4, level 1, t0 = 10 and t1 = 11 this gives 10.25. Both callers pass samples
    // on opposite sides of `level`, so x1 - x0 is never 0.
    return t0 + (level - x0) / (x1 - x0) * (s.at(i) - t0);
}

// The rising crossings, in index units (fractional).
std::vector<double> risingCrossings(const Samples& s, double mid, double band)
{
    std::vector<double> crossings;
    const double low = mid - band;
    const double high = mid + band;
    // Arming needs a sample below `low`. At i = 0 the else branch is reached only unarmed, so
    // values[i - 1] is never read there.
    bool armed = false;
    double lastRise = 0;
    for (std::size_t i = 0; i < s.values.size(); ++i) {
        const double x = s.values[i];
        if (x < low) {
            armed = true;
        } else if (armed) {
            if (s.values[i - 1] < mid && x >= mid)
                lastRise = passing(s, i, mid);
            // A single step from below `low` to above `high` records its rise and pushes it at
            // once. With a peak to peak of 0 nothing is below `low`, so there are no crossings.
            if (x > high) {
                crossings.push_back(lastRise);
                armed = false;
            }
        }
    }
    return crossings;
}

// The time above `mid` between `from` and `to` (index units), the signal
// drawn as straight lines between its samples.
double timeAbove(const Samples& s, double mid, double from, double to)
{
    double above = 0;
    for (std::size_t i = 1; i < s.values.size(); ++i) {
        const double a = s.at(i - 1);
        const double b = s.at(i);
        if (b <= from || a >= to)
            continue;
        // Only strictly above counts, so a segment lying exactly on mid adds nothing.
        const bool aboveAtStart = s.values[i - 1] > mid;
        const bool aboveAtEnd = s.values[i] > mid;
        if (!aboveAtStart && !aboveAtEnd)
            continue;
        double start = a;
        double end = b;
        // A segment with one end above is cut at its interpolated passing point, on the side that
        // is below.
        if (aboveAtStart != aboveAtEnd) {
            const double pass = passing(s, i, mid);
            (aboveAtStart ? end : start) = pass;
        }
        // The segment is clipped to [from, to], so partial segments at the window's edges count
        // only their inside part.
        start = std::max(start, from);
        end = std::min(end, to);
        if (end > start)
            above += end - start;
    }
    return above;
}

} // namespace

Measurements measure(std::span<const double> values, std::span<const std::uint16_t> indices, double interval)
{
    Measurements m;
    m.samples = int(values.size());
    // With no samples, every optional stays empty and samples is 0.
    if (values.empty())
        return m;
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    m.min = *low;
    m.max = *high;
    m.peakToPeak = *high - *low;
    double sum = 0;
    double squares = 0;
    for (const double x : values) {
        sum += x;
        squares += x * x;
    }
    const double n = double(values.size());
    const double mean = sum / n;
    // Deviations are summed from the mean in a second pass instead of taking squares / n - mean²,
    // which avoids cancellation on large offsets.
    double deviations = 0;
    for (const double x : values)
        deviations += (x - mean) * (x - mean);
    m.mean = mean;
    m.rms = std::sqrt(squares / n);
    m.acRms = std::sqrt(deviations / n);

    const Samples samples{values, indices};
    const double mid = (*low + *high) / 2;
    const std::vector<double> crossings = risingCrossings(samples, mid, kHysteresis * *m.peakToPeak);
    m.risingCrossings = int(crossings.size());
    // With fewer than two crossings there is no whole period, so the duty cycle and the time
    // figures stay empty.
    if (crossings.size() < 2)
        return m;
    const double first = crossings.front();
    const double last = crossings.back();
    // Crossings at 0, 10 and 20 with the signal above for 5 of each 10 give 10 / 20 = 0.5.
    m.dutyCycle = timeAbove(samples, mid, first, last) / (last - first);
    if (std::isfinite(interval) && interval > 0) {
        // Crossings at 2.5, 12.5 and 22.5 with an interval of 0.001 s give 0.02 / 2 = 0.01 s,
        // which is 100 Hz.
        m.periodSeconds = (last * interval - first * interval) / double(crossings.size() - 1);
        m.frequencyHz = 1 / *m.periodSeconds;
    }
    return m;
}

double shownBesidePeakToPeak(double value, double peakToPeak)
{
    if (!(peakToPeak > 0) || !std::isfinite(peakToPeak))
        return value;
    // For a peak to peak of 6, floor(log10 6) = 0 gives 1e-3, so values below 0.0005 in magnitude
    // read 0. A peak to peak of 0, NaN or infinity returns the value unchanged.
    const double fourthFigure = std::pow(10.0, std::floor(std::log10(peakToPeak)) - 3);
    return std::abs(value) < fourthFigure / 2 ? 0.0 : value;
}
