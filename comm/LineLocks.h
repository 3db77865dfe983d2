// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <optional>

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

// The running program whose lock holds `device`; none when no lock names a
// process that is alive. A lock's file is only read, never removed.
std::optional<LineHolder> lineHolder(const QString& device);
