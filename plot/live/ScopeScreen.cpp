// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ScopeScreen.h"

#include "WaveformPlot.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 16;
constexpr int kTopMargin = 12;
constexpr int kBottomMargin = 52;  // tick labels, then the status line
constexpr int kStatusHeight = 20;

const QColor kBackground(0x10, 0x14, 0x18);
const QColor kGrid(0x3A, 0x42, 0x4A);
const QColor kCentreLines(0x5A, 0x64, 0x6E);
const QColor kText(0xD8, 0xDC, 0xE0);

// 1, 2 or 5 times a power of ten, the smallest at least `raw`.
double divisionStep(double raw)
{
    if (!(raw > 0))
        return 1;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (raw <= m * power * (1 + 1e-12))
            return m * power;
    }
    return 10 * power;
}

} // namespace

QColor ScopeScreen::channelColour(int channel)
{
    // The colours scopes give their channels: yellow, cyan, magenta, green.
    static const QColor colours[] = {QColor(0xF0, 0xD0, 0x20), QColor(0x20, 0xC8, 0xF0), QColor(0xF0, 0x50, 0xD0),
                                     QColor(0x40, 0xE0, 0x60)};
    return colours[std::size_t(std::max(channel - 1, 0)) % std::size(colours)];
}

QRect ScopeScreen::plotArea(const QRect& rect)
{
    return rect.adjusted(kLeftMargin, kTopMargin, -kRightMargin, -kBottomMargin);
}

double ScopeScreen::scaleOf(const LoggedWaveform& block) const
{
    const LoggedWaveform& first = *blocks.front();
    if (!first.hasTimeAxis())
        return 1;
    // A block without an interval of its own shares the first one's.
    return block.hasTimeAxis() ? block.interval : first.interval;
}

ScopeScreen::Range ScopeScreen::fullX() const
{
    const double scale = blocks.empty() ? 1 : scaleOf(*blocks.front());
    return {0, (WaveformBlock::kSampleCount - 1) * scale};
}

ScopeScreen::Range ScopeScreen::visibleX() const
{
    const Range full = fullX();
    const double span = full.high - full.low;
    return {full.low + viewStart * span, full.low + viewEnd * span};
}

ScopeScreen::Range ScopeScreen::countsUp() const
{
    int low = std::numeric_limits<int>::max();
    int high = std::numeric_limits<int>::min();
    for (const LoggedWaveform* block : blocks) {
        if (block->samples.empty())
            continue;
        const auto [lowIt, highIt] = std::minmax_element(block->samples.begin(), block->samples.end());
        low = std::min<int>(low, *lowIt);
        high = std::max<int>(high, *highIt);
    }
    if (low > high)
        return {-4, 4};
    // Eight divisions of a round size that hold every sample, with a little
    // room above and below.
    const double pad = high > low ? (high - low) * 0.05 : 1.0;
    double step = divisionStep((high - low + 2 * pad) / kDivisionsUp);
    double bottom = std::floor((low - pad) / step) * step;
    while (bottom + kDivisionsUp * step < high + pad) {
        step = divisionStep(step * 1.01);
        bottom = std::floor((low - pad) / step) * step;
    }
    return {bottom, bottom + kDivisionsUp * step};
}

double ScopeScreen::toScreenX(const QRect& area, double x) const
{
    const Range view = visibleX();
    return area.left() + (x - view.low) / (view.high - view.low) * area.width();
}

double ScopeScreen::fromScreenX(const QRect& area, double px) const
{
    const Range view = visibleX();
    return view.low + (px - area.left()) / area.width() * (view.high - view.low);
}

double ScopeScreen::toScreenY(const QRect& area, double y) const
{
    const Range up = countsUp();
    return area.bottom() - (y - up.low) / (up.high - up.low) * area.height();
}

