#include "WaveformPlot.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

constexpr int kLeftMargin = 70;
constexpr int kRightMargin = 20;
constexpr int kTopMargin = 34;
constexpr int kBottomMargin = 36;

const QColor kCurve(0x00, 0x60, 0xC0);
const QColor kGrid(0xD8, 0xD8, 0xD8);

struct Prefix {
    double factor;
    const char* symbol;
};

// The step between ticks: 1, 2 or 5 times a power of ten, for about
// `count` ticks over `span`.
double NiceStep(double span, int count)
{
    if (!(span > 0))
        return 1;
    const double raw = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * power)
            return m * power;
    }
    return 10 * power;
}

Prefix PrefixFor(double scale)
{
    static const Prefix prefixes[] = {{1.0, "s"}, {1e-3, "ms"}, {1e-6, "\u00b5s"}, {1e-9, "ns"}};
    for (const Prefix& prefix : prefixes) {
        if (scale >= prefix.factor)
            return prefix;
    }
    return prefixes[3];
}

QString Number(double value)
{
    return QString::number(value, 'g', 4);
}

} // namespace

QString EngineeringSeconds(double seconds, double scale)
{
    const Prefix prefix = PrefixFor(std::abs(scale));
    return Number(seconds / prefix.factor) + QLatin1Char(' ') + QString::fromUtf8(prefix.symbol);
}

WaveformPlot::WaveformPlot(const std::vector<LoggedWaveform>& waveforms)
    : m_waveforms(waveforms)
{
}

QSize WaveformPlot::Size() const
{
    return {kWidth, kPanelHeight * int(m_waveforms.size())};
}

QRect WaveformPlot::PlotArea(int index) const
{
    return QRect(kLeftMargin, index * kPanelHeight + kTopMargin, kWidth - kLeftMargin - kRightMargin,
                 kPanelHeight - kTopMargin - kBottomMargin);
}

void WaveformPlot::Paint(QPainter& painter) const
{
    painter.fillRect(QRect(QPoint(0, 0), Size()), Qt::white);
    for (int i = 0; i < int(m_waveforms.size()); ++i)
        PaintPanel(painter, i);
}

void WaveformPlot::PaintPanel(QPainter& painter, int index) const
{
    const LoggedWaveform& w = m_waveforms[std::size_t(index)];
    const QRect area = PlotArea(index);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);

    // Title.
    QString title = QString::fromLatin1(w.command.isEmpty() ? QByteArray("waveform") : w.command)
        + QStringLiteral("   channel %1").arg(w.channel);
    if (!w.stamp.isEmpty())
        title += QStringLiteral("   ") + QString::fromLatin1(w.stamp);
    if (!w.HasTimeAxis())
        title += QStringLiteral("   (interval \"%1\": plotted against the sample index)")
                     .arg(QString::fromLatin1(w.intervalText.trimmed()));
    if (w.samples.size() != std::size_t(kFullBlockSamples))
        title += QStringLiteral("   (%1 of %2 samples)").arg(w.samples.size()).arg(kFullBlockSamples);
    painter.setPen(Qt::black);
    painter.drawText(QRect(kLeftMargin, index * kPanelHeight + 6, area.width(), kTopMargin - 8),
                     Qt::AlignLeft | Qt::AlignVCenter, title);

    if (w.samples.empty()) {
        painter.drawRect(area);
        return;
    }

    // Ranges: x from the sample indices (times the interval), y from the
    // samples with a little room above and below.
    const auto [lowIt, highIt] = std::minmax_element(w.samples.begin(), w.samples.end());
    const double low = *lowIt;
    const double high = *highIt;
    const double pad = high > low ? (high - low) * 0.05 : 1.0;
    const double yMin = low - pad;
    const double yMax = high + pad;
    const auto [firstIt, lastIt] = std::minmax_element(w.indices.begin(), w.indices.end());
    const double xScale = w.HasTimeAxis() ? w.interval : 1.0;
    const double xMin = *firstIt * xScale;
    const double xMax = std::max(*lastIt * xScale, xMin + xScale);

    auto toX = [&](double x) { return area.left() + (x - xMin) / (xMax - xMin) * area.width(); };
    auto toY = [&](double y) { return area.bottom() - (y - yMin) / (yMax - yMin) * area.height(); };

    // Grid and tick labels.
    const double xStep = NiceStep(xMax - xMin, 10);
    const double yStep = NiceStep(yMax - yMin, 6);
    for (double x = std::ceil(xMin / xStep) * xStep; x <= xMax + xStep * 1e-9; x += xStep) {
        const double px = toX(x);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        painter.setPen(Qt::black);
        const QString label = w.HasTimeAxis() ? EngineeringSeconds(x, xMax - xMin) : Number(x);
        painter.drawText(QRectF(px - 40, area.bottom() + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop, label);
    }
    for (double y = std::ceil(yMin / yStep) * yStep; y <= yMax; y += yStep) {
        const double py = toY(y);
        painter.setPen(kGrid);
        painter.drawLine(QPointF(area.left(), py), QPointF(area.right(), py));
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, py - 8, kLeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter, Number(y));
    }
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area);
    painter.drawText(QRect(kLeftMargin, area.bottom() + 18, area.width(), 16), Qt::AlignRight | Qt::AlignTop,
                     w.HasTimeAxis() ? QStringLiteral("time") : QStringLiteral("sample index"));

    // The curve.
    QPainterPath curve;
    for (std::size_t i = 0; i < w.samples.size(); ++i) {
        const QPointF point(toX(w.indices[i] * xScale), toY(w.samples[i]));
        if (i == 0)
            curve.moveTo(point);
        else
            curve.lineTo(point);
    }
    painter.setClipRect(area);
    painter.setPen(QPen(kCurve, 1.2));
    painter.drawPath(curve);
    painter.setClipping(false);

    // Statistics in the corner.
    const double mean = std::accumulate(w.samples.begin(), w.samples.end(), 0.0) / double(w.samples.size());
    const QString stats = QStringLiteral("min %1   max %2   mean %3").arg(low).arg(high).arg(mean, 0, 'f', 1);
    const QRect corner = QRect(area.right() - 260, area.top() + 4, 254, 18);
    painter.fillRect(corner, QColor(255, 255, 255, 220));
    painter.setPen(Qt::black);
    painter.drawText(corner, Qt::AlignRight | Qt::AlignVCenter, stats);
}

QString WaveformPlot::Save(const QString& path) const
{
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(Size());
        svg.setViewBox(QRect(QPoint(0, 0), Size()));
        svg.setTitle(QStringLiteral("Waveforms"));
        QPainter painter;
        if (!painter.begin(&svg))
            return QStringLiteral("cannot write %1").arg(path);
        Paint(painter);
        painter.end();
        return {};
    }
    QImage image(Size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        Paint(painter);
    }
    if (!image.save(path, "PNG"))
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}
