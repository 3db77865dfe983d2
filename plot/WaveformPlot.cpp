// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WaveformPlot.h"

#include "AxisSteps.h"
#include "judge/Figures.h"
#include "OutputFormats.h"
#include "PlotMessages.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

QString number(double value)
{
    return QString::number(value == 0 ? 0.0 : value, 'g', 4);
}

} // namespace

QString panelStatistics(const LoggedWaveform& w, SampleUnit unit)
{
    if (w.samples.empty())
        return {};
    const Measurements m = measureWaveform(w, unit);
    QStringList shown;
    for (const Figure& figure : figureTable()) {
        if (!figure.onPanel)
            continue;
        double value = *figure.of(m);
        QString text;
        if (unit == SampleUnit::Volts) {
            if (figure.besidePeakToPeak)
                value = shownBesidePeakToPeak(value, *m.peakToPeak);
            text = number(value) + QStringLiteral(" V");
        } else if (figure.countsDecimals == 0) {
            text = QString::number(value);
        } else {
            // To a tenth, with no "-0.0" for a mean that rounds to nothing.
            double tenths = std::round(value * 10) / 10;
            if (tenths == 0)
                tenths = 0;
            text = QString::number(tenths, 'f', 1);
        }
        shown << QLatin1String(figure.label) + QLatin1Char(' ') + text;
    }
    return shown.join(QStringLiteral("   "));
}

WaveformPlot::WaveformPlot(std::span<const LoggedWaveform> waveforms, SampleUnit unit)
    : m_waveforms(waveforms)
    , m_unit(unit)
{
}

QSize WaveformPlot::size() const
{
    return {kWidth, kPanelHeight * int(m_waveforms.size())};
}

QRect WaveformPlot::plotArea(int index) const
{
    return panelPlotArea(index);
}

void WaveformPlot::paint(QPainter& painter) const
{
    painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
    for (int i = 0; i < int(m_waveforms.size()); ++i)
        paintPanel(painter, i);
}

void WaveformPlot::paintPanel(QPainter& painter, int index) const
{
    const LoggedWaveform& w = m_waveforms[std::size_t(index)];
    if (w.samples.empty()) {
        PanelFrame::paintEmpty(painter, index, panelTitle(w), {});
        return;
    }

    // Ranges: x over the whole block, 4000 sample intervals (times the
    // interval), so that a capture cut short visibly ends early; y from the
    // samples with a little room above and below.
    const std::vector<double> values = sampleValues(w, m_unit);
    const auto [lowIt, highIt] = std::minmax_element(values.begin(), values.end());
    const double low = *lowIt;
    const double high = *highIt;
    // A flat block gets a count's room either way.
    const double oneCount = m_unit == SampleUnit::Volts ? countsToVolts(1, *w.voltsPerDivision) : 1.0;
    const double pad = high > low ? (high - low) * 0.05 : oneCount;
    const double xScale = w.hasTimeAxis() ? w.interval : 1.0;
    PanelAxes axes;
    axes.xMin = 0;
    axes.xMax = WaveformBlock::kSampleCount * xScale;
    axes.yMin = low - pad;
    axes.yMax = high + pad;
    const double xMax = axes.xMax;
    const bool timeAxis = w.hasTimeAxis();
    axes.xLabel = [timeAxis, xMax](double x, double step) { return tickLabel(x, step, timeAxis, xMax); };
    axes.yLabel = [](double y, double step) { return tickLabel(y, step, false); };
    axes.xName = w.hasTimeAxis()
        ? QStringLiteral("time")
        : QStringLiteral("sample index (interval \"%1\")").arg(QString::fromLatin1(w.intervalText.trimmed()));
    axes.yName = QStringLiteral("value (%1)").arg(unitSymbol(m_unit));
    const PanelFrame frame(index, axes);
    frame.paint(painter, panelTitle(w), panelStatistics(w, m_unit));

    QPainterPath curve;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const QPointF point = frame.toPixel(w.indices[i] * xScale, values[i]);
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    frame.drawCurve(painter, curve);
    painter.setClipping(false);
}

QString WaveformPlot::save(const QString& path, PictureFormat format, QImage* canvas) const
{
    return savePaintedPicture(path, format, size(), [this](QPainter& painter) { paint(painter); }, canvas);
}

QString WaveformPlot::save(const QString& path) const
{
    return save(path, *exportFormat(path, OutputFormat::Kind::Picture, Product::Waveforms).picture);
}
