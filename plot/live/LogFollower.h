// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include <sys/types.h>

class QSocketNotifier;
class StreamReader;

// Where a live view's log comes from: a file it follows or a stream it
// reads. Both wait in the event loop and cost nothing while nothing comes,
// and neither ever waits for the system: a large file is read in slices,
// a stream only when it has bytes.
class LogFollower : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "scope.csv" or "standard input", as the view names it.
    virtual QString sourceName() const = 0;
    // The name warnings give: the path as given, or "standard input".
    virtual QString inputName() const { return sourceName(); }
    // The path of what is followed; empty for standard input.
    virtual QString filePath() const { return {}; }
    // The open file the log is read from, for reading older blocks again
    // from the very file they came from; -1 for a stream.
    virtual int descriptor() const { return -1; }
    // Starts reading; what is there already arrives from the event loop.
    virtual void start() = 0;

signals:
    // The next bytes of the log, in order.
    void arrived(const QByteArray& bytes);
    // The log was replaced or rewritten: what arrives next is a new log from its start.
    void restarted();
    // The stream ended; nothing more will come.
    void ended();
    // What the view should say of its source ("... is gone"); empty when all is well.
    void stateChanged(const QString& state);
};

// Tells when a folder itself is renamed or removed, which a
// QFileSystemWatcher on it does not (inotify's IN_MOVE_SELF), so that
// its folder need not be watched for that, with every change in it.
class FolderMoves {
public:
    explicit FolderMoves(std::function<void()> moved);
    ~FolderMoves();
    FolderMoves(const FolderMoves&) = delete;
    FolderMoves& operator=(const FolderMoves&) = delete;

    void watch(const QString& folder);

private:
    std::function<void()> m_moved;
    int m_fd = -1;
    int m_watch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Follows a file by its name: reads what is new when it grows; starts over
// when another file takes the name (a new one renamed into place) or the
// file is rewritten in place (cut, or its first bytes or those before the
// place read up to changed: `cp new.csv log.csv`); waits while it is gone.
// It watches the file and the nearest folder above it that exists, and
// climbs down again as folders come back.
class FileFollower : public LogFollower {
    Q_OBJECT
public:
    explicit FileFollower(const QString& path, QObject* parent = nullptr);
    ~FileFollower() override;

    QString sourceName() const override;
    QString inputName() const override { return m_path; }
    QString filePath() const override { return m_path; }
    int descriptor() const override { return m_fd; }
    void start() override;
    QString path() const { return m_path; }
    // The folder watched for the file to come or go.
    QString watchedFolder() const { return m_folder; }

private:
    void check();
    bool sameLog() const;
    void forget();
    void watchFolder();
    void watchFile(bool again);
    void say(const QString& state);

    QString m_path;
    QFileSystemWatcher m_watcher;
    QTimer m_more;  // the next slice of a file larger than one
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_read = 0;
    // The file's first bytes, and the last ones before m_read, as read:
    // a rewrite in place that keeps the inode shows in them.
    QByteArray m_head;
    QByteArray m_tail;
    bool m_seen = false;  // the file was there once: a new one is a replacement
    QString m_folder;
    dev_t m_folderDevice = 0;
    ino_t m_folderInode = 0;
    FolderMoves m_folderMoves;
    QString m_state;
    QString m_watchProblem;
    QString m_said;
};

// Reads a stream through the event loop, never with a read that holds it
// up (StreamReader). Standard input, or a FIFO or another file that is not
// a regular one, opened without waiting for a writer.
class StreamFollower : public LogFollower {
    Q_OBJECT
public:
    // A descriptor the caller keeps open (standard input).
    explicit StreamFollower(int descriptor, QObject* parent = nullptr);
    // A path opened on start().
    explicit StreamFollower(const QString& path, QObject* parent = nullptr);
    ~StreamFollower() override;

    QString sourceName() const override;
    QString inputName() const override;
    QString filePath() const override { return m_path; }
    void start() override;

private:
    void end(const QString& state);

    QString m_path;
    int m_descriptor;
    bool m_ownDescriptor = false;
    int m_oldFlags = -1;
    std::unique_ptr<StreamReader> m_reader;
};

// What --show follows for `path`: "-" standard input; a FIFO, a device or a
// socket as a stream; anything else (a regular file, or nothing yet) as a
// file by its name.
std::unique_ptr<LogFollower> followerFor(const QString& path);
