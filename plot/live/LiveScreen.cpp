// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveScreen.h"

#include "LiveModel.h"
#include "LiveStatus.h"
#include "judge/Figures.h"
#include "plot/SpectrumTable.h"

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
    analyse();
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
    m_dragFrom = event->position();
    m_dragViewStart = m_viewStart;
    setCursor(Qt::ClosedHandCursor);
}

void LiveScreen::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragFrom) {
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
