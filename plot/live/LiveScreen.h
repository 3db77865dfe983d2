// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ScopeScreen.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LiveModel;

// The live view's screen as a widget: draws what the model shows, zooms the
// time axis around the pointer with the wheel, pans with a drag, goes back
// to the whole block on a double-click, and tells the time and value of
// the sample nearest the pointer.
class LiveScreen : public QWidget {
    Q_OBJECT
public:
    explicit LiveScreen(LiveModel& model, QWidget* parent = nullptr);

    void setStatus(const QString& status);
    void setPlaceholder(const QString& text);

    // The screen as shown, without the pointer's read-out.
    ScopeScreen screen() const;
    const std::vector<std::shared_ptr<const LoggedWaveform>>& shownBlocks() const { return m_shown; }
    double viewStart() const { return m_viewStart; }
    double viewEnd() const { return m_viewEnd; }
    QString hoverText() const { return m_hoverText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void modelChanged();
    void setView(double start, double end);
    void hoverAt(QPointF position);

    LiveModel& m_model;
    std::vector<std::shared_ptr<const LoggedWaveform>> m_shown;
    QString m_status;
    QString m_placeholder;
    double m_viewStart = 0;
    double m_viewEnd = 1;
    std::optional<QPointF> m_dragFrom;
    double m_dragViewStart = 0;
    std::optional<ScopeScreen::Sample> m_hover;
    QString m_hoverText;
};
