// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "BackgroundWork.h"
#include "format/WaveformLog.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class LiveModel;
class LogFollower;

// Hands what a follower reads to the log's parser, and each block to the
// model as soon as its last line is in. Where the follower reads a file,
// older blocks are read back from their place in that same open file, on
// a thread of their own.
class LiveFeed : public QObject, private WaveformLogSink {
    Q_OBJECT
public:
    LiveFeed(LogFollower& follower, LiveModel& model, QObject* parent = nullptr);
    ~LiveFeed() override;

    // The block whose text begins at `offset` of the open file `descriptor`,
    // read again; the descriptor's own offset is left as it was.
    static std::optional<LoggedWaveform> readBlockAt(int descriptor, qint64 offset);

signals:
    // A damaged block was skipped: "scope.csv, line 1234: ..."; or the log
    // seems to have lines that end in CR alone.
    void warned(const QString& message);

private:
    void waveform(LoggedWaveform&& waveform) override;
    void warning(LogWarning&& warning) override;
    void take(const QByteArray& bytes);
    void restart();
    void readOlder(int index, qint64 offset);

    LogFollower& m_follower;
    LiveModel& m_model;
    std::unique_ptr<WaveformLogParser> m_parser;
    bool m_toldCarriageReturns = false;
    int m_generation = 0;  // counts restarts: a block read again for an older log is dropped
    BackgroundWork m_work;
};