void ScopeScreen::paint(QPainter& painter, const QRect& rect) const
{
    painter.fillRect(rect, kBackground);
    const QRect area = plotArea(rect);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QFontMetrics metrics(font);

    // The grid: dotted divisions, the centre lines stronger.
    for (int i = 0; i <= kDivisionsAcross; ++i) {
        const double x = area.left() + double(area.width()) * i / kDivisionsAcross;
        painter.setPen(QPen(i == kDivisionsAcross / 2 ? kCentreLines : kGrid, 1, i % kDivisionsAcross ? Qt::DotLine : Qt::SolidLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (int i = 0; i <= kDivisionsUp; ++i) {
        const double y = area.top() + double(area.height()) * i / kDivisionsUp;
        painter.setPen(QPen(i == kDivisionsUp / 2 ? kCentreLines : kGrid, 1, i % kDivisionsUp ? Qt::DotLine : Qt::SolidLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }

    const QRect statusRow(rect.left() + 8, rect.bottom() - kStatusHeight, rect.width() - 16, kStatusHeight);
    painter.setPen(kText);
    painter.drawText(statusRow, Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(status, Qt::ElideRight, statusRow.width()));

    if (blocks.empty()) {
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, placeholder);
        return;
    }

    // Tick labels at the divisions: time across (or the sample index), counts up.
    const LoggedWaveform& first = *blocks.front();
    const Range view = visibleX();
    const Range up = countsUp();
    for (int i = 0; i <= kDivisionsAcross; ++i) {
        const double px = area.left() + double(area.width()) * i / kDivisionsAcross;
        const double x = view.low + (view.high - view.low) * i / kDivisionsAcross;
        const QString label = first.hasTimeAxis() ? engineeringSeconds(x, view.high - view.low)
                                                  : QString::number(x, 'f', view.high - view.low < 20 ? 1 : 0);
        // The last label ends at its line, inside the screen.
        const QRectF box = i == kDivisionsAcross ? QRectF(px - 80, area.bottom() + 4, 80, 16)
                                                 : QRectF(px - 40, area.bottom() + 4, 80, 16);
        painter.drawText(box, (i == kDivisionsAcross ? Qt::AlignRight : Qt::AlignHCenter) | Qt::AlignTop, label);
    }
    for (int i = 0; i <= kDivisionsUp; ++i) {
        const double py = area.bottom() - double(area.height()) * i / kDivisionsUp;
        const double y = up.low + (up.high - up.low) * i / kDivisionsUp;
        painter.drawText(QRectF(rect.left(), py - 8, kLeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(y, 'g', 6));
    }
    const QString perDivision = first.hasTimeAxis()
        ? engineeringSeconds((view.high - view.low) / kDivisionsAcross, (view.high - view.low) / kDivisionsAcross)
            + QStringLiteral("/div")
        : QStringLiteral("sample index (interval \"%1\")").arg(QString::fromLatin1(first.intervalText.trimmed()));
    painter.drawText(QRect(area.left(), area.bottom() + 18, area.width(), 16), Qt::AlignRight | Qt::AlignTop, perDivision);

    // The curves, the first block's last so that it lies on top.
    painter.setClipRect(area);
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const LoggedWaveform& block = **it;
        const double scale = scaleOf(block);
        QPainterPath curve;
        for (std::size_t i = 0; i < block.samples.size(); ++i) {
            const QPointF point(toScreenX(area, block.indices[i] * scale), toScreenY(area, block.samples[i]));
            if (i == 0)
                curve.moveTo(point);
            else
                curve.lineTo(point);
        }
        // A one-pixel cosmetic pen takes Qt's direct line drawing, as in the
        // batch pictures.
        QPen pen(channelColour(block.channel), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(curve);
    }
    painter.setClipping(false);

    // The legend: a swatch and the command and channel of each block.
    int y = area.top() + 6;
    for (const LoggedWaveform* block : blocks) {
        const QString text = QString::fromLatin1(block->command.isEmpty() ? QByteArray("waveform") : block->command)
            + QStringLiteral("   channel %1").arg(block->channel);
        const QRect box(area.left() + 8, y, metrics.horizontalAdvance(text) + 34, metrics.height() + 4);
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.fillRect(QRect(box.left() + 6, box.center().y() - 1, 18, 3), channelColour(block->channel));
        painter.setPen(kText);
        painter.drawText(box.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += box.height() + 2;
    }
}

std::optional<ScopeScreen::Sample> ScopeScreen::nearestSample(const QRect& rect, QPointF position) const
{
    const QRect area = plotArea(rect);
    if (!QRectF(area).adjusted(-4, -4, 4, 4).contains(position))
        return std::nullopt;
    std::optional<Sample> nearest;
    double best = std::numeric_limits<double>::infinity();
    for (const LoggedWaveform* block : blocks) {
        if (block->samples.empty())
            continue;
        const double scale = scaleOf(*block);
        const double index = fromScreenX(area, position.x()) / scale;
        // The samples either side of the pointer, by index.
        const auto after = std::lower_bound(block->indices.begin(), block->indices.end(), index);
        const std::size_t at = std::size_t(after - block->indices.begin());
        for (const std::size_t i : {at == 0 ? 0 : at - 1, std::min(at, block->samples.size() - 1)}) {
            const QPointF point(toScreenX(area, block->indices[i] * scale), toScreenY(area, block->samples[i]));
            const double distance = std::hypot(point.x() - position.x(), point.y() - position.y());
            if (distance < best) {
                best = distance;
                nearest = Sample{block, i, point};
            }
        }
    }
    return nearest;
}

QString ScopeScreen::describe(const Sample& sample) const
{
    const LoggedWaveform& block = *sample.block;
    const int index = block.indices[sample.index];
    const QString at = blocks.front()->hasTimeAxis()
        ? engineeringSeconds(index * scaleOf(block), fullX().high) + QStringLiteral(" (sample %1)").arg(index)
        : QStringLiteral("sample %1").arg(index);
    return QStringLiteral("channel %1   %2   %3").arg(block.channel).arg(at).arg(block.samples[sample.index]);
}
