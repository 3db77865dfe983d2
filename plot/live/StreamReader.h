// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

// A stream's bytes as they come (standard input, a pipe, a FIFO), handed to
// the event loop's thread without ever holding it up; one file per system.
// On POSIX systems the descriptor, which reads must find non-blocking, is
// read when the event loop says it is ready. On Windows, whose event loop
// watches no pipe or file, a thread of its own waits in the read and hands
// over one chunk at a time, reading the next once that one is taken.
class StreamReader : public QObject {
    Q_OBJECT
public:
    // The caller keeps `descriptor` open while this lives.
    explicit StreamReader(int descriptor, QObject* parent = nullptr);
    ~StreamReader() override;

    void start();

signals:
    // The next bytes, in order.
    void arrived(const QByteArray& bytes);
    // Nothing more will come: at the stream's end (`reason` empty), or
    // because a read failed, with the system's reason.
    void ended(const QString& reason);

private:
    struct Waiting;
    int m_descriptor;
    std::unique_ptr<Waiting> m_waiting;
};
