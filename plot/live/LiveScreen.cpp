// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveScreen.h"

#include "LiveKeys.h"
#include "LiveModel.h"
#include "LiveStatus.h"
#include "judge/Figures.h"
#include "plot/SpectrumTable.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A wheel notch shows this share of the width it showed before.
constexpr double kZoomPerNotch = 0.8;
// The narrowest view: some ten samples across.
constexpr double kNarrowest = 10.0 / WaveformBlock::kSampleCount;
constexpr int kMarkRadius = 4;
// A press this near a cursor drags it rather than the view.
constexpr double kCursorReach = 5;

} // namespace

LiveScreen::LiveScreen(LiveModel& model, const LiveStatus& status, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_status(status)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(480, 320);
    // The screen alone follows the model, and words nothing itself: what
    // it shows and what the status says of it are taken together.
    connect(&m_model, &LiveModel::changed, this, &LiveScreen::modelChanged);
    connect(&m_status, &LiveStatus::changed, this, &LiveScreen::statusChanged);
    modelChanged();
}

void LiveScreen::modelChanged()
{
    m_shown = m_model.shown();
    m_hover.reset();
    m_hoverText.clear();
    analyse();
    takeStatus();
    sceneChanged();
    emit shownChanged();
}

void LiveScreen::statusChanged()
{
    if (takeStatus())
        sceneChanged();
    emit shownChanged();
}

bool LiveScreen::takeStatus()
{
    const QStringList lines = m_status.lines({m_shown, m_figures, m_spectra, m_unit, blockWithoutScale()});
    const QString placeholder = m_status.placeholder();
    const bool changed = lines != m_statusLines || (m_shown.empty() && placeholder != m_placeholder);
    m_statusLines = lines;
    m_placeholder = placeholder;
    return changed;
}

void LiveScreen::setVoltsAsked(bool asked)
{
    m_voltsAsked = asked;
    m_hover.reset();
    m_hoverText.clear();
    const SampleUnit before = m_unit;
    analyse();
    // The level cursors stay on their levels, in the new unit, by the scale
    // of the block the view stands on.
    if (m_unit != before && !m_shown.empty()) {
        const double perCount = countsToVolts(1, m_shown.front()->voltsPerDivision.value_or(0));
        const bool toVolts = m_unit == SampleUnit::Volts;
        for (double& level : m_waveformCursors.up)
            level = toVolts ? level * perCount : level / perCount;
        for (double& level : m_spectrumCursors.up)
            level += (toVolts ? 20 : -20) * std::log10(perCount);
    }
    takeStatus();
    sceneChanged();
    emit shownChanged();
}

void LiveScreen::setSpectraShown(bool shown)
{
    m_spectraShown = shown;
    analyse();
    takeStatus();
    // Another axis across: the whole of it.
    setView(0, 1);
    emit shownChanged();
}

const LoggedWaveform* LiveScreen::blockWithoutScale() const
{
    if (!m_voltsAsked)
        return nullptr;
    for (const auto& block : m_shown) {
        if (!hasUnit(*block, SampleUnit::Volts))
            return block.get();
    }
    return nullptr;
}

// A block's figures (some 40 µs) and spectrum (some 35 µs) are worked out
// here, on the GUI thread, once each while it is shown: a thread of their
// own would cost more in handing them over than they take.
void LiveScreen::analyse()
{
    m_unit = m_voltsAsked && !m_shown.empty() && !blockWithoutScale() ? SampleUnit::Volts : SampleUnit::Counts;
    std::vector<Analysis> analysed;
    m_figures.clear();
    m_spectra.clear();
    for (const auto& block : m_shown) {
        auto kept = std::find_if(m_analysed.begin(), m_analysed.end(),
                                 [&](const Analysis& a) { return a.block == block && a.unit == m_unit; });
        Analysis analysis;
        if (kept != m_analysed.end()) {
            analysis = std::move(*kept);
        } else {
            analysis.block = block;
            analysis.unit = m_unit;
            analysis.figures = measureWaveform(*block, m_unit);
        }
        if (!m_spectraShown)
            analysis.spectrum.reset();
        else if (!analysis.spectrum)
            analysis.spectrum = std::make_shared<const std::vector<double>>(
                waveformSpectrum(*block, ScopeScreen::kSpectrumWindow, m_unit));
        m_figures.push_back(analysis.figures);
        if (m_spectraShown)
            m_spectra.push_back(analysis.spectrum);
        analysed.push_back(std::move(analysis));
    }
    m_analysed = std::move(analysed);
}

