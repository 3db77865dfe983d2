// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ScopeScreen.h"

#include "plot/AxisSteps.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>

namespace {

// The area of the curves sits inside these margins; the left one also holds the up axis's labels,
// which are drawn right-aligned in its first kLeftMargin - 6 pixels.
constexpr int kLeftMargin = 64;
constexpr int kRightMargin = 16;
constexpr int kTopMargin = 12;
// The 36 rows are the tick labels, 16 pixels drawn from 4 below the area, then the caption, 16
// pixels from 20 below.
constexpr int kLabelRows = 36;  // tick labels, then the caption
// The same gap is kept below the status lines and between their top and the label rows.
constexpr int kStatusGap = 4;
// The least room between two labels across, beyond their own width.
constexpr int kLabelGap = 12;

// The background fills the whole rect; the grid and frame, the stronger centre line, all text and
// the cursors each take one of these.
const QColor kBackground(0x10, 0x14, 0x18);
const QColor kGrid(0x3A, 0x42, 0x4A);
const QColor kCentreLines(0x5A, 0x64, 0x6E);
const QColor kText(0xD8, 0xDC, 0xE0);
const QColor kCursor(0xFF, 0x8C, 0x40);

// A status line laid out in `width`: wrapped at spaces, or anywhere in a
// word longer than the line (a path).
class WrappedLine {
public:
    // Each line made takes the full `width` and sits under the last, so `y` ends as the height of
    // the whole wrapped text.
    WrappedLine(const QString& text, const QFont& font, int width)
        : m_layout(text, font)
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        m_layout.setTextOption(option);
        m_layout.beginLayout();
        qreal y = 0;
        // createLine stops giving valid lines once all the text is placed; an empty text gives
        // none.
        for (QTextLine line = m_layout.createLine(); line.isValid(); line = m_layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        m_layout.endLayout();
        // Rounded up to whole pixels, and never under one line of the font, so an empty status
        // line still takes a line's room.
        m_height = std::max(int(std::ceil(y)), QFontMetrics(font).height());
    }
    int height() const { return m_height; }
    void draw(QPainter& painter, QPointF at) const { m_layout.draw(&painter, at); }

private:
    QTextLayout m_layout;
    int m_height = 0;
};

// The status lines laid out lately, for the layout and the painting of a
// frame and for the frames after it: laying text out is most of what a
// line costs, and most lines stay as they were from one block to the next
// (the other channel's figures, the source's state). A layout holds the
// font engines of the thread that made it, hence one cache a thread.
std::shared_ptr<const WrappedLine> wrapped(const QString& text, const QFont& font, int width)
{
    // A kept layout is reused only for the same text, font and width: a window resized to another
    // width lays every line out again.
    struct Kept {
        QString text;
        QFont font;
        int width;
        std::shared_ptr<const WrappedLine> line;
    };
    // A hit does not move its entry, so the entry dropped when the cache is full is always the one
    // put in first.
    constexpr std::size_t kKept = 16;
    thread_local std::deque<Kept> kept;
    for (const Kept& k : kept) {
        if (k.width == width && k.text == text && k.font == font)
            return k.line;
    }
    if (kept.size() == kKept)
        kept.pop_front();
    // The layout is shared, so a line handed out stays valid even after a later call drops it from
    // the cache.
    kept.push_back({text, font, width, std::make_shared<const WrappedLine>(text, font, width)});
    return kept.back().line;
}

} // namespace

QColor ScopeScreen::channelColour(int channel)
{
    // The colours scopes give their channels: yellow, cyan, magenta, green.
    static const QColor colours[] = {QColor(0xF0, 0xD0, 0x20), QColor(0x20, 0xC8, 0xF0), QColor(0xF0, 0x50, 0xD0),
                                     QColor(0x40, 0xE0, 0x60)};
    // Channel 1 takes the first colour; channel 0 or below is treated as 1, and channels past four
    // wrap round: channel 6 gives (6 - 1) % 4 = 1, the second colour.
    return colours[std::size_t(std::max(channel - 1, 0)) % std::size(colours)];
}

// The application's font at a fixed 12 pixels: layout, label widths and painting all measure the
// same font.
QFont ScopeScreen::font()
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return font;
}

// The status block sits at the bottom, the label rows above it and the curve area above them. With
// an 800×600 rect at the origin and status 15 pixels high, the status starts at row 581 and the
// area runs from (64, 12) to (784, 541).
ScopeScreen::Layout ScopeScreen::layout(const QRect& rect) const
{
    const QFont font = ScopeScreen::font();
    // 8 pixels of room at each side of the status text.
    const int width = rect.width() - 16;
    int statusHeight = 0;
    for (const QString& line : statusLines)
        statusHeight += wrapped(line, font, width)->height();
    statusHeight = std::max(statusHeight, QFontMetrics(font).height());
    Layout layout;
    layout.rect = rect;
    // QRect's bottom() is its last row, hence the + 1: the status block ends kStatusGap rows above
    // the rect's end.
    layout.status = QRect(rect.left() + 8, rect.bottom() - kStatusGap - statusHeight + 1, width, statusHeight);
    layout.area = QRect(QPoint(rect.left() + kLeftMargin, rect.top() + kTopMargin),
                        QPoint(rect.right() - kRightMargin, layout.status.top() - kStatusGap - kLabelRows));
    return layout;
}

