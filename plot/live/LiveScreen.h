// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ScopeScreen.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LiveModel;

// The live view's screen as a widget: draws what the model shows, zooms the
// time axis around the pointer with the wheel, pans with a drag, goes back
// to the whole block on a double-click, and tells the time and value of
// the sample nearest the pointer.
//
// The grid and its labels are kept in an image, drawn again only when the
// axes or the size change; a block, the view or a status line that changes
// redraws the traces and the text over it, and a pointer that moves only
// the few pixels of its mark and read-out.
class LiveScreen : public QWidget {
    Q_OBJECT
public:
    explicit LiveScreen(LiveModel& model, QWidget* parent = nullptr);

    // The lines under the grid, top down.
    void setStatusLines(const QStringList& lines);
    void setPlaceholder(const QString& text);

    // The screen as shown, without the pointer's read-out.
    ScopeScreen screen() const;
    // Where the traces are drawn at the widget's present size.
    QRect plotArea() const;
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
    void sceneChanged();
    void renderFrame();
    void setView(double start, double end);
    void hoverAt(QPointF position);
    void clearHover();
    QRect hoverRect() const;
    QRect readoutBox() const;

    LiveModel& m_model;
    std::vector<std::shared_ptr<const LoggedWaveform>> m_shown;
    QStringList m_statusLines;
    QString m_placeholder;
    double m_viewStart = 0;
    double m_viewEnd = 1;
    std::optional<QPointF> m_dragFrom;
    double m_dragViewStart = 0;
    std::optional<ScopeScreen::Sample> m_hover;
    QString m_hoverText;

    // The layers, and what they were drawn for.
    QImage m_background;
    ScopeScreen::Layout m_backgroundLayout;
    ScopeScreen::Axes m_backgroundAxes;
    bool m_frameValid = false;  // the layout and axes below are the present ones
    ScopeScreen::Layout m_layout;
    ScopeScreen::Axes m_axes;
};
