// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/IIndicator.h"

#include <QWidget>

// The activity indicator: a green square when idle, a red circle while a
// reply comes in, both with a thin black outline.
class ShapeIndicator : public QWidget, public IIndicator {
    Q_OBJECT

public:
    explicit ShapeIndicator(QWidget* parent = nullptr);

    void setLook(Look look) override;
    Look look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Look m_look = Look::Idle;
};