// A single block without a time axis is enough to put the whole screen on sample indices and bins,
// so that all curves share one axis.
const LoggedWaveform* ScopeScreen::withoutTimeAxis() const
{
    for (const auto& block : blocks) {
        if (!block->hasTimeAxis())
            return block.get();
    }
    return nullptr;
}

double ScopeScreen::scaleOf(const LoggedWaveform& block) const
{
    // A scale of 1 makes the across axis count samples; otherwise it is the block's interval per
    // sample.
    return withoutTimeAxis() ? 1 : block.interval;
}

double ScopeScreen::binWidthOf(const LoggedWaveform& block) const
{
    // One bin's width in Hz, taken as binFrequency of bin 1 for a block of this many samples at
    // its scale; 1 makes bins the unit when there is no time axis, and an empty block gets 1
    // rather than a width from no samples.
    if (withoutTimeAxis() || block.samples.empty())
        return 1;
    return binFrequency(1, int(block.samples.size()), scaleOf(block));
}

double ScopeScreen::valueOf(const LoggedWaveform& block, std::int16_t counts) const
{
    // A block with no volts per division passes 0 to countsToVolts; in counts the raw value is
    // used unchanged.
    return unit == SampleUnit::Volts ? countsToVolts(counts, block.voltsPerDivision.value_or(0)) : double(counts);
}

const std::vector<double>& ScopeScreen::spectrumOf(std::size_t index) const
{
    // A missing or null spectrum reads as an empty one that lives for the program, so callers can
    // loop over it with no checks.
    static const std::vector<double> none;
    return index < spectra.size() && spectra[index] ? *spectra[index] : none;
}

DecibelRange ScopeScreen::levels() const
{
    // Over every shown spectrum, as one panel of the batch's over its own.
    double smallest = std::numeric_limits<double>::infinity();
    // Starting below any amplitude lets the test below find screens with no spectrum values at
    // all, which then get decibelRange(1, 1).
    double largest = -1;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        for (const double amplitude : spectrumOf(i)) {
            smallest = std::min(smallest, amplitude);
            largest = std::max(largest, amplitude);
        }
    }
    return largest < 0 ? decibelRange(1, 1) : decibelRange(smallest, largest);
}

ScopeScreen::Axis ScopeScreen::valuesUp() const
{
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    // The scope's own screen, 8 divisions of 25 counts from its centre
    // line; in volts those of the largest volts per division shown, so that
    // each channel's screen fits.
    double screenStep = kCountsPerDivision;
    if (unit == SampleUnit::Volts) {
        // With no blocks the step stays 0 in volts; otherwise the widest value of 25 counts among
        // the blocks.
        screenStep = 0;
        for (const auto& block : blocks)
            screenStep = std::max(screenStep, valueOf(*block, std::int16_t(kCountsPerDivision)));
    }
    for (const auto& block : blocks) {
        if (block->samples.empty())
            continue;
        // Only the extreme values are used, not where they lie.
        const auto [lowIt, highIt] = std::minmax_element(block->samples.begin(), block->samples.end());
        // Volts per count are positive: the extremes stay the extremes.
        low = std::min(low, valueOf(*block, *lowIt));
        high = std::max(high, valueOf(*block, *highIt));
    }
    // Traces that leave the screen get a range of their own, centred on
    // them, in steps of a count at least.
    const CentredRange range = centredRange(low, high, kDivisionsUp, screenStep, screenStep / kCountsPerDivision);
    Axis up;
    up.low = range.low;
    up.high = range.high;
    up.step = range.step;
    const QString suffix = unit == SampleUnit::Volts ? QStringLiteral(" V") : QString();
    // kDivisionsUp + 1 ticks from the bottom line to the top one, each labelled with the step's
    // precision.
    for (int i = 0; i <= kDivisionsUp; ++i) {
        up.ticks.push_back(up.low + i * up.step);
        up.labels << tickLabel(up.ticks.back(), up.step, AxisUnit::Plain) + suffix;
    }
    return up;
}

