// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "AxisSteps.h"
#include "FrequencyAxis.h"
#include "PanelFrame.h"
#include "Spectrum.h"
#include "Volts.h"
#include "format/WaveformLog.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <span>
#include <vector>

class QPainter;

// Draws the amplitude spectra of waveform blocks (see Spectrum.h) as panels
// laid out as the waveforms' are (see PanelFrame): the title row, then the
// amplitude in dB (20·log10 of it, relative to 1 count or to 1 V) against
// frequency (or against the bin, where the block has no time axis), over
// the kSpectrumRangeDb below the panel's top, with the largest peak other
// than DC marked with its frequency (see spectrumPeak). On `axis` (a span,
// a logarithmic scale) only the bins it shows are drawn, and the levels
// and the peak are those of the shown bins. In volts every block must have
// its scale.
class SpectrumPlot {
public:
    SpectrumPlot(std::span<const LoggedWaveform> waveforms, SpectrumWindow window, SampleUnit unit,
                 const FrequencyAxis& axis = {});

    QSize size() const;
    QRect plotArea(int index) const;
    void paint(QPainter& painter) const;
    // As WaveformPlot::save.
    QString save(const QString& path, PictureFormat format, QImage* canvas = nullptr) const;

private:
    void paintPanel(QPainter& painter, int index) const;

    std::span<const LoggedWaveform> m_waveforms;
    SpectrumWindow m_window;
    SampleUnit m_unit;
    FrequencyAxis m_axis;
    std::vector<std::vector<double>> m_spectra;
};

inline constexpr double kSpectrumRangeDb = 120;

// 20·log10(amplitude).
double decibels(double amplitude);

// The levels a spectrum is drawn over, in dB: the top is the first multiple
// of 10 dB at least 1 dB above the largest level, the bottom
// kSpectrumRangeDb below it, or the last multiple of 10 dB at least 1 dB
// below the smallest level where that is higher. A zero amplitude has no
// level (minus infinity) and is drawn at the bottom.
struct DecibelRange {
    double bottom = 0;
    double top = 0;
};
DecibelRange decibelRange(double smallestAmplitude, double largestAmplitude);
// The height a bin is drawn at in `range`: its level, or the bottom.
double drawnLevel(double amplitude, const DecibelRange& range);

// The bin of the block's largest peak other than DC, the one pictures mark
// and name: largestPeak of the spectrum through `window` of its samples
// less their mean, which holds nothing of DC's image (Hann's bin 1 holds
// DC's level, flat top's bins 1 to 4 some of it), so that a signal on an
// offset is not marked at DC's level; the level shown is the drawn
// spectrum's at that bin. None for a flat block (every sample the same),
// whose spectrum is DC and the window's image of it. With `shown`, the
// largest among the bins it shows (DC never is one), none where it shows
// no bin but DC.
std::optional<int> spectrumPeak(const LoggedWaveform& waveform, SpectrumWindow window,
                                const std::optional<ShownBins>& shown = std::nullopt);

// Where a peak is: "1.25 kHz", or "bin 10" without a time axis.
QString peakLabel(const LoggedWaveform& waveform, int peak);

// The right of a spectrum panel's title row: "hann window   peak 1.25 kHz,
// 57.3 dB", or "hann window   no peak"; with `shown`, the peak among the
// bins it shows, and "hann window   no bin in the span" where it shows none.
QString spectrumFigures(const LoggedWaveform& waveform, std::span<const double> amplitudes, SpectrumWindow window,
                        const std::optional<ShownBins>& shown = std::nullopt);
