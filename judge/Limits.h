// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Figures.h"
#include "Volts.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// One figure's limit: lo .. hi (both inclusive), >= lo or <= hi.
struct Limit {
    const Figure* figure = nullptr;
    std::optional<double> low;
    std::optional<double> high;
    int line = 0;  // where the file gives it

    bool holds(double value) const { return (!low || value >= *low) && (!high || value <= *high); }
    // "495 .. 505", ">= 4.5", "<= 0.1"
    QString text() const;
};

// A limits file (--limits): for each channel, its figures' limits.
//
//   # comment (from # to the end of any line)
//   [channel 1]
//   frequency_hz = 495 .. 505 Hz
//   peak_to_peak = 5.8 .. 6.2 V
//   duty_cycle   >= 0.45        also written "duty_cycle = >= 0.45"
//
// A figure is a column of figureTable(). A unit after the numbers is
// optional and checked: V or counts for the figures in the samples' unit
// (V only with --volts, counts only without), Hz for frequency_hz, s for
// period_s; duty_cycle has none. Pure: no file is read here.
struct Limits {
    std::map<int, std::vector<Limit>> channels;

    const std::vector<Limit>* of(int channel) const
    {
        const auto found = channels.find(channel);
        return found == channels.end() ? nullptr : &found->second;
    }

    // `text` the file's bytes, `name` as messages name it. On a fault,
    // none, and `error` says "NAME, line N: what is wrong".
    static std::optional<Limits> parse(const QByteArray& text, const QString& name, SampleUnit unit, QString& error);
    // Reads `path` and parses it; the error also when it cannot be read.
    static std::optional<Limits> read(const QString& path, SampleUnit unit, QString& error);
};
