// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PanelFrame.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <span>

class QPainter;

// Draws waveform blocks as panels one under another (see PanelFrame): a
// title row with the block, command, channel and time stamp on the left and
// the minimum, maximum and mean on the right, then a grid, tick labels
// (seconds with an engineering prefix across, raw counts or volts up) and
// the curve. In volts every block must have its scale (see Volts.h).
class WaveformPlot {
public:
    static constexpr int kWidth = kPanelWidth;
    static constexpr int kPanelHeight = ::kPanelHeight;

    explicit WaveformPlot(std::span<const LoggedWaveform> waveforms, SampleUnit unit = SampleUnit::Counts);

    QSize size() const;
    // Where panel `index` draws its curve; its text stays outside.
    QRect plotArea(int index) const;
    void paint(QPainter& painter) const;

    // Writes the picture as `format` (PNG or SVG) to `path` (see
    // OutputFile; "-" is standard output). Empty on success, otherwise what
    // went wrong; a regular file is then left as it was.
    // A PNG is drawn into `canvas` when it has the picture's size: pages
    // share one, as a page-sized image freed and made again for each page
    // leaves the C library's heap growing with the pages.
    QString save(const QString& path, PictureFormat format, QImage* canvas = nullptr) const;
    // The same, in the format the name asks for.
    QString save(const QString& path) const;

private:
    void paintPanel(QPainter& painter, int index) const;

    std::span<const LoggedWaveform> m_waveforms;
    SampleUnit m_unit;
};

// "min -6039   max 6038   mean -0.7", in volts "min -2.416 V   max 2.415 V
// mean -0.0003 V", or empty with no samples.
QString panelStatistics(const LoggedWaveform& waveform, SampleUnit unit = SampleUnit::Counts);
