// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QLockFile;

// The lock files that serial programs leave beside a line they hold:
// LCK.. and the device's path below /dev, "/" written "_", in the lock
// folders QSerialPort also uses. Two forms are in use, and both start with
// the holder's process number on the first line: the classic one of uucp,
// minicom and picocom ("%10d\n", padded with spaces), and QLockFile's
// ("PID\nappname\nhostname\n"), which QSerialPort writes. QLockFile reads
// only its own, and takes a live classic lock for a stale one.

struct LineHolder {
    qint64 pid = 0;
    // The program's own name, in full; empty where neither its lock nor
    // the system tells it (another user's process under hidepid).
    QString name;
};

// What a lock file's text says: the first number on the first line, leading
// blanks allowed (pid 0 when there is none), and QLockFile's application
// line, where there is one.
LineHolder parseLineLock(QByteArrayView text);

// The lock file names that stand for `device`: its own, and that of the
// device a link leads to, which other programs lock by.
QStringList lineLockNames(const QString& device);

// The folders locks are looked for in, in QSerialPort's order.
QStringList lineLockFolders();

// How the locks of a line stand. A line is free only when every lock file
// of it names a process that has ended, and this user may remove each of
// them: a lock that cannot be read, names no process, or cannot be removed
// is never taken for stale.
struct LineLockState {
    enum class Kind {
        Free,
        Held,        // a running program's lock
        Unreadable,  // a lock file that cannot be read
        NoProcess,   // a lock file with no process number in it
        Unremovable, // an ended program's lock that this user cannot remove
    };
    Kind kind = Kind::Free;
    // The lock file that decided it (none when Free).
    QString file;
    // Held: the running program; Unremovable: the ended one.
    LineHolder holder;
    // The system's reason, for Unreadable and Unremovable.
    QString error;
    // When Free, the ended programs' locks, to be removed before the open.
    struct Stale {
        QString file;
        qint64 pid = 0;
    };
    QList<Stale> stale;
};

// Judges the locks of `device` in `folders`, without changing any. A
// running program's lock outweighs any other trouble.
LineLockState judgeLineLocks(const QString& device, const QStringList& folders = lineLockFolders());

// Removes the ended programs' locks a judgement found; on the first that
// cannot be removed, says why as the judgement would have.
LineLockState removeStaleLineLocks(const LineLockState& free);

// The lock this program takes on the device `device` leads to, when that
// is known by another name: QSerialPort locks only the name it opens, and a
// program that opens the device itself would not see it. Empty when no
// other name needs one. Released when destroyed; left behind by a crash, it
// names a process that has ended, which every judge takes for stale.
struct LinkTargetLock {
    std::unique_ptr<QLockFile> file;
    // The lock file that could not be taken, and why; empty when taken or
    // when none is needed.
    QString path;
    QString error;
    LinkTargetLock();
    LinkTargetLock(LinkTargetLock&&) noexcept;
    LinkTargetLock& operator=(LinkTargetLock&&) noexcept;
    ~LinkTargetLock();
};
LinkTargetLock lockLinkTarget(const QString& device, const QStringList& folders = lineLockFolders());
