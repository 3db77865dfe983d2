// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Figures.h"

#include <algorithm>
#include <array>

namespace {

using M = Measurements;
using U = FigureUnit;

// clang-format off
const std::array kFigures{
    //     column          label           unit        value              screen panel  decimals beside help
    Figure{"min",          "min",          U::Value,   &M::min,           0,     true,  0,       false},
    Figure{"max",          "max",          U::Value,   &M::max,           0,     true,  0,       false},
    Figure{"peak_to_peak", "peak to peak", U::Value,   &M::peakToPeak,    3,     false, 0,       false},
    Figure{"mean",         "mean",         U::Value,   &M::mean,          4,     true,  1,       true},
    Figure{"rms",          "RMS",          U::Value,   &M::rms,           5,     false, 1,       false},
    Figure{"ac_rms",       "AC RMS",       U::Value,   &M::acRms,         0,     false, 1,       false, "population"},
    Figure{"frequency_hz", "frequency",    U::Hertz,   &M::frequencyHz,   1,     false, 0,       false},
    Figure{"period_s",     "period",       U::Seconds, &M::periodSeconds, 2,     false, 0,       false},
    Figure{"duty_cycle",   "duty cycle",   U::Ratio,   &M::dutyCycle,     0,     false, 0,       false},
};
// clang-format on

} // namespace

// The span covers the static array, so pointers to its rows stay valid for the program's whole
// run. Limit::figure and screenFigures keep such pointers.
std::span<const Figure> figureTable()
{
    return kFigures;
}

std::vector<const Figure*> screenFigures()
{
    std::vector<const Figure*> shown;
    for (const Figure& figure : kFigures) {
        // A screenPlace of 0 keeps a figure off the figure line. Here frequency is 1, period 2,
        // peak to peak 3, mean 4 and RMS 5, so five of the nine rows are shown.
        if (figure.screenPlace > 0)
            shown.push_back(&figure);
    }
    // The places in the table are distinct, so the sort gives one fixed order: frequency, period,
    // peak to peak, mean, RMS.
    std::sort(shown.begin(), shown.end(), [](const Figure* a, const Figure* b) { return a->screenPlace < b->screenPlace; });
    return shown;
}

Measurements measureWaveform(const LoggedWaveform& waveform, SampleUnit unit)
{
    // The samples are converted to `unit` first, and the waveform's indices and interval go
    // unchanged to measure().
    const std::vector<double> values = sampleValues(waveform, unit);
    return measure(values, waveform.indices, waveform.interval);
}