void LiveScreen::sceneChanged()
{
    m_frameValid = false;
    update();
}

ScopeScreen LiveScreen::screen() const
{
    ScopeScreen screen;
    screen.blocks = m_shown;
    screen.content = m_spectraShown ? ScopeScreen::Content::Spectra : ScopeScreen::Content::Waveforms;
    screen.unit = m_unit;
    screen.spectra = m_spectra;
    screen.viewStart = m_viewStart;
    screen.viewEnd = m_viewEnd;
    screen.statusLines = m_statusLines;
    screen.placeholder = m_placeholder;
    screen.cursors = m_spectraShown ? m_spectrumCursors : m_waveformCursors;
    return screen;
}

QRect LiveScreen::plotArea() const
{
    return screen().layout(rect()).area;
}

void LiveScreen::renderFrame()
{
    const ScopeScreen scope = screen();
    m_layout = scope.layout(rect());
    m_axes = scope.axes(m_layout);
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (m_background.size() != pixels || !(m_layout == m_backgroundLayout) || !(m_axes == m_backgroundAxes)) {
        if (m_background.size() != pixels) {
            m_background = QImage(pixels, QImage::Format_RGB32);
            m_background.setDevicePixelRatio(ratio);
        }
        QPainter painter(&m_background);
        scope.paintBackground(painter, m_layout, m_axes);
        m_backgroundLayout = m_layout;
        m_backgroundAxes = m_axes;
    }
    m_frameValid = true;
}

QRect LiveScreen::readoutBox() const
{
    return QRect(m_layout.area.right() - 330, m_layout.area.top() + 6, 322, 20);
}

QRect LiveScreen::hoverRect() const
{
    if (!m_hover)
        return {};
    const int reach = kMarkRadius + 3;
    const QRect mark(m_hover->point.toPoint() - QPoint(reach, reach), QSize(2 * reach + 1, 2 * reach + 1));
    return mark | readoutBox();
}

