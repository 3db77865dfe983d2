// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WaveformPlot.h"

#include "Measurements.h"
#include "PlotMessages.h"
#include "SpectrumPlot.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

const QColor kCurve(0x00, 0x60, 0xC0);

QString number(double value)
{
    return QString::number(value == 0 ? 0.0 : value, 'g', 4);
}

} // namespace

QString panelTitle(const LoggedWaveform& w)
{
    QString title = QStringLiteral("block %1   ").arg(w.number)
        + QString::fromLatin1(w.command.isEmpty() ? QByteArray("waveform") : w.command)
        + QStringLiteral("   channel %1").arg(w.channel);
    if (!w.stamp.isEmpty())
        title += QStringLiteral("   ") + QString::fromLatin1(w.stamp);
    if (w.samples.size() != std::size_t(WaveformBlock::kSampleCount))
        title += QStringLiteral("   ") + samplesArrived(w.samples.size());
    return title;
}

QString panelStatistics(const LoggedWaveform& w, SampleUnit unit)
{
    if (w.samples.empty())
        return {};
    const std::vector<double> values = sampleValues(w, unit);
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    const double mean = std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
    if (unit == SampleUnit::Volts)
        return QStringLiteral("min %1 V   max %2 V   mean %3 V")
            .arg(number(*low), number(*high), number(shownBesidePeakToPeak(mean, *high - *low)));
    // To a tenth, with no "-0.0" for a mean that rounds to nothing.
    double tenths = std::round(mean * 10) / 10;
    if (tenths == 0)
        tenths = 0;
    return QStringLiteral("min %1   max %2   mean %3").arg(*low).arg(*high).arg(tenths, 0, 'f', 1);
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
    // A one-pixel cosmetic pen takes Qt's direct line drawing, some twenty
    // times faster than stroking a wider pen over 4000 points.
    QPen pen(kCurve, 1);
    pen.setCosmetic(true);
    painter.setClipRect(frame.area());
    painter.setPen(pen);
    painter.drawPath(curve);
    painter.setClipping(false);
}

QString WaveformPlot::save(const QString& path, OutputFormat format, QImage* canvas) const
{
    return savePaintedPicture(path, format, size(), [this](QPainter& painter) { paint(painter); }, canvas);
}

QString savePaintedPicture(const QString& path, OutputFormat format, QSize size,
                           const std::function<void(QPainter&)>& paint, QImage* canvas)
{
    // Drawn into memory first: QSvgGenerator reports no write error, and
    // libpng prints its own on a failed write. A page is small beside the
    // log, and its bytes then go out through a checked file.
    QBuffer bytes;
    bytes.open(QIODevice::WriteOnly);
    const QString name = path == QLatin1String("-") ? QStringLiteral("standard output") : path;
    if (format == OutputFormat::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&bytes);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setTitle(QStringLiteral("Waveforms"));
        QPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("cannot draw %1").arg(name);
        paint(painter);
        painter.end();
    } else {
        const bool reuse = canvas && canvas->size() == size;
        QImage own = reuse ? QImage() : QImage(size, QImage::Format_RGB32);
        QImage& image = reuse ? *canvas : own;
        if (image.isNull())
            return QStringLiteral("cannot draw %1: not enough memory for %2 by %3 pixels").arg(name).arg(size.width()).arg(size.height());
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
        }
        if (!image.save(&bytes, "PNG"))
            return QStringLiteral("cannot draw %1: the PNG could not be made").arg(name);
    }
    OutputFile file(path);
    if (!file.open() || file.write(bytes.data()) != bytes.data().size() || !file.commit())
        return file.message();
    return {};
}

QString pagePath(const QString& path, int page)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QString name = info.completeBaseName() + QStringLiteral("-%1").arg(page) + suffix;
    return info.path() == QLatin1String(".") && !path.startsWith(QLatin1String("./")) ? name : info.path() + QLatin1Char('/') + name;
}

PagedPictures::PagedPictures(const QString& path, OutputFormat format, int perPage, const PanelContent& content)
    : m_path(path)
    , m_format(format)
    , m_content(content)
    , m_perPage(std::size_t(std::clamp(perPage, 1, kMaxPanelsPerPage)))
{
    m_page.reserve(m_perPage);
}

bool PagedPictures::add(LoggedWaveform&& waveform)
{
    if (!m_saved.error.isEmpty())
        return false;
    // A full page goes out once another waveform shows it is not the only one.
    if (m_page.size() == m_perPage) {
        if (m_path == QLatin1String("-")) {
            m_saved.error = QStringLiteral("standard output takes one picture, and more than %1 blocks need pages; "
                                           "choose --blocks, --per-page or a file")
                                .arg(m_perPage);
            m_page.clear();
            return false;
        }
        if (!writePage(pagePath(m_path, int(m_saved.paths.size()) + 1)))
            return false;
    }
    m_page.push_back(std::move(waveform));
    ++m_count;
    return true;
}

SavedPictures PagedPictures::finish()
{
    if (m_saved.error.isEmpty() && !m_page.empty())
        writePage(m_saved.paths.isEmpty() ? m_path : pagePath(m_path, int(m_saved.paths.size()) + 1));
    return m_saved;
}

bool PagedPictures::writePage(const QString& file)
{
    const QSize size(kPanelWidth, kPanelHeight * int(m_page.size()));
    if (m_format == OutputFormat::Png && m_page.size() == m_perPage && m_canvas.isNull())
        m_canvas = QImage(size, QImage::Format_RGB32);
    if (m_content.spectrum)
        m_saved.error = SpectrumPlot(m_page, m_content.window, m_content.unit).save(file, m_format, &m_canvas);
    else
        m_saved.error = WaveformPlot(m_page, m_content.unit).save(file, m_format, &m_canvas);
    m_page.clear();
    if (!m_saved.error.isEmpty())
        return false;
    m_saved.paths << file;
    return true;
}

SavedPictures savePictures(std::span<const LoggedWaveform> waveforms, const QString& path, int perPage)
{
    PagedPictures pictures(path, formatOfName(path), perPage);
    for (const LoggedWaveform& waveform : waveforms) {
        if (!pictures.add(LoggedWaveform(waveform)))
            break;
    }
    return pictures.finish();
}
