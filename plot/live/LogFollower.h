// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>

#include <memory>

#include <sys/types.h>

class QSocketNotifier;

// Where a live view's log comes from: a file it follows or a stream it
// reads. Both wait in the event loop and cost nothing while nothing comes.
class LogFollower : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // "scope.csv" or "standard input", as the view names it.
    virtual QString sourceName() const = 0;
    // The name warnings give: the path as given, or "standard input".
    virtual QString inputName() const { return sourceName(); }
    // Starts reading; what is there already arrives at once.
    virtual void start() = 0;

signals:
    // The next bytes of the log, in order.
    void arrived(const QByteArray& bytes);
    // The log was replaced or cut: what arrives next is a new log from its start.
    void restarted();
    // The stream ended; nothing more will come.
    void ended();
    // What the view should say of its source ("... is gone"); empty when all is well.
    void stateChanged(const QString& state);
};

// Follows a file: reads what is new when it grows, starts over when it is
// replaced (a new file renamed into place) or cut, and waits when it is gone.
class FileFollower : public LogFollower {
    Q_OBJECT
public:
    explicit FileFollower(const QString& path, QObject* parent = nullptr);

    QString sourceName() const override;
    QString inputName() const override { return m_path; }
    void start() override;
    QString path() const { return m_path; }

private:
    void check();
    void say(const QString& state);

    QString m_path;
    QFileSystemWatcher m_watcher;
    QFile m_file;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_read = 0;
    bool m_seen = false;  // the file was there once: a new one is a replacement
    QString m_state;
};

// Reads a stream (standard input) as it comes, through the event loop: a
// read only when the descriptor is ready, and never one that waits.
class StreamFollower : public LogFollower {
    Q_OBJECT
public:
    explicit StreamFollower(int descriptor, QObject* parent = nullptr);
    ~StreamFollower() override;

    QString sourceName() const override;
    void start() override;

private:
    void readSome();

    int m_descriptor;
    int m_oldFlags = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