ScopeScreen::Axis ScopeScreen::levelsUp() const
{
    // Eight divisions of a round size that hold the pictures' range, from
    // the first line at or above its top.
    const DecibelRange range = levels();
    Axis up;
    // The step is retried 1% larger through roundStep until eight divisions down from the ceiling
    // reach the bottom. A step of 10 and a top of -3 dB give a top line of 0 and a bottom of -80;
    // a range down to -87 then needs a larger step.
    up.step = roundStep((range.top - range.bottom) / kDivisionsUp);
    up.high = std::ceil(range.top / up.step) * up.step;
    while (up.high - kDivisionsUp * up.step > range.bottom) {
        up.step = roundStep(up.step * 1.01);
        up.high = std::ceil(range.top / up.step) * up.step;
    }
    up.low = up.high - kDivisionsUp * up.step;
    for (int i = 0; i <= kDivisionsUp; ++i) {
        up.ticks.push_back(up.low + i * up.step);
        up.labels << tickLabel(up.ticks.back(), up.step, AxisUnit::Plain);
    }
    return up;
}

ScopeScreen::Axis ScopeScreen::across(const Layout& layout) const
{
    Axis across;
    // An empty screen or any block without a time axis gives the plain, unitless axis.
    const bool timeAxis = !blocks.empty() && !withoutTimeAxis();
    const AxisUnit unit = !timeAxis ? AxisUnit::Plain : spectraShown() ? AxisUnit::Hertz : AxisUnit::Seconds;
    // A block is 4000 sample intervals wide: 10 ms at 2.5 µs a sample. A
    // spectrum reaches to its last bin, half the sample rate.
    double full = WaveformBlock::kSampleCount * (blocks.empty() ? 1 : scaleOf(*blocks.front()));
    if (spectraShown()) {
        full = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::size_t bins = spectrumOf(i).size();
            full = std::max(full, bins > 1 ? double(bins - 1) * binWidthOf(*blocks[i]) : 0.0);
        }
        // Also catches a NaN width: the axis then spans 1.
        if (!(full > 0))
            full = 1;
    }
    // viewStart and viewEnd are fractions of the full width: 0.25 and 0.5 of 10 ms show 2.5 ms to
    // 5 ms.
    across.low = viewStart * full;
    across.high = viewEnd * full;
    const double span = across.high - across.low;
    const QFontMetrics metrics(font());
    // The finest 1-2-5 step whose labels keep apart: a label at an edge is
    // aligned to its line, so a neighbour needs its own half and the whole
    // of the edge one.
    across.step = roundStep(span / kMostDivisionsAcross);
    for (int tries = 0; tries < 30; ++tries) {
        across.ticks = ticksOver(across.low, across.high, across.step);
        across.labels.clear();
        int widest = 0;
        for (const double tick : across.ticks) {
            across.labels << tickLabel(tick, across.step, unit, std::max(std::abs(across.low), std::abs(across.high)));
            widest = std::max(widest, metrics.horizontalAdvance(across.labels.back()));
        }
        if (across.step / span * layout.area.width() >= 1.5 * widest + kLabelGap)
            break;
        across.step = roundStep(across.step * 1.01);
    }
    return across;
}

ScopeScreen::Axes ScopeScreen::axes(const Layout& layout) const
{
    Axes axes;
    axes.across = across(layout);
    axes.up = spectraShown() ? levelsUp() : valuesUp();
    // Without blocks the axes keep their ranges but get no caption.
    if (blocks.empty())
        return axes;
    const LoggedWaveform* untimed = withoutTimeAxis();
    // The block's interval field as logged, shown in the caption when it gave no time axis.
    const QString interval = untimed ? QString::fromLatin1(untimed->intervalText.trimmed()) : QString();
    if (!spectraShown()) {
        // Timed waveforms give the step per division and "/div"; untimed ones say the axis counts
        // samples.
        axes.caption = !untimed ? engineeringSeconds(axes.across.step, axes.across.step) + QStringLiteral("/div")
                                           : QStringLiteral("sample index (interval \"%1\")").arg(interval);
        return axes;
    }
    // For spectra the caption also names the level's reference: 1 V in volts, 1 count in counts.
    axes.caption = (!untimed ? engineeringHertz(axes.across.step, axes.across.step) + QStringLiteral("/div")
                                        : QStringLiteral("bin (interval \"%1\")").arg(interval))
        + QStringLiteral("   dB re 1 ") + (unit == SampleUnit::Volts ? QStringLiteral("V") : QStringLiteral("count"));
    return axes;
}

double ScopeScreen::Axes::toX(const QRect& area, double x) const
{
    // Linear across the area: with the axis from 0 to 10 ms over 720 pixels from x = 64, 5 ms
    // lands at 64 + 360 = 424.
    return area.left() + (x - across.low) / (across.high - across.low) * area.width();
}

double ScopeScreen::Axes::fromX(const QRect& area, double px) const
{
    return across.low + (px - area.left()) / area.width() * (across.high - across.low);
}

double ScopeScreen::Axes::fromY(const QRect& area, double py) const
{
    // The inverse of toY: pixel rows grow downward, so up.high is at the area's top.
    return up.low + (area.top() + area.height() - py) / area.height() * (up.high - up.low);
}

