// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "AxisSteps.h"
#include "OutputFile.h"
#include "PanelFrame.h"
#include "Spectrum.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <span>
#include <vector>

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
    QString save(const QString& path, OutputFormat format, QImage* canvas = nullptr) const;
    // The same, in the format the name asks for.
    QString save(const QString& path) const { return save(path, formatOfName(path)); }

private:
    void paintPanel(QPainter& painter, int index) const;

    std::span<const LoggedWaveform> m_waveforms;
    SampleUnit m_unit;
};

// "block 2   :acq1:mem   channel 1   Polled At: ...   1234 of 4000 samples".
QString panelTitle(const LoggedWaveform& waveform);
// "min -6039   max 6038   mean -0.7", in volts "min -2.416 V   max 2.415 V
// mean -0.0003 V", or empty with no samples.
QString panelStatistics(const LoggedWaveform& waveform, SampleUnit unit = SampleUnit::Counts);

// Writes what `paint` draws on a canvas of `size` as a picture in `format`
// (PNG or SVG) to `path`, as WaveformPlot::save does. The batch pictures and
// the live view's screen are both saved through it.
// `canvas`, when given and of the right size, is drawn on instead of a new image.
QString savePaintedPicture(const QString& path, OutputFormat format, QSize size,
                           const std::function<void(QPainter&)>& paint, QImage* canvas = nullptr);

inline constexpr int kDefaultPanelsPerPage = 20;
// The most panels a picture can hold: libpng writes no more than a million
// rows, and a taller page would only fail once drawn, after gigabytes.
inline constexpr int kMaxPanelsPerPage = 1000000 / WaveformPlot::kPanelHeight;

// The name of page `page` (1-based) of a picture in several pages:
// "out.png" becomes "out-2.png".
QString pagePath(const QString& path, int page);

struct SavedPictures {
    QStringList paths;
    QString error;  // what went wrong; the pages before it were written
};

// What the panels of a picture show: the waveforms, or their spectra
// (see SpectrumPlot), in counts or volts.
struct PanelContent {
    bool spectrum = false;
    SpectrumWindow window = SpectrumWindow::Hann;
    SampleUnit unit = SampleUnit::Counts;
};

// Draws waveforms as they are read, `perPage` panels to a picture: into
// `path` when they all fit one, otherwise into numbered pages. A page is
// drawn and written once it is full and known not to be the only one, then
// dropped, so memory does not grow with the blocks.
class PagedPictures {
public:
    PagedPictures(const QString& path, OutputFormat format, int perPage, const PanelContent& content = {});

    // False once a page could not be written; what follows is dropped.
    bool add(LoggedWaveform&& waveform);
    // Writes what is left.
    SavedPictures finish();
    int waveforms() const { return m_count; }
    // The pages written so far.
    const QStringList& written() const { return m_saved.paths; }

private:
    bool writePage(const QString& file);

    QString m_path;
    OutputFormat m_format;
    PanelContent m_content;
    QImage m_canvas;
    std::size_t m_perPage;
    std::vector<LoggedWaveform> m_page;
    SavedPictures m_saved;
    int m_count = 0;
};

SavedPictures savePictures(std::span<const LoggedWaveform> waveforms, const QString& path, int perPage);