void LiveScreen::paintEvent(QPaintEvent* event)
{
    const qreal ratio = devicePixelRatioF();
    if (!m_frameValid || m_background.size() != (QSizeF(size()) * ratio).toSize())
        renderFrame();
    // The kept grid under what changed, then the traces and text over it,
    // clipped to the same: a moving pointer costs a few small rectangles.
    QPainter painter(this);
    for (const QRect& dirty : event->region()) {
        const QRectF source(QPointF(dirty.topLeft()) * ratio, QSizeF(dirty.size()) * ratio);
        painter.drawImage(QRectF(dirty), m_background, source);
    }
    painter.setClipRegion(event->region());
    screen().paintForeground(painter, m_layout, m_axes);
    if (m_keysShown) {
        painter.save();
        painter.setFont(ScopeScreen::font());
        const QFontMetrics metrics(painter.font());
        int keysWidth = 0;
        for (const LiveKey& key : liveKeys())
            keysWidth = std::max(keysWidth, metrics.horizontalAdvance(key.keysText()));
        const QRect box = m_layout.area.adjusted(24, 24, -24, -24);
        painter.fillRect(box, QColor(0, 0, 0, 220));
        painter.setClipRect(box, Qt::IntersectClip);
        painter.setPen(QColor(0xD8, 0xDC, 0xE0));
        int y = box.top() + 8;
        for (const LiveKey& key : liveKeys()) {
            const QRect keys(box.left() + 10, y, keysWidth, metrics.height());
            const QRect what(keys.right() + 16, y, box.right() - keys.right() - 26, metrics.height());
            painter.drawText(keys, Qt::AlignLeft | Qt::AlignVCenter, key.keysText());
            painter.drawText(what, Qt::AlignLeft | Qt::AlignVCenter,
                             metrics.elidedText(QLatin1String(key.what), Qt::ElideRight, what.width()));
            y += metrics.height() + 2;
        }
        painter.restore();
    }
    if (!m_hover)
        return;
    const QColor colour = ScopeScreen::channelColour(m_hover->block->channel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(m_hover->point, kMarkRadius, kMarkRadius);
    painter.setFont(ScopeScreen::font());
    const QRect box = readoutBox();
    painter.fillRect(box, QColor(0, 0, 0, 180));
    painter.setPen(colour);
    painter.drawText(box.adjusted(6, 0, -6, 0), Qt::AlignRight | Qt::AlignVCenter, m_hoverText);
}

void LiveScreen::setView(double start, double end)
{
    const double width = std::clamp(end - start, kNarrowest, 1.0);
    start = std::clamp(start, 0.0, 1.0 - width);
    m_viewStart = start;
    m_viewEnd = start + width;
    m_hover.reset();
    m_hoverText.clear();
    sceneChanged();
}

void LiveScreen::wheelEvent(QWheelEvent* event)
{
    const QRect area = plotArea();
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0 || area.width() <= 0)
        return;
    // The time under the pointer stays under it.
    const double at = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    const double pointed = m_viewStart + at * (m_viewEnd - m_viewStart);
    const double width = (m_viewEnd - m_viewStart) * std::pow(kZoomPerNotch, notches);
    const double clamped = std::clamp(width, kNarrowest, 1.0);
    setView(pointed - at * clamped, pointed - at * clamped + clamped);
    hoverAt(event->position());
    event->accept();
}

void LiveScreen::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (const auto near = cursorNear(event->position())) {
        m_draggedCursor = near;
        shownCursors().selected = near->second;
        setCursor(near->first ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        sceneChanged();
        return;
    }
    m_dragFrom = event->position();
    m_dragViewStart = m_viewStart;
    setCursor(Qt::ClosedHandCursor);
}

void LiveScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (m_draggedCursor) {
        dragCursorTo(event->position());
    } else if (m_dragFrom) {
        const QRect area = plotArea();
        const double moved = (event->position().x() - m_dragFrom->x()) / std::max(area.width(), 1);
        const double width = m_viewEnd - m_viewStart;
        const double start = m_dragViewStart - moved * width;
        setView(start, start + width);
    }
    hoverAt(event->position());
}

void LiveScreen::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_dragFrom.reset();
    m_draggedCursor.reset();
    unsetCursor();
}

void LiveScreen::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    setView(0, 1);
    hoverAt(event->position());
}

void LiveScreen::leaveEvent(QEvent*)
{
    clearHover();
}

void LiveScreen::clearHover()
{
    if (!m_hover)
        return;
    update(hoverRect());
    m_hover.reset();
    m_hoverText.clear();
}

void LiveScreen::hoverAt(QPointF position)
{
    // Found on the screen as last drawn, whose layout and axes are kept.
    if (!m_frameValid)
        renderFrame();
    const ScopeScreen scope = screen();
    const auto found = scope.nearestSample(m_layout, m_axes, position);
    if (!found) {
        clearHover();
        return;
    }
    const QRect before = hoverRect();
    m_hover = found;
    m_hoverText = scope.describe(*found);
    update(before | hoverRect());
}

bool LiveScreen::focusNextPrevChild(bool)
{
    // Tab is a key of the view: the screen is its one control.
    return false;
}

void LiveScreen::frameIfNeeded()
{
    if (!m_frameValid)
        renderFrame();
}

ScopeScreen::Cursors& LiveScreen::shownCursors()
{
    return m_spectraShown ? m_spectrumCursors : m_waveformCursors;
}

const ScopeScreen::Cursors& LiveScreen::cursors() const
{
    return m_spectraShown ? m_spectrumCursors : m_waveformCursors;
}

