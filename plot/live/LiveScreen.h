// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ScopeScreen.h"
#include "judge/Measurements.h"

#include <QImage>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

class LiveModel;
class LiveStatus;

// The live view's screen as a widget: draws what the model shows, under it
// the status lines that the view's LiveStatus words for it, zooms the
// time axis around the pointer with the wheel, pans with a drag, goes back
// to the whole block on a double-click, and tells the time and value of
// the sample nearest the pointer. It shows the blocks in volts when asked
// and every one has its scale, and their spectra in place of the waveforms
// when asked; it works out each shown block's figures (and, while spectra
// are shown, its spectrum) once, when the block comes.
//
// The grid and its labels are kept in an image, drawn again only when the
// axes or the size change; a block, the view or a status line that changes
// redraws the traces and the text over it, and a pointer that moves only
// the few pixels of its mark and read-out.
class LiveScreen : public QWidget {
    Q_OBJECT
public:
    LiveScreen(LiveModel& model, const LiveStatus& status, QWidget* parent = nullptr);

    // The lines under the grid, top down, and the text of an empty screen,
    // as shown.
    const QStringList& statusLines() const { return m_statusLines; }
    const QString& placeholder() const { return m_placeholder; }

    // The screen as shown, without the pointer's read-out.
    ScopeScreen screen() const;
    // Where the traces are drawn at the widget's present size.
    QRect plotArea() const;
    const std::vector<std::shared_ptr<const LoggedWaveform>>& shownBlocks() const { return m_shown; }

    // Volts asked for (V): shown where every shown block has its scale.
    void setVoltsAsked(bool asked);
    bool voltsAsked() const { return m_voltsAsked; }
    // The spectra in place of the waveforms (F).
    void setSpectraShown(bool shown);
    bool spectraShown() const { return m_spectraShown; }
    // What the values are in as shown.
    SampleUnit unit() const { return m_unit; }
    // While volts are asked for, the first shown block without its scale.
    const LoggedWaveform* blockWithoutScale() const;
    // Each shown block's figures in unit(), in the order of shownBlocks().
    const std::vector<Measurements>& figures() const { return m_figures; }
    // While spectra are shown, each shown block's, in the same order.
    const std::vector<std::shared_ptr<const std::vector<double>>>& spectra() const { return m_spectra; }
    double viewStart() const { return m_viewStart; }
    double viewEnd() const { return m_viewEnd; }
    QString hoverText() const { return m_hoverText; }

    // The cursors of what is shown (the waveforms' and the spectra's are
    // apart: their axes are not the same).
    const ScopeScreen::Cursors& cursors() const;
    void setCursors(const ScopeScreen::Cursors& cursors);
    // C and Shift+C: a pair shown where the view stands, or hidden.
    void toggleAcrossCursors();
    void toggleUpCursors();
    void selectOtherCursor();
    // Moves the selected cursor by pixel columns (rows up); false when that
    // pair is not shown.
    bool moveAcrossCursor(int columns);
    bool moveUpCursor(int rows);
    // The list of keys over the screen (? or F1).
    void setKeysShown(bool shown);
    bool keysShown() const { return m_keysShown; }

signals:
    // What is shown changed: the blocks, how they are shown, or the status.
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;

private:
    void modelChanged();
    void statusChanged();
    void analyse();
    // Takes the status lines and the placeholder from the status; true when
    // what is drawn changed.
    bool takeStatus();
    void sceneChanged();
    void renderFrame();
    void setView(double start, double end);
    void hoverAt(QPointF position);
    void clearHover();
    QRect hoverRect() const;
    QRect readoutBox() const;
    ScopeScreen::Cursors& shownCursors();
    void frameIfNeeded();
    // The cursor within reach of `position`: across (true) or up, and which.
    std::optional<std::pair<bool, int>> cursorNear(QPointF position);
    void dragCursorTo(QPointF position);

    LiveModel& m_model;
    const LiveStatus& m_status;
    std::vector<std::shared_ptr<const LoggedWaveform>> m_shown;
    bool m_voltsAsked = false;
    bool m_spectraShown = false;
    SampleUnit m_unit = SampleUnit::Counts;
    std::vector<Measurements> m_figures;
    std::vector<std::shared_ptr<const std::vector<double>>> m_spectra;
    // What was worked out for a block, kept while it is shown.
    struct Analysis {
        std::shared_ptr<const LoggedWaveform> block;
        SampleUnit unit = SampleUnit::Counts;
        Measurements figures;
        std::shared_ptr<const std::vector<double>> spectrum;
    };
    std::vector<Analysis> m_analysed;
    QStringList m_statusLines;
    QString m_placeholder;
    double m_viewStart = 0;
    double m_viewEnd = 1;
    std::optional<QPointF> m_dragFrom;
    double m_dragViewStart = 0;
    ScopeScreen::Cursors m_waveformCursors;
    ScopeScreen::Cursors m_spectrumCursors;
    std::optional<std::pair<bool, int>> m_draggedCursor;
    bool m_keysShown = false;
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
