// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SpectrumPlot.h"

#include "PanelFrame.h"
#include "WaveformPlot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QColor kCurve(0x00, 0x60, 0xC0);
const QColor kPeak(0xC0, 0x20, 0x20);

QString number(double value)
{
    return QString::number(value, 'g', 4);
}

} // namespace

double decibels(double amplitude)
{
    return 20 * std::log10(amplitude);
}

QString engineeringHertz(double hertz, double scale)
{
    struct Prefix {
        double factor;
        const char* symbol;
    };
    static const Prefix prefixes[] = {{1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1.0, "Hz"}};
    Prefix prefix = prefixes[3];
    for (const Prefix& p : prefixes) {
        if (std::abs(scale) >= p.factor) {
            prefix = p;
            break;
        }
    }
    return number(hertz / prefix.factor) + QLatin1Char(' ') + QLatin1String(prefix.symbol);
}

QString peakLabel(const LoggedWaveform& w, std::span<const double> amplitudes)
{
    const auto peak = largestPeak(amplitudes);
    if (!peak)
        return {};
    if (!w.hasTimeAxis())
        return QStringLiteral("bin %1").arg(*peak);
    const double hertz = binFrequency(*peak, int(w.samples.size()), w.interval);
    return engineeringHertz(hertz, hertz);
}

QString spectrumFigures(const LoggedWaveform& w, std::span<const double> amplitudes, SpectrumWindow window)
{
    QString figures = spectrumWindowName(window) + QStringLiteral(" window");
    if (const auto peak = largestPeak(amplitudes))
        figures += QStringLiteral("   peak %1, %2 dB").arg(peakLabel(w, amplitudes)).arg(decibels(amplitudes[std::size_t(*peak)]), 0, 'f', 1);
    return figures;
}

SpectrumPlot::SpectrumPlot(std::span<const LoggedWaveform> waveforms, SpectrumWindow window, SampleUnit unit)
    : m_waveforms(waveforms)
    , m_window(window)
    , m_unit(unit)
{
    m_spectra.reserve(waveforms.size());
    for (const LoggedWaveform& w : waveforms)
        m_spectra.push_back(amplitudeSpectrum(sampleValues(w, unit), window));
}

QSize SpectrumPlot::size() const
{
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
    if (amplitudes.empty()) {
        PanelFrame::paintEmpty(painter, index, panelTitle(w), {});
        return;
    }
    const int n = int(w.samples.size());
    const bool timeAxis = w.hasTimeAxis();
    auto xOf = [&](int bin) { return timeAxis ? binFrequency(bin, n, w.interval) : double(bin); };

    // The top on a 10 dB step above the largest level; below it the range,
    // or less, down to the smallest level. A zero amplitude has no level
    // (minus infinity) and is drawn at the bottom.
    const auto [smallest, largest] = std::minmax_element(amplitudes.begin(), amplitudes.end());
    PanelAxes axes;
    axes.yMax = *largest > 0 ? std::ceil((decibels(*largest) + 1) / 10) * 10 : 0;
    axes.yMin = axes.yMax - kSpectrumRangeDb;
    if (*smallest > 0)
        axes.yMin = std::max(axes.yMin, std::floor((decibels(*smallest) - 1) / 10) * 10);
    axes.xMin = 0;
    axes.xMax = amplitudes.size() > 1 ? xOf(int(amplitudes.size()) - 1) : 1;
    const double span = axes.xMax;
    axes.xLabel = [timeAxis, span](double x, double) { return timeAxis ? engineeringHertz(x, span) : number(x); };
    axes.yLabel = [](double y, double) { return number(y); };
    axes.xName = timeAxis ? QStringLiteral("frequency")
                          : QStringLiteral("bin (interval \"%1\")").arg(QString::fromLatin1(w.intervalText.trimmed()));
    axes.yName = QStringLiteral("dB re 1 ") + (m_unit == SampleUnit::Volts ? QStringLiteral("V") : QStringLiteral("count"));
    const PanelFrame frame(index, axes);
    frame.paint(painter, panelTitle(w), spectrumFigures(w, amplitudes, m_window));

    auto pointOf = [&](int bin) {
        const double a = amplitudes[std::size_t(bin)];
        return frame.toPixel(xOf(bin), a > 0 ? std::max(decibels(a), axes.yMin) : axes.yMin);
    };
    QPainterPath curve;
    curve.moveTo(pointOf(0));
    for (int k = 1; k < int(amplitudes.size()); ++k)
        curve.lineTo(pointOf(k));
    QPen pen(kCurve, 1);
    pen.setCosmetic(true);
    painter.setClipRect(frame.area());
    painter.setPen(pen);
    painter.drawPath(curve);

    if (const auto peak = largestPeak(amplitudes)) {
        const QPointF at = pointOf(*peak);
        painter.setPen(QPen(kPeak, 1.5));
        painter.drawEllipse(at, 4, 4);
        const QString label = peakLabel(w, amplitudes);
        const int width = painter.fontMetrics().horizontalAdvance(label) + 4;
        // On the right of the mark, or on its left where the frame ends.
        const bool left = at.x() + 8 + width > frame.area().right();
        const QRectF box(left ? at.x() - 8 - width : at.x() + 8, std::max(at.y() - 8, double(frame.area().top() + 2)), width, 16);
        painter.drawText(box, (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, label);
    }
    painter.setClipping(false);
}

QString SpectrumPlot::save(const QString& path, OutputFormat format, QImage* canvas) const
{
    return savePaintedPicture(path, format, size(), [this](QPainter& painter) { paint(painter); }, canvas);
}
