// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SpectrumPlot.h"

#include "PanelFrame.h"
#include "SpectrumTable.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

namespace {

const QColor kPeak(0xC0, 0x20, 0x20);

// Four significant digits, so a tick value takes at most four digits before Qt's 'g' format turns
// to exponent notation.
QString number(double value)
{
    return QString::number(value, 'g', 4);
}

} // namespace

double decibels(double amplitude)
{
    // A zero amplitude gives minus infinity here, so callers test for a positive amplitude before
    // they use the level.
    return 20 * std::log10(amplitude);
}

DecibelRange decibelRange(double smallestAmplitude, double largestAmplitude)
{
    DecibelRange range;
    // The top is the level plus 1 dB, rounded up to a multiple of 10: an amplitude of 300 is 49.54
    // dB, and 50.54 rounds up to 60. With no positive amplitude the top is 0 dB.
    range.top = largestAmplitude > 0 ? std::ceil((decibels(largestAmplitude) + 1) / 10) * 10 : 0;
    range.bottom = range.top - kSpectrumRangeDb;
    if (smallestAmplitude > 0)
        range.bottom = std::max(range.bottom, std::floor((decibels(smallestAmplitude) - 1) / 10) * 10);
    return range;
}

double drawnLevel(double amplitude, const DecibelRange& range)
{
    // Levels under the bottom and zero amplitudes sit on the bottom edge, so every point of the
    // curve is finite.
    return amplitude > 0 ? std::max(decibels(amplitude), range.bottom) : range.bottom;
}

std::optional<int> spectrumPeak(const LoggedWaveform& w, SpectrumWindow window, const std::optional<ShownBins>& shown)
{
    // A window shapes DC into the bins beside it (Hann's bin 1 holds DC's
    // level): no peak of the signal's.
    const std::vector<double> counts = sampleValues(w, SampleUnit::Counts);
    // No two neighbouring samples differ. An empty or one-sample block also ends here, before the
    // mean divides by its size.
    if (std::adjacent_find(counts.begin(), counts.end(), std::not_equal_to<>()) == counts.end())
        return std::nullopt;
    // Nor is DC's image beside a signal: the bins are searched in the
    // spectrum of the samples less their mean, where it is gone. A scale
    // in volts moves no bin, so counts serve either unit.
    double sum = 0;
    for (const double sample : counts)
        sum += sample;
    const double mean = sum / double(counts.size());
    std::vector<double> centred(counts.size());
    std::transform(counts.begin(), counts.end(), centred.begin(), [mean](double s) { return s - mean; });
    const std::vector<double> spectrum = amplitudeSpectrum(centred, window);
    if (!shown)
        return largestPeak(spectrum);
    // DC stays first, as largestPeak judges the rounding against it.
    const int first = std::max(shown->first, 1);
    // The last bin is cut to the spectrum's own end.
    const int last = std::min(shown->last, int(spectrum.size()) - 1);
    if (first > last)
        return std::nullopt;
    // The part is DC, then bins first to last, so index p of the part is bin first + p - 1. With
    // first 5 and last 9, a peak at index 3 is bin 7.
    std::vector<double> part{spectrum.front()};
    part.insert(part.end(), spectrum.begin() + first, spectrum.begin() + last + 1);
    const auto peak = largestPeak(part);
    if (!peak)
        return std::nullopt;
    return first + *peak - 1;
}

QString peakLabel(const LoggedWaveform& w, int peak)
{
    if (!w.hasTimeAxis())
        return QStringLiteral("bin %1").arg(peak);
    const double hertz = binFrequency(peak, int(w.samples.size()), w.interval);
    // With 4000 samples 1e-4 s apart, bin 10 is 10 / (4000 · 1e-4) = 25 Hz.
    return engineeringHertz(hertz, hertz);
}

QString spectrumFigures(const LoggedWaveform& w, std::span<const double> amplitudes, SpectrumWindow window,
                        const std::optional<ShownBins>& shown)
{
    QString figures = spectrumWindowName(window) + QStringLiteral(" window");
    if (amplitudes.empty())
        return figures;
    // An empty span is named before any search is made.
    if (shown && shown->empty())
        figures += QStringLiteral("   no bin in the span");
    else if (const auto peak = spectrumPeak(w, window, shown))
        figures += QStringLiteral("   peak %1, %2 dB").arg(peakLabel(w, *peak)).arg(decibels(amplitudes[std::size_t(*peak)]), 0, 'f', 1);
    else
        figures += QStringLiteral("   no peak");
    return figures;
}

SpectrumPlot::SpectrumPlot(std::span<const LoggedWaveform> waveforms, SpectrumWindow window, SampleUnit unit,
                           const FrequencyAxis& axis)
    : m_waveforms(waveforms)
    , m_window(window)
    , m_unit(unit)
    , m_axis(axis)
{
    // Each spectrum is computed once, here, and every paint reuses it. The span does not own the
    // blocks, so they must outlive the plot.
    m_spectra.reserve(waveforms.size());
    for (const LoggedWaveform& w : waveforms)
        m_spectra.push_back(waveformSpectrum(w, window, unit));
}

