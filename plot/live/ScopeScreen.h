// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QColor>
#include <QPointF>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

// The live view's screen, drawn like an oscilloscope's: a grid of 10 x 8
// divisions, the newest block of each channel overlaid in the channel's
// colour with a legend, time across and raw counts up, and a status line
// under it. Drawn the same on the screen and into a saved picture.
class ScopeScreen {
public:
    static constexpr int kDivisionsAcross = 10;
    static constexpr int kDivisionsUp = 8;

    // The blocks to overlay; the first is the one the view stands on, whose
    // time axis the others share.
    std::vector<const LoggedWaveform*> blocks;
    // The part of the block's full width that is shown, 0 to 1.
    double viewStart = 0;
    double viewEnd = 1;
    QString status;
    QString placeholder;  // shown in the empty screen when there is no block

    void paint(QPainter& painter, const QRect& rect) const;

    // Where the curves are drawn in a screen of `rect`.
    static QRect plotArea(const QRect& rect);

    struct Sample {
        const LoggedWaveform* block = nullptr;
        std::size_t index = 0;  // into block->samples
        QPointF point;          // on the screen
    };
    // The sample nearest to `position`, among those in view.
    std::optional<Sample> nearestSample(const QRect& rect, QPointF position) const;
    // "channel 1   1.25 ms   -1000": the time (or the index) and value of a sample.
    QString describe(const Sample& sample) const;

    // The screen x of time or index `x` in the axis of the first block, and back.
    double toScreenX(const QRect& area, double x) const;
    double fromScreenX(const QRect& area, double px) const;

    static QColor channelColour(int channel);

private:
    struct Range {
        double low = 0;
        double high = 1;
    };
    // Seconds, or sample indices when the first block has no time axis.
    double scaleOf(const LoggedWaveform& block) const;
    Range fullX() const;
    Range visibleX() const;
    Range countsUp() const;
    double toScreenY(const QRect& area, double y) const;
};
