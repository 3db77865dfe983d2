#pragma once

#include "WaveformLog.h"

#include <QRect>
#include <QSize>
#include <QString>

class QPainter;

// Draws waveform blocks as panels one under another: a title with the
// command, channel and time stamp, a grid, tick labels (seconds with an
// engineering prefix across, raw counts up), the curve, and its minimum,
// maximum and mean in the corner.
class WaveformPlot {
public:
    static constexpr int kWidth = 1000;
    static constexpr int kPanelHeight = 260;

    explicit WaveformPlot(const std::vector<LoggedWaveform>& waveforms);

    QSize Size() const;
    // Where panel `index` draws its curve.
    QRect PlotArea(int index) const;
    void Paint(QPainter& painter) const;

    // Writes the picture: SVG when `path` ends in ".svg", PNG otherwise.
    // Empty on success, otherwise what went wrong.
    QString Save(const QString& path) const;

private:
    void PaintPanel(QPainter& painter, int index) const;

    const std::vector<LoggedWaveform>& m_waveforms;
};

// "2.5 ms", "400 µs", "0 s": seconds with the prefix that suits `scale`.
QString EngineeringSeconds(double seconds, double scale);
