// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <optional>

// The frequency axis of a spectrum's picture (--span, --log-frequency), for
// the batch pictures and, later, the live view's zoom alike: which bins are
// shown and where the axis starts and ends. Tables keep every bin.

// Frequencies from `low` to `high` Hz, 0 <= low < high, both finite.
struct FrequencySpan {
    double low = 0;
    double high = 0;
};

// "5k", "2.5M", "100", "20m": hertz, with an optional SI prefix m (milli),
// k, M or G and an optional "Hz" after it; none for anything else, a
// negative number or one that is not finite.
std::optional<double> parseHertz(const QString& text);
// "0:5k": F1:F2 as parseHertz reads each, with F1 < F2; none otherwise.
std::optional<FrequencySpan> parseFrequencySpan(const QString& text);
// Why parseFrequencySpan refuses `text`, in a few words; empty when it
// does not.
QString frequencySpanProblem(const QString& text);

struct FrequencyAxis {
    std::optional<FrequencySpan> span;  // none: every bin, 0 Hz to the last
    bool logarithmic = false;
};

// The bins a spectrum of `bins` bins (0 to ⌊N/2⌋ of N samples `interval`
// seconds apart) shows on `axis`, from `first` to `last` inclusive (none
// when first > last), and the axis' ends in Hz. With a span, the bins whose
// frequency lies in it, and the axis is the span. Without, every bin, and
// the axis runs from 0 to the last bin's frequency. On a logarithmic axis
// DC (0 Hz) has no place: the bins start at 1, and an axis that would start
// at 0 starts at bin 1's frequency instead (at a tenth of the span's end
// where the span ends below bin 1, no bin shown). `interval` must be a positive
// finite number; without one a spectrum is drawn against its bins, the
// span does not apply, and bin numbers stand for the frequencies.
struct ShownBins {
    int first = 0;
    int last = -1;
    double low = 0;   // the axis' ends
    double high = 1;

    bool empty() const { return first > last; }
};
ShownBins shownBins(int bins, int samples, double interval, const FrequencyAxis& axis);