void LiveScreen::setCursors(const ScopeScreen::Cursors& cursors)
{
    shownCursors() = cursors;
    sceneChanged();
}

void LiveScreen::toggleAcrossCursors()
{
    frameIfNeeded();
    ScopeScreen::Cursors& c = shownCursors();
    c.acrossShown = !c.acrossShown;
    // Put where the view stands the first time, or when out of it.
    const auto& across = m_axes.across;
    const auto inView = [&](double x) { return x >= across.low && x <= across.high; };
    if (c.acrossShown && (c.across[0] == c.across[1] || !inView(c.across[0]) || !inView(c.across[1])))
        c.across = {across.low + (across.high - across.low) / 4, across.low + (across.high - across.low) * 3 / 4};
    sceneChanged();
}

void LiveScreen::toggleUpCursors()
{
    frameIfNeeded();
    ScopeScreen::Cursors& c = shownCursors();
    c.upShown = !c.upShown;
    const auto& up = m_axes.up;
    const auto inView = [&](double y) { return y >= up.low && y <= up.high; };
    if (c.upShown && (c.up[0] == c.up[1] || !inView(c.up[0]) || !inView(c.up[1])))
        c.up = {up.low + (up.high - up.low) / 4, up.low + (up.high - up.low) * 3 / 4};
    sceneChanged();
}

void LiveScreen::selectOtherCursor()
{
    ScopeScreen::Cursors& c = shownCursors();
    c.selected = 1 - c.selected;
    sceneChanged();
}

bool LiveScreen::moveAcrossCursor(int columns)
{
    ScopeScreen::Cursors& c = shownCursors();
    if (!c.acrossShown)
        return false;
    frameIfNeeded();
    const double perColumn = (m_axes.across.high - m_axes.across.low) / std::max(m_layout.area.width(), 1);
    c.across[std::size_t(c.selected)] += columns * perColumn;
    sceneChanged();
    return true;
}

bool LiveScreen::moveUpCursor(int rows)
{
    ScopeScreen::Cursors& c = shownCursors();
    if (!c.upShown)
        return false;
    frameIfNeeded();
    const double perRow = (m_axes.up.high - m_axes.up.low) / std::max(m_layout.area.height(), 1);
    c.up[std::size_t(c.selected)] += rows * perRow;
    sceneChanged();
    return true;
}

void LiveScreen::setKeysShown(bool shown)
{
    m_keysShown = shown;
    sceneChanged();
}

std::optional<std::pair<bool, int>> LiveScreen::cursorNear(QPointF position)
{
    frameIfNeeded();
    const ScopeScreen::Cursors& c = shownCursors();
    const QRect& area = m_layout.area;
    if (!QRectF(area).adjusted(-kCursorReach, -kCursorReach, kCursorReach, kCursorReach).contains(position))
        return std::nullopt;
    std::optional<std::pair<bool, int>> nearest;
    double best = kCursorReach;
    for (int i = 0; i < 2; ++i) {
        if (c.acrossShown) {
            const double distance = std::abs(m_axes.toX(area, c.across[std::size_t(i)]) - position.x());
            if (distance <= best) {
                best = distance;
                nearest = std::pair(true, i);
            }
        }
        if (c.upShown) {
            const double distance = std::abs(m_axes.toY(area, c.up[std::size_t(i)]) - position.y());
            if (distance <= best) {
                best = distance;
                nearest = std::pair(false, i);
            }
        }
    }
    return nearest;
}

void LiveScreen::dragCursorTo(QPointF position)
{
    frameIfNeeded();
    ScopeScreen::Cursors& c = shownCursors();
    const QRect& area = m_layout.area;
    const auto i = std::size_t(m_draggedCursor->second);
    if (m_draggedCursor->first)
        c.across[i] = m_axes.fromX(area, std::clamp(position.x(), double(area.left()), double(area.left() + area.width())));
    else
        c.up[i] = m_axes.fromY(area, std::clamp(position.y(), double(area.top()), double(area.top() + area.height())));
    sceneChanged();
}