double ScopeScreen::Axes::toY(const QRect& area, double y) const
{
    // up.low maps to top() + height(), the row just below QRect's inclusive bottom(); up.high to
    // the top row.
    return area.top() + area.height() - (y - up.low) / (up.high - up.low) * area.height();
}

namespace {

// The points of a curve over items [begin, end), item i at `px(i)` pixels
// from the area's left edge with the value `value(i)`: in each pixel column
// its lowest and its highest value, the one that came first drawn first.
template <typename Position, typename Value>
QPolygonF decimated(std::size_t begin, std::size_t end, const QRect& area, const ScopeScreen::Axes& axes,
                    const Position& px, const Value& value)
{
    QPolygonF points;
    points.reserve(2 * area.width() + 8);
    // NaN compares unequal to every column, so the first item always opens a column.
    double columnOf = std::numeric_limits<double>::quiet_NaN();
    double onlyX = 0;
    int count = 0;
    double low = 0;
    double high = 0;
    int lowAt = 0;
    int highAt = 0;
    // Emits one point for a column of one item and two for a column with a spread, so each column
    // costs at most two points however many samples fall in it.
    auto flush = [&] {
        if (count == 0)
            return;
        // A column of one sample keeps its own place: zoomed in, the curve
        // then runs straight from sample to sample.
        const double x = count == 1 ? onlyX : area.left() + columnOf + 0.5;
        // The extreme that came first is drawn first.
        const bool lowFirst = lowAt < highAt;
        points << QPointF(x, axes.toY(area, lowFirst ? low : high));
        if (low != high)
            points << QPointF(x, axes.toY(area, lowFirst ? high : low));
    };
    // Items fall into the column of the floor of their pixel position; positions before the area's
    // edge give negative columns, which still decimate the same way.
    for (std::size_t i = begin; i < end; ++i) {
        const double at = px(i);
        const double column = std::floor(at);
        const double v = value(i);
        // A new column first writes out the one before, then starts over from this item with its
        // place kept for the single-item case.
        if (column != columnOf) {
            flush();
            columnOf = column;
            onlyX = area.left() + at;
            count = 0;
            low = high = v;
            lowAt = highAt = 0;
        }
        // The first item of a column sets both extremes, and equal values later keep the earlier
        // position. Values 3, 9, 1 in one column give high 9 at 1 and low 1 at 2, so 9 is drawn
        // before 1.
        if (v < low) {
            low = v;
            lowAt = count;
        } else if (v > high) {
            high = v;
            highAt = count;
        }
        ++count;
    }
    flush();
    return points;
}

} // namespace

QPolygonF ScopeScreen::trace(const LoggedWaveform& block, const Layout& layout, const Axes& axes) const
{
    if (block.samples.empty())
        return {};
    const QRect& area = layout.area;
    const double scale = scaleOf(block);
    // Axis units per pixel, to turn an item's position into pixels from the area's left edge.
    const double perPixel = (axes.across.high - axes.across.low) / area.width();
    // One sample either side of the view, so that the curve runs to the edges.
    const auto first = std::lower_bound(block.indices.begin(), block.indices.end(), axes.across.low / scale);
    const auto last = std::upper_bound(first, block.indices.end(), axes.across.high / scale);
    // Indices 0 to 3999 with a view of samples 1000 to 2000 give first at 1000 and last at 2001,
    // hence items 999 to 2001; at the block's ends the extra item is dropped.
    const std::size_t begin = std::size_t(std::max<std::ptrdiff_t>(first - block.indices.begin() - 1, 0));
    const std::size_t end = std::min(std::size_t(last - block.indices.begin()) + 1, block.samples.size());
    return decimated(
        begin, end, area, axes, [&](std::size_t i) { return (block.indices[i] * scale - axes.across.low) / perPixel; },
        [&](std::size_t i) { return valueOf(block, block.samples[i]); });
}

QPolygonF ScopeScreen::spectrumTrace(std::size_t index, const Layout& layout, const Axes& axes) const
{
    const std::vector<double>& amplitudes = spectrumOf(index);
    if (amplitudes.empty())
        return {};
    const QRect& area = layout.area;
    const double width = binWidthOf(*blocks[index]);
    const double perPixel = (axes.across.high - axes.across.low) / area.width();
    // One bin either side of the view, as for the samples.
    const double firstInView = std::ceil(axes.across.low / width);
    const double lastInView = std::floor(axes.across.high / width);
    const std::size_t begin = std::size_t(std::clamp(firstInView - 1, 0.0, double(amplitudes.size())));
    const std::size_t end = std::size_t(std::clamp(lastInView + 2, 0.0, double(amplitudes.size())));
    // The up axis's own range is passed, so each amplitude is placed by drawnLevel against the
    // levels actually shown.
    const DecibelRange range{axes.up.low, axes.up.high};
    return decimated(
        begin, end, area, axes, [&](std::size_t k) { return (double(k) * width - axes.across.low) / perPixel; },
        [&](std::size_t k) { return drawnLevel(amplitudes[k], range); });
}

