// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveScreen.h"

#include "LiveModel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// A wheel notch shows this share of the width it showed before.
constexpr double kZoomPerNotch = 0.8;
// The narrowest view: some ten samples across.
constexpr double kNarrowest = 10.0 / WaveformBlock::kSampleCount;

} // namespace

LiveScreen::LiveScreen(LiveModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(480, 320);
    connect(&m_model, &LiveModel::changed, this, &LiveScreen::modelChanged);
    modelChanged();
}

void LiveScreen::modelChanged()
{
    m_shown = m_model.shown();
    m_hover.reset();
    m_hoverText.clear();
    update();
}

void LiveScreen::setStatus(const QString& status)
{
    if (status == m_status)
        return;
    m_status = status;
    update();
}

void LiveScreen::setPlaceholder(const QString& text)
{
    if (text == m_placeholder)
        return;
    m_placeholder = text;
    update();
}

ScopeScreen LiveScreen::screen() const
{
    ScopeScreen screen;
    for (const auto& block : m_shown)
        screen.blocks.push_back(block.get());
    screen.viewStart = m_viewStart;
    screen.viewEnd = m_viewEnd;
    screen.status = m_status;
    screen.placeholder = m_placeholder;
    return screen;
}

void LiveScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const ScopeScreen scope = screen();
    scope.paint(painter, rect());
    if (!m_hover)
        return;
    const QColor colour = ScopeScreen::channelColour(m_hover->block->channel);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(m_hover->point, 4, 4);
    QFont font = painter.font();
    font.setPixelSize(12);
    painter.setFont(font);
    const QRect area = ScopeScreen::plotArea(rect());
    const QRect box(area.right() - 330, area.top() + 6, 322, 20);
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
    update();
}

void LiveScreen::wheelEvent(QWheelEvent* event)
{
    const QRect area = ScopeScreen::plotArea(rect());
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
        const QRect area = ScopeScreen::plotArea(rect());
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
    m_hover.reset();
    m_hoverText.clear();
    update();
}

void LiveScreen::hoverAt(QPointF position)
{
    const ScopeScreen scope = screen();
    m_hover = scope.nearestSample(rect(), position);
    m_hoverText = m_hover ? scope.describe(*m_hover) : QString();
    update();
}
