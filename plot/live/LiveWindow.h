// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class BackgroundWork;
class LiveFeed;
class LiveModel;
class LiveScreen;
class LiveStatus;
class LogFollower;

// The live view's window: the screen, a title that counts the blocks as
// they come ("velmorit-plot — scope.csv — 12 blocks"), status lines with a
// line of figures for each shown block, and the keys of LiveKeys.h, which
// it carries out. Exports are drawn and written on a thread of their own.
class LiveWindow : public QWidget {
    Q_OBJECT
public:
    // Asks where to save: the dialog's title, a proposed name and its
    // filters; empty when the user cancels.
    using SaveChooser = std::function<QString(const QString& title, const QString& proposed, const QString& filters)>;

    explicit LiveWindow(std::unique_ptr<LogFollower> follower, QWidget* parent = nullptr);
    ~LiveWindow() override;

    // Starts following the source.
    void start();
    void setSaveChooser(SaveChooser chooser);

    LiveModel& model() { return *m_model; }
    LiveScreen& screen() { return *m_screen; }
    // The status lines as shown (see LiveStatus), and as one, their parts
    // apart by three spaces.
    QString statusText() const;
    QStringList statusLines() const;
    QString placeholder() const;

    // Starts writing the screen as shown, as a PNG or (for a name ending in
    // .svg) an SVG picture, or the shown blocks as a table: the waveform
    // table, or the spectrum table while spectra are shown, in the unit
    // shown, the blocks in the log's order; with cursors shown, their
    // values beside it (cursorTablePath). exported() then tells how it
    // went, and the status line says so.
    void savePicture(const QString& path);
    void saveTable(const QString& path);
    // Lets the exports under way end, for at most `waitMs`; false, with
    // what was not written said on standard error, when one is still
    // running then (a FIFO nobody reads).
    bool finishExports(int waitMs);

signals:
    // An export ended: empty on success, otherwise what went wrong.
    void exported(const QString& error);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void exportDone(const QString& path, const QString& error, const QString& saved = {});
    QString refusal(const QString& path) const;
    void chooseAndSavePicture();
    void chooseAndSaveTable();

    std::unique_ptr<LiveModel> m_model;
    std::unique_ptr<LogFollower> m_follower;
    std::unique_ptr<LiveStatus> m_status;
    std::unique_ptr<LiveFeed> m_feed;
    LiveScreen* m_screen = nullptr;
    SaveChooser m_chooser;
    QStringList m_exporting;  // the paths being written
    std::unique_ptr<BackgroundWork> m_exports;
};

// Where Ctrl+E puts the cursors' values beside the table at `tablePath`:
// "waveforms.csv" gives "waveforms-cursors.csv".
QString cursorTablePath(const QString& tablePath);

// Empty when --show can expect to reach a display; otherwise what to say
// (no display named, or an X display that does not answer), so that the
// program ends with a line and status 1 rather than Qt's abort.
QString displayProblem();

// velmorit-plot --show: the live view on `log` ("-" for standard input; empty
// for scope.csv, or a file the user picks when there is none). Returns the
// program's exit status: 0 when the window is closed (1 when an export was
// then left unwritten), 128 + the signal's number when SIGINT, SIGTERM or
// SIGHUP ends it.
int runLiveView(const QString& log);
