// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;
class QPainterPath;

// How a picture is written.
enum class PictureFormat { Png, Svg };

// The layout every picture's panels share, a waveform's or a spectrum's:
// panels of kPanelWidth × kPanelHeight one under another, each with a title
// row above its plot area (the title on the left, its figures on the
// right), tick labels below and to the left, and the axes' names under the
// labels (the vertical one's on the left, the horizontal one's on the
// right).
inline constexpr int kPanelWidth = 1000;
inline constexpr int kPanelHeight = 260;

// Where panel `index` draws its curve; its text stays outside.
QRect panelPlotArea(int index);

struct PanelAxes {
    double xMin = 0;
    double xMax = 1;
    double yMin = 0;
    double yMax = 1;
    // A grid line's label, from its value and the step between lines.
    std::function<QString(double value, double step)> xLabel;
    std::function<QString(double value, double step)> yLabel;
    QString xName;
    QString yName;
    // x on a logarithmic scale (xMin > 0), its lines from logTicksOver.
    bool xLogarithmic = false;
};

class PanelFrame {
public:
    PanelFrame(int index, const PanelAxes& axes);

    QRect area() const { return m_area; }
    QPointF toPixel(double x, double y) const;

    // The title row, the grid, the tick labels, the axes' names and the frame.
    void paint(QPainter& painter, const QString& title, const QString& figures) const;
    // The curve, clipped to the plot area (left clipped for the caller to
    // draw over it).
    void drawCurve(QPainter& painter, const QPainterPath& curve) const;
    // The title row and an empty frame, for a panel with nothing to draw.
    static void paintEmpty(QPainter& painter, int index, const QString& title, const QString& figures);

private:
    int m_index;
    QRect m_area;
    PanelAxes m_axes;
};

// "block 2   :acq1:mem   channel 1   Polled At: ...   1234 of 4000 samples":
// the title of a block's panel, a waveform's or a spectrum's.
QString panelTitle(const LoggedWaveform& waveform);

// Writes what `paint` draws on a canvas of `size` as a picture in `format`
// (PNG or SVG) to `path`, as WaveformPlot::save does. The batch pictures and
// the live view's screen are both saved through it.
// `canvas`, when given and of the right size, is drawn on instead of a new image.
QString savePaintedPicture(const QString& path, PictureFormat format, QSize size,
                           const std::function<void(QPainter&)>& paint, QImage* canvas = nullptr);
