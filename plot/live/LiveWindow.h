// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class LiveFeed;
class LiveModel;
class LiveScreen;
class LogFollower;

// The live view's window: the screen, a title that counts the blocks as
// they come ("velmorit-plot — scope.csv — 12 blocks"), and the keys: ← and
// → step through the blocks, End follows the newest again, Ctrl+S saves
// the screen as a picture, Ctrl+E the shown blocks as a table, Ctrl+Q ends.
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
    QString statusText() const;

    // The screen as shown, as a PNG or (for a name ending in .svg) an SVG
    // picture; the shown blocks as a table. Empty on success, otherwise
    // what went wrong, which the status line also says.
    QString savePicture(const QString& path);
    QString saveTable(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void refresh();
    void report(const QString& message);
    void chooseAndSavePicture();
    void chooseAndSaveTable();

    std::unique_ptr<LiveModel> m_model;
    std::unique_ptr<LogFollower> m_follower;
    std::unique_ptr<LiveFeed> m_feed;
    LiveScreen* m_screen = nullptr;
    SaveChooser m_chooser;
    QString m_sourceState;
    QString m_lastMessage;
    bool m_ended = false;
};

// velmorit-plot --show: the live view on `log` ("-" for standard input; empty
// for scope.csv, or a file the user picks when there is none). Returns the
// program's exit status.
int runLiveView(const QString& log);
