// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "FrequencyAxis.h"
#include "PanelFrame.h"
#include "Spectrum.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QImage>
#include <QString>
#include <QStringList>

#include <span>
#include <vector>

inline constexpr int kDefaultPanelsPerPage = 20;
// The most panels a picture can hold: libpng writes no more than a million
// rows, and a taller page would only fail once drawn, after gigabytes.
inline constexpr int kMaxPanelsPerPage = 1000000 / kPanelHeight;

// The name of page `page` (1-based) of a picture in several pages:
// "out.png" becomes "out-2.png".
QString pagePath(const QString& path, int page);

struct SavedPictures {
    QStringList paths;
    QString error;  // what went wrong; the pages before it were written
};

// What the panels of a picture show: the waveforms, or their spectra
// (see SpectrumPlot) on a frequency axis, in counts or volts.
struct PanelContent {
    bool spectrum = false;
    SpectrumWindow window = SpectrumWindow::Hann;
    SampleUnit unit = SampleUnit::Counts;
    FrequencyAxis frequencyAxis;
};

// Draws waveforms as they are read, `perPage` panels to a picture: into
// `path` when they all fit one, otherwise into numbered pages. A page is
// drawn and written once it is full and known not to be the only one, then
// dropped, so memory does not grow with the blocks.
class PagedPictures {
public:
    PagedPictures(const QString& path, PictureFormat format, int perPage, const PanelContent& content = {});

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
    PictureFormat m_format;
    PanelContent m_content;
    QImage m_canvas;
    std::size_t m_perPage;
    std::vector<LoggedWaveform> m_page;
    SavedPictures m_saved;
    int m_count = 0;
};

SavedPictures savePictures(std::span<const LoggedWaveform> waveforms, const QString& path, int perPage);
