// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <vector>

// Where the grid lines of an axis go and what their labels say, for the
// batch pictures and the live view alike: steps of 1, 2 or 5 times a power
// of ten, lines at whole multiples of the step, and labels written with
// just the decimals the step needs, so that "1 ms" never reads "0.9997 ms".

// 1, 2 or 5 times a power of ten: the smallest such step at least `atLeast`.
double roundStep(double atLeast);

// Every whole multiple of `step` from `low` to `high`, both ends included
// within a millionth of a step.
std::vector<double> ticksOver(double low, double high, double step);

// The grid lines of a logarithmic axis from `low` to `high` (0 < low <
// high), each with the step its label is written to: over more than three
// decades the powers of ten, over one to three 1, 2 and 5 times them, and
// within less than a decade the lines of a linear axis over the range
// (about five), so that a short axis still has lines.
struct LogTick {
    double value = 0;
    double step = 1;
};
std::vector<LogTick> logTicksOver(double low, double high);

// A range of `divisions` equal divisions (an even number) that holds the
// values from `low` to `high`, centred on them: the screen's own, centred
// on zero with divisions of `screenStep`, when it holds them; otherwise
// divisions of the smallest 1-2-5 step (roundStep), and none finer than
// `finest`, for which they hold them centred on the multiple of the step
// nearest their middle, (low + high) / 2. So the grid lines stay at whole
// multiples of the step.
struct CentredRange {
    double low = 0;
    double high = 1;
    double step = 1;
};
CentredRange centredRange(double low, double high, int divisions, double screenStep, double finest);

// What an axis counts: plain numbers (counts, volts, decibels, indices),
// seconds or hertz.
enum class AxisUnit { Plain, Seconds, Hertz };

// A grid line's label: `value` as a multiple of `step` with the decimals the
// step needs. Seconds and hertz take the SI prefix (quecto to quetta: ns,
// ps, ... qs; kHz, MHz, ...) that suits `largest`, the largest magnitude on
// the axis: "3.502 ms", "400 µs", "20 kHz"; past every prefix they are
// written in scientific notation, with the figures that tell one line from
// the next: "2.5e-36 s".
QString tickLabel(double value, double step, AxisUnit unit, double largest = 0);
inline QString tickLabel(double value, double step, bool seconds, double largest = 0)
{
    return tickLabel(value, step, seconds ? AxisUnit::Seconds : AxisUnit::Plain, largest);
}

// "2.5 ms", "400 µs", "0 s": seconds, to four figures, with the prefix that
// suits `scale` (as for tickLabel).
QString engineeringSeconds(double seconds, double scale);
// "1.25 kHz", "400 Hz": hertz, to four figures, with the prefix that suits
// `scale`.
QString engineeringHertz(double hertz, double scale);
