// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ShapeIndicator.h"

#include <QPainter>

ShapeIndicator::ShapeIndicator(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void ShapeIndicator::setLook(Look look)
{
    // Every chunk asks for the receiving look; repaint only on a change.
    if (look == m_look)
        return;
    m_look = look;
    update();
}

void ShapeIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(Qt::black, 1));
    // The largest square that fits, centred; the outline stays inside it.
    const int side = std::min(width(), height()) - 1;
    const QRect square((width() - 1 - side) / 2, (height() - 1 - side) / 2, side, side);
    if (m_look == Look::Idle) {
        painter.setBrush(QColor(0x00, 0x80, 0x00));
        painter.drawRect(square);
    } else {
        // Hard edges, like the square: the outline stays one black pixel.
        painter.setBrush(QColor(0xFF, 0x00, 0x00));
        painter.drawEllipse(square);
    }
}