void ScopeScreen::paintBackground(QPainter& painter, const Layout& layout, const Axes& axes) const
{
    const QRect& area = layout.area;
    painter.fillRect(layout.rect, kBackground);
    painter.setFont(font());

    // The grid: dotted divisions, the frame solid, the centre line across stronger.
    const Axis& across = axes.across;
    // A dotted line at each across tick, the same ticks that get labels below.
    for (std::size_t i = 0; i < across.ticks.size(); ++i) {
        const double x = axes.toX(area, across.ticks[i]);
        painter.setPen(QPen(kGrid, 1, Qt::DotLine));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    for (int i = 0; i <= kDivisionsUp; ++i) {
        // The up divisions are spaced evenly over the area's height, not taken from the up ticks;
        // the top and bottom lines are solid and the middle one uses the centre colour.
        const double y = area.top() + double(area.height()) * i / kDivisionsUp;
        painter.setPen(QPen(i == kDivisionsUp / 2 ? kCentreLines : kGrid, 1, i % kDivisionsUp ? Qt::DotLine : Qt::SolidLine));
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter.setPen(kGrid);
    painter.drawLine(area.topLeft(), area.bottomLeft());
    painter.drawLine(area.topRight(), area.bottomRight());
    // An empty screen shows only its grid: no labels or caption.
    if (blocks.empty())
        return;

    // Tick labels: time across (or the sample index), counts up. A label
    // at an edge is aligned to its line, inside the screen.
    painter.setPen(kText);
    for (std::size_t i = 0; i < across.ticks.size(); ++i) {
        const double px = axes.toX(area, across.ticks[i]);
        // A tick within a pixel of either edge has its 160-pixel label box turned inward so the
        // text stays inside the screen.
        const bool atLeft = px < area.left() + 1;
        const bool atRight = px > area.right() - 1;
        const QRectF box = atLeft ? QRectF(px, area.bottom() + 4, 160, 16)
            : atRight             ? QRectF(px - 160, area.bottom() + 4, 160, 16)
                                  : QRectF(px - 80, area.bottom() + 4, 160, 16);
        const Qt::Alignment align = atLeft ? Qt::AlignLeft : atRight ? Qt::AlignRight : Qt::AlignHCenter;
        painter.drawText(box, align | Qt::AlignTop, across.labels.value(qsizetype(i)));
    }
    for (std::size_t i = 0; i < axes.up.ticks.size(); ++i) {
        const double py = axes.toY(area, axes.up.ticks[i]);
        // Each up label is centred on its line in a 16-pixel box ending 6 pixels before the area.
        painter.drawText(QRectF(layout.rect.left(), py - 8, kLeftMargin - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                         axes.up.labels.value(qsizetype(i)));
    }
    // The caption goes in the second label row, right-aligned under the area.
    painter.drawText(QRect(area.left(), area.bottom() + 20, area.width(), 16), Qt::AlignRight | Qt::AlignTop, axes.caption);
}

void ScopeScreen::paintForeground(QPainter& painter, const Layout& layout, const Axes& axes) const
{
    const QRect& area = layout.area;
    const QFont font = ScopeScreen::font();
    painter.setFont(font);
    const QFontMetrics metrics(font);

    painter.setPen(kText);
    // The same cached layouts that set the status block's height in layout() draw it, so text and
    // room match.
    QPointF at = layout.status.topLeft();
    for (const QString& line : statusLines) {
        const auto text = wrapped(line, font, layout.status.width());
        text->draw(painter, at);
        at.ry() += text->height();
    }

    if (blocks.empty()) {
        // Shown instead of curves, legend and cursors when there are no blocks.
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, placeholder);
        return;
    }

    // The curves, the first block's last so that it lies on top. A
    // one-pixel cosmetic pen without antialiasing takes Qt's direct line
    // drawing: the columns are whole pixels.
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    // Counts down from the last block, so the first block is drawn last.
    for (std::size_t i = blocks.size(); i-- > 0;) {
        QPen pen(channelColour(blocks[i]->channel), 1);
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.drawPolyline(spectraShown() ? spectrumTrace(i, layout, axes) : trace(*blocks[i], layout, axes));
    }
    painter.restore();

    // The legend: a swatch and the command and channel of each block.
    int y = area.top() + 6;
    for (const auto& block : blocks) {
        const QString text = QString::fromLatin1(block->command.isEmpty() ? QByteArray("waveform") : block->command)
            + QStringLiteral("   channel %1").arg(block->channel);
        // 28 pixels before the text hold the 6-pixel inset and the 18-pixel swatch; the other 6
        // pad the right.
        const QRect box(area.left() + 8, y, metrics.horizontalAdvance(text) + 34, metrics.height() + 4);
        painter.fillRect(box, QColor(0, 0, 0, 160));
        painter.fillRect(QRect(box.left() + 6, box.center().y() - 1, 18, 3), channelColour(block->channel));
        painter.setPen(kText);
        painter.drawText(box.adjusted(28, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
        y += box.height() + 2;
    }
    paintCursors(painter, layout, axes);
}

void ScopeScreen::paintCursors(QPainter& painter, const Layout& layout, const Axes& axes) const
{
    if (!cursors.acrossShown && !cursors.upShown)
        return;
    const QRect& area = layout.area;
    const QFontMetrics metrics(painter.font());
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Cursor 1 is index 0 and cursor 2 index 1; each draws its across line, its up line, or both,
    // as shown.
    for (int i = 0; i < 2; ++i) {
        // The selected cursor of each pair solid, the other dashed.
        const QPen pen(kCursor, 1, i == cursors.selected ? Qt::SolidLine : Qt::DashLine);
        painter.setPen(pen);
        const QString name = QString::number(i + 1);
        if (cursors.acrossShown) {
            const double x = axes.toX(area, cursors.across[std::size_t(i)]);
            painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
            painter.drawText(QPointF(x + 3, area.bottom() - 4), name);
        }
        if (cursors.upShown) {
            const double y = axes.toY(area, cursors.up[std::size_t(i)]);
            painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
            painter.drawText(QPointF(area.left() + 3, y - 3), name);
        }
    }
    const QStringList lines = cursorReadout();
    int widest = 0;
    for (const QString& line : lines)
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Under the pointer's read-out, at the right.
    const QRect box(area.right() - widest - 20, area.top() + 30, widest + 12, int(lines.size()) * metrics.height() + 6);
    painter.fillRect(box, QColor(0, 0, 0, 180));
    painter.setPen(kCursor);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRect(box.left() + 6, box.top() + 3 + int(i) * metrics.height(), widest, metrics.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, lines[i]);
    painter.restore();
}

std::optional<double> ScopeScreen::levelAt(double across) const
{
    if (blocks.empty())
        return std::nullopt;
    // Only the first block is read, the one drawn on top.
    const LoggedWaveform& block = *blocks.front();
    if (spectraShown()) {
        const std::vector<double>& amplitudes = spectrumOf(0);
        if (amplitudes.empty())
            return std::nullopt;
        // The nearest bin, clamped to the spectrum: 250 Hz with 100 Hz bins rounds 2.5 away from
        // zero to bin 3.
        const double bin = std::clamp(std::round(across / binWidthOf(block)), 0.0, double(amplitudes.size() - 1));
        return decibels(amplitudes[std::size_t(bin)]);
    }
    if (block.samples.empty())
        return std::nullopt;
    // The nearest sample by index, the earlier on a tie.
    const double index = across / scaleOf(block);
    const auto after = std::lower_bound(block.indices.begin(), block.indices.end(), index);
    std::size_t i = std::size_t(after - block.indices.begin());
    // Indices 10 and 20 with the cursor at 15 tie at 5 each and take index 10; a cursor past the
    // last index takes the last sample.
    if (i == block.samples.size() || (i > 0 && index - block.indices[i - 1] <= block.indices[i] - index))
        --i;
    return valueOf(block, block.samples[i]);
}

ScopeScreen::CursorReadings ScopeScreen::cursorReadings() const
{
    CursorReadings readings;
    readings.across = cursors.acrossShown;
    readings.up = cursors.upShown;
    readings.at = cursors.across;
    readings.level = cursors.up;
    if (!blocks.empty())
        readings.channel = blocks.front()->channel;
    for (std::size_t i = 0; i < 2; ++i)
        readings.levelAt[i] = levelAt(cursors.across[i]).value_or(std::numeric_limits<double>::quiet_NaN());
    return readings;
}

QStringList ScopeScreen::cursorReadout() const
{
    QStringList lines;
    // Nothing is read out while neither pair of cursors is shown, or with no block to read from.
    if ((!cursors.acrossShown && !cursors.upShown) || blocks.empty())
        return lines;
    const CursorReadings r = cursorReadings();
    const bool timed = !withoutTimeAxis();
    const bool spectra = spectraShown();
    const QString a = spectra ? QStringLiteral("f") : QStringLiteral("t");
    auto level = [&](double v) {
        if (std::isnan(v))
            return QStringLiteral("\u2014");
        // A zero of either sign is written as 0, so a negative zero never shows as "-0.0".
        if (spectra)
            return QString::number(v == 0 ? 0.0 : v, 'f', 1) + QStringLiteral(" dB");
        if (unit == SampleUnit::Volts)
            return QString::number(v == 0 ? 0.0 : v, 'g', 4) + QStringLiteral(" V");
        return QString::number(v == 0 ? 0.0 : v, 'f', 1) + QStringLiteral(" counts");
    };
    if (r.across) {
        const double delta = r.at[1] - r.at[0];
        if (timed) {
            // Both positions are formatted against the larger of their magnitudes, so they share
            // one prefix.
            const double scale = std::max(std::abs(r.at[0]), std::abs(r.at[1]));
            auto at = [&](double v) { return spectra ? engineeringHertz(v, scale) : engineeringSeconds(v, scale); };
            QString line = QStringLiteral("%1%2 %3   %1%4 %5   \u0394%1 %6")
                               .arg(a, QStringLiteral("1"), at(r.at[0]), QStringLiteral("2"), at(r.at[1]),
                                    spectra ? engineeringHertz(delta, std::abs(delta))
                                            : engineeringSeconds(delta, std::abs(delta)));
            if (!spectra)
                line += QStringLiteral("   1/\u0394t ")
                    + (delta == 0 ? QStringLiteral("\u2014") : engineeringHertz(1 / delta, std::abs(1 / delta)));
            lines << line;
        } else {
            const QString what = spectra ? QStringLiteral("bin") : QStringLiteral("sample");
            // Without a time axis the positions are plain sample or bin numbers with one decimal.
            lines << QStringLiteral("%1%2 %3 %4   %1%5 %3 %6   \u0394%1 %7 %3s")
                         .arg(a, QStringLiteral("1"), what, QString::number(r.at[0], 'f', 1), QStringLiteral("2"),
                              QString::number(r.at[1], 'f', 1), QString::number(delta, 'f', 1));
        }
        lines << QStringLiteral("channel %1   at %2%3 %4   at %2%5 %6   \u0394%7 %8")
                     .arg(QString::number(r.channel), a, QStringLiteral("1"), level(r.levelAt[0]), QStringLiteral("2"),
                          level(r.levelAt[1]), spectra ? QStringLiteral("dB") : QStringLiteral("V"),
                          level(r.levelAt[1] - r.levelAt[0]));
    }
    if (r.up) {
        const QString l = spectra ? QStringLiteral("L") : QStringLiteral("V");
        lines << QStringLiteral("%1%2 %3   %1%4 %5   \u0394%6 %7")
                     .arg(l, QStringLiteral("1"), level(r.level[0]), QStringLiteral("2"), level(r.level[1]),
                          spectra ? QStringLiteral("dB") : QStringLiteral("V"), level(r.level[1] - r.level[0]));
    }
    return lines;
}

void ScopeScreen::paint(QPainter& painter, const QRect& rect) const
{
    // Layout and axes are worked out once and shared by both halves of the painting.
    const Layout layout = this->layout(rect);
    const Axes axes = this->axes(layout);
    paintBackground(painter, layout, axes);
    paintForeground(painter, layout, axes);
}

std::optional<ScopeScreen::Sample> ScopeScreen::nearestSample(const QRect& rect, QPointF position) const
{
    // Rebuilds the layout and axes from the rect so that pointing finds samples where paint() put
    // them.
    const Layout layout = this->layout(rect);
    return nearestSample(layout, axes(layout), position);
}

std::optional<ScopeScreen::Sample> ScopeScreen::nearestSample(const Layout& layout, const Axes& axes,
                                                              QPointF position) const
{
    const QRect& area = layout.area;
    // The pointer may be up to 4 pixels outside the area and still pick a sample.
    if (!QRectF(area).adjusted(-4, -4, 4, 4).contains(position))
        return std::nullopt;
    std::optional<Sample> nearest;
    double best = std::numeric_limits<double>::infinity();
    // Distance is in screen pixels; the strict comparison keeps the earlier candidate on a tie,
    // which favours the first block.
    auto consider = [&](const LoggedWaveform* block, std::size_t i, QPointF point) {
        const double distance = std::hypot(point.x() - position.x(), point.y() - position.y());
        if (distance < best) {
            best = distance;
            nearest = Sample{block, i, point};
        }
    };
    // The pointer's x in axis units; each block is then searched only near it.
    const double pointed = axes.fromX(area, position.x());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        const LoggedWaveform& block = *blocks[b];
        if (spectraShown()) {
            // The bins either side of the pointer.
            const std::vector<double>& amplitudes = spectrumOf(b);
            if (amplitudes.empty())
                continue;
            const double width = binWidthOf(block);
            const DecibelRange range{axes.up.low, axes.up.high};
            // A pointer at a whole bin gives the same bin twice; clamping keeps both within the
            // spectrum.
            const double bin = std::clamp(pointed / width, 0.0, double(amplitudes.size() - 1));
            for (const double k : {std::floor(bin), std::ceil(bin)}) {
                const auto i = std::size_t(k);
                consider(&block, i, QPointF(axes.toX(area, k * width), axes.toY(area, drawnLevel(amplitudes[i], range))));
            }
            continue;
        }
        if (block.samples.empty())
            continue;
        const double scale = scaleOf(block);
        const double index = pointed / scale;
        // The samples either side of the pointer, by index.
        const auto after = std::lower_bound(block.indices.begin(), block.indices.end(), index);
        const std::size_t at = std::size_t(after - block.indices.begin());
        // Indices 10 and 20 with the pointer at 15 try both samples; before the first or after the
        // last index the same end sample is tried twice.
        for (const std::size_t i : {at == 0 ? 0 : at - 1, std::min(at, block.samples.size() - 1)})
            consider(&block, i,
                     QPointF(axes.toX(area, block.indices[i] * scale), axes.toY(area, valueOf(block, block.samples[i]))));
    }
    return nearest;
}

QString ScopeScreen::describe(const Sample& sample) const
{
    const LoggedWaveform& block = *sample.block;
    const bool timeAxis = !withoutTimeAxis();
    if (spectraShown()) {
        // The spectrum is found by the block's place on screen; a block not among them gives an
        // empty spectrum and an amplitude of 0.
        std::size_t b = 0;
        while (b < blocks.size() && blocks[b].get() != sample.block)
            ++b;
        const std::vector<double>& amplitudes = spectrumOf(b);
        const int bin = int(sample.index);
        const double amplitude = sample.index < amplitudes.size() ? amplitudes[sample.index] : 0;
        const QString at = timeAxis
            ? engineeringHertz(bin * binWidthOf(block), double(std::max<std::size_t>(amplitudes.size(), 1) - 1) * binWidthOf(block))
                + QStringLiteral(" (bin %1)").arg(bin)
            : QStringLiteral("bin %1").arg(bin);
        return QStringLiteral("channel %1   %2   %3 dB").arg(block.channel).arg(at).arg(decibels(amplitude), 0, 'f', 1);
    }
    const int index = block.indices[sample.index];
    const QString at = timeAxis
        ? engineeringSeconds(index * scaleOf(block), WaveformBlock::kSampleCount * scaleOf(*blocks.front()))
            + QStringLiteral(" (sample %1)").arg(index)
        : QStringLiteral("sample %1").arg(index);
    const std::int16_t counts = block.samples[sample.index];
    const QString value = unit == SampleUnit::Volts ? QString::number(valueOf(block, counts), 'g', 4) + QStringLiteral(" V")
                                                    : QString::number(counts);
    return QStringLiteral("channel %1   %2   %3").arg(block.channel).arg(at).arg(value);
}

QByteArray ScopeScreen::cursorTable() const
{
    // Empty when neither pair of cursors is shown or there is no block, with no header either.
    if ((!cursors.acrossShown && !cursors.upShown) || blocks.empty())
        return {};
    const CursorReadings r = cursorReadings();
    const bool timed = !withoutTimeAxis();
    const bool spectra = spectraShown();
    const QString a = spectra ? QStringLiteral("f") : QStringLiteral("t");
    const QString acrossUnit = !timed ? (spectra ? QStringLiteral("bins") : QStringLiteral("samples"))
        : spectra                     ? QStringLiteral("Hz")
                                      : QStringLiteral("s");
    const QString levelUnit = spectra ? QStringLiteral("dB") : unitSymbol(unit);
    const QString delta = QStringLiteral("\u0394") + (spectra ? QStringLiteral("dB") : QStringLiteral("V"));
    QString text = QStringLiteral("cursor,value,unit\n");
    auto row = [&](const QString& name, double value, const QString& unitName) {
        // 17 significant digits keep each double exact; NaN and infinities leave the value field
        // empty.
        text += name + QLatin1Char(',') + (std::isfinite(value) ? QString::number(value, 'g', 17) : QString())
            + QLatin1Char(',') + unitName + QLatin1Char('\n');
    };
    if (r.across) {
        const double d = r.at[1] - r.at[0];
        row(a + QStringLiteral("1"), r.at[0], acrossUnit);
        row(a + QStringLiteral("2"), r.at[1], acrossUnit);
        row(QStringLiteral("\u0394") + a, d, acrossUnit);
        // 1/Δt is written only for waveforms with a time axis, empty when the cursors coincide.
        if (timed && !spectra)
            row(QStringLiteral("1/\u0394t"), d == 0 ? std::numeric_limits<double>::quiet_NaN() : 1 / d, QStringLiteral("Hz"));
        const QString channel = QStringLiteral("channel %1 ").arg(r.channel);
        row(channel + QStringLiteral("at ") + a + QStringLiteral("1"), r.levelAt[0], levelUnit);
        row(channel + QStringLiteral("at ") + a + QStringLiteral("2"), r.levelAt[1], levelUnit);
        row(channel + delta, r.levelAt[1] - r.levelAt[0], levelUnit);
    }
    if (r.up) {
        const QString l = spectra ? QStringLiteral("L") : QStringLiteral("V");
        row(l + QStringLiteral("1"), r.level[0], levelUnit);
        row(l + QStringLiteral("2"), r.level[1], levelUnit);
        row(delta, r.level[1] - r.level[0], levelUnit);
    }
    // UTF-8, as the names and units carry Δ.
    return text.toUtf8();
}