QSize SpectrumPlot::size() const
{
    // The panels are stacked from top to bottom, one for each block.
    return {kPanelWidth, kPanelHeight * int(m_waveforms.size())};
}

QRect SpectrumPlot::plotArea(int index) const
{
    return panelPlotArea(index);
}

void SpectrumPlot::paint(QPainter& painter) const
{
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    for (int i = 0; i < int(m_waveforms.size()); ++i)
        paintPanel(painter, i);
}

void SpectrumPlot::paintPanel(QPainter& painter, int index) const
{
    const LoggedWaveform& w = m_waveforms[std::size_t(index)];
    const std::vector<double>& amplitudes = m_spectra[std::size_t(index)];
    // A block with no samples has an empty spectrum and gets a frame with no axes.
    if (amplitudes.empty()) {
        PanelFrame::paintEmpty(painter, index, panelTitle(w), {});
        return;
    }
    const int n = int(w.samples.size());
    const bool timeAxis = w.hasTimeAxis();
    auto xOf = [&](int bin) { return timeAxis ? binFrequency(bin, n, w.interval) : double(bin); };
    const int bins = int(amplitudes.size());
    const ShownBins shown = shownBins(bins, n, w.interval, m_axis);

    // The levels of the bins shown, or of them all where none is.
    const auto from = amplitudes.begin() + (shown.empty() ? 0 : shown.first);
    // With no bin shown, the range is taken over the whole spectrum, which is never empty here, so
    // minmax_element always has a value to read.
    const auto to = shown.empty() ? amplitudes.end() : amplitudes.begin() + shown.last + 1;
    const auto [smallest, largest] = std::minmax_element(from, to);
    const DecibelRange levels = decibelRange(*smallest, *largest);
    PanelAxes axes;
    axes.yMax = levels.top;
    axes.yMin = levels.bottom;
    axes.xMin = shown.low;
    axes.xMax = shown.high;
    axes.xLogarithmic = m_axis.logarithmic;
    // The larger end of the axis, by magnitude, sets the unit prefix for every tick label.
    const double span = std::max(std::abs(axes.xMin), std::abs(axes.xMax));
    axes.xLabel = [timeAxis, span](double x, double step) {
        return timeAxis ? tickLabel(x, step, AxisUnit::Hertz, span) : number(x);
    };
    axes.yLabel = [](double y, double) { return number(y); };
    axes.xName = timeAxis ? QStringLiteral("frequency")
                          : QStringLiteral("bin (interval \"%1\")").arg(QString::fromLatin1(w.intervalText.trimmed()));
    axes.yName = QStringLiteral("dB re 1 ") + (m_unit == SampleUnit::Volts ? QStringLiteral("V") : QStringLiteral("count"));
    const PanelFrame frame(index, axes);
    // Only on a plain linear axis with no span does the peak search cover every bin.
    const bool wholeAxis = !m_axis.span && !m_axis.logarithmic;
    frame.paint(painter, panelTitle(w), spectrumFigures(w, amplitudes, m_window, wholeAxis ? std::nullopt : std::optional(shown)));
    if (shown.empty()) {
        // Clipping is turned off on both ways out, so the next panel and the caller draw
        // unclipped.
        painter.setClipping(false);
        return;
    }

    auto pointOf = [&](int bin) { return frame.toPixel(xOf(bin), drawnLevel(amplitudes[std::size_t(bin)], levels)); };
    // A bin past either end, where there is one, carries the line to the
    // frame's edge; the frame clips it.
    const int firstDrawn = std::max(shown.first - 1, m_axis.logarithmic ? 1 : 0);
    const int lastDrawn = std::min(shown.last + 1, bins - 1);
    QPainterPath curve;
    curve.moveTo(pointOf(firstDrawn));
    for (int k = firstDrawn + 1; k <= lastDrawn; ++k)
        curve.lineTo(pointOf(k));
    frame.drawCurve(painter, curve);

    if (const auto peak = spectrumPeak(w, m_window, wholeAxis ? std::nullopt : std::optional(shown))) {
        const QPointF at = pointOf(*peak);
        painter.setPen(QPen(kPeak, 1.5));
        painter.drawEllipse(at, 4, 4);
        const QString label = peakLabel(w, *peak);
        const int width = painter.fontMetrics().horizontalAdvance(label) + 4;
        // On the right of the mark, or on its left where the frame ends.
        const bool left = at.x() + 8 + width > frame.area().right();
        // The 16 px box is centred on the mark, but it never starts higher than 2 px below the
        // frame's top.
        const QRectF box(left ? at.x() - 8 - width : at.x() + 8, std::max(at.y() - 8, double(frame.area().top() + 2)), width, 16);
        painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
    }
    painter.setClipping(false);
}

QString SpectrumPlot::save(const QString& path, PictureFormat format, QImage* canvas) const
{
    return savePaintedPicture(path, format, size(), [this](QPainter& painter) { paint(painter); }, canvas);
}
