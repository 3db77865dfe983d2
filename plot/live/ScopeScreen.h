// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"
#include "plot/SpectrumPlot.h"
#include "judge/Volts.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

// The live view's screen, drawn like an oscilloscope's: a grid, the newest
// block of each channel overlaid in the channel's colour with a legend,
// time across in divisions of 1, 2 or 5 times a power of ten seconds, raw
// counts (or volts) up in 8 divisions, and status lines under it; or, in
// their place, the blocks' amplitude spectra, in dB against frequency (or
// against the bin) on the same grid. Drawn the same on the screen and into
// a saved picture.
//
// It is drawn in layers, so that the screen can keep what did not change:
// the background (the grid, its labels, its caption) depends on the layout
// and the axes alone; the traces, the legend and the status lines go over
// it.
class ScopeScreen {
public:
    static constexpr int kDivisionsUp = 8;
    // At most this many divisions across: fewer when their labels need the room.
    static constexpr int kMostDivisionsAcross = 10;
    // The window of the spectra shown, the batch's default.
    static constexpr SpectrumWindow kSpectrumWindow = SpectrumWindow::Hann;

    enum class Content { Waveforms, Spectra };

    // The blocks to overlay; the first is the one the view stands on, whose
    // time axis the others share.
    std::vector<std::shared_ptr<const LoggedWaveform>> blocks;
    Content content = Content::Waveforms;
    // What the values are in; volts only when every block has its scale.
    SampleUnit unit = SampleUnit::Counts;
    // With Content::Spectra, each block's amplitude spectrum in `unit`
    // (waveformSpectrum, kSpectrumWindow), in the order of `blocks`.
    std::vector<std::shared_ptr<const std::vector<double>>> spectra;
    // The part of the block's full width that is shown, 0 to 1.
    double viewStart = 0;
    double viewEnd = 1;
    // The lines under the grid, top down; a long one is wrapped, never cut.
    QStringList statusLines;
    QString placeholder;  // shown in the empty screen when there is no block

    // Two cursors across (time, or frequency with spectra) and two up
    // (level, or dB), held in the axes' own units (seconds or sample
    // indices, hertz or bins; the unit shown, or dB), so that they stay on
    // their instants when the view is resized or zoomed or a block comes.
    struct Cursors {
        bool acrossShown = false;
        bool upShown = false;
        std::array<double, 2> across{};
        std::array<double, 2> up{};
        int selected = 0;  // 0 or 1, in each pair
        bool operator==(const Cursors&) const = default;
    };
    Cursors cursors;
    // What the cursors read: where each stands, and the first block's level
    // at each cursor across, that of its sample (or bin) nearest to it.
    struct CursorReadings {
        bool across = false;
        bool up = false;
        std::array<double, 2> at{};
        std::array<double, 2> levelAt{};
        int channel = 0;
        std::array<double, 2> level{};
    };
    CursorReadings cursorReadings() const;
    // The read-out's lines, as drawn: "t1 1.25 ms   t2 3.75 ms   Δt 2.5 ms
    // 1/Δt 400 Hz", "channel 1   at t1 -1000.0 counts   at t2 ...   ΔV ...",
    // "V1 -50.0 counts   V2 50.0 counts   ΔV 100.0 counts"; with spectra f,
    // Δf, dB and ΔdB; empty with no cursor shown.
    QStringList cursorReadout() const;
    // The same values exact, for a table: "cursor,value,unit" and a row a
    // value ("t1,0.00125,s", "channel 1 at t1,-1000,counts", "ΔV,100,counts");
    // empty with no cursor shown.
    QByteArray cursorTable() const;

    struct Layout {
        QRect rect;    // the whole screen
        QRect area;    // where the traces are drawn
        QRect status;  // where the status lines are
        bool operator==(const Layout&) const = default;
    };
    Layout layout(const QRect& rect) const;

    // One axis as drawn: the range in view, the step between grid lines,
    // the lines and their labels.
    struct Axis {
        double low = 0;
        double high = 1;
        double step = 1;
        std::vector<double> ticks;
        QStringList labels;
        bool operator==(const Axis&) const = default;
    };
    struct Axes {
        Axis across;
        Axis up;
        // "1 ms/div", "20 kHz/div   dB re 1 count", or what the axis across counts
        QString caption;
        bool operator==(const Axes&) const = default;

        double toX(const QRect& area, double x) const;
        double fromX(const QRect& area, double px) const;
        double toY(const QRect& area, double y) const;
        double fromY(const QRect& area, double py) const;
    };
    // Across: seconds, or sample indices when the first block has no time
    // axis; for spectra hertz, or bins.
    Axes axes(const Layout& layout) const;

    // A block's curve decimated to the area's pixel columns: in each column
    // its lowest and its highest sample, in the order they came, as scopes
    // draw many samples on few pixels. With spectra, block `index`'s levels.
    QPolygonF trace(const LoggedWaveform& block, const Layout& layout, const Axes& axes) const;
    QPolygonF spectrumTrace(std::size_t index, const Layout& layout, const Axes& axes) const;

    void paintBackground(QPainter& painter, const Layout& layout, const Axes& axes) const;
    // The traces, the legend, the status lines, or the placeholder.
    void paintForeground(QPainter& painter, const Layout& layout, const Axes& axes) const;
    // Everything, as a saved picture has it.
    void paint(QPainter& painter, const QRect& rect) const;

    struct Sample {
        const LoggedWaveform* block = nullptr;
        std::size_t index = 0;  // into block->samples, or with spectra the bin
        QPointF point;          // on the screen
    };
    // The sample (or bin) nearest to `position`, among those in view.
    std::optional<Sample> nearestSample(const Layout& layout, const Axes& axes, QPointF position) const;
    std::optional<Sample> nearestSample(const QRect& rect, QPointF position) const;
    // "channel 1   1.25 ms (sample 500)   -1000": the time (or the index) and
    // value of a sample ("-0.4 V" in volts); with spectra "channel 1
    // 40 kHz (bin 400)   57.3 dB", or "bin 400" without a time axis.
    QString describe(const Sample& sample) const;

    // The first block's level at `across` (axis units): that of its sample,
    // or with spectra its bin, nearest to it; none without one.
    std::optional<double> levelAt(double across) const;

    static QColor channelColour(int channel);
    static QFont font();

private:
    bool spectraShown() const { return content == Content::Spectra; }
    // Seconds, or sample indices when a block shown has no time axis.
    // The first block shown without a time axis (an interval such as
    // "Nan"); none when every one has one. With one, the screen is across
    // sample indices for all: no block is drawn against another's time.
    const LoggedWaveform* withoutTimeAxis() const;
    double scaleOf(const LoggedWaveform& block) const;
    // Hertz a bin, or 1 when a block shown has no time axis.
    double binWidthOf(const LoggedWaveform& block) const;
    // One of the block's counts in the unit shown.
    double valueOf(const LoggedWaveform& block, std::int16_t counts) const;
    const std::vector<double>& spectrumOf(std::size_t index) const;
    DecibelRange levels() const;
    Axis valuesUp() const;
    Axis levelsUp() const;
    Axis across(const Layout& layout) const;
    void paintCursors(QPainter& painter, const Layout& layout, const Axes& axes) const;
};
