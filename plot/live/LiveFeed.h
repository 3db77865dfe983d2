// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class LiveModel;
class LogFollower;

// Hands what a follower reads to the log's parser, and each block to the
// model as soon as its last line is in. Where the follower can read again
// (a file), older blocks are read back from their place in it.
class LiveFeed : public QObject, private WaveformLogSink {
    Q_OBJECT
public:
    LiveFeed(LogFollower& follower, LiveModel& model, QObject* parent = nullptr);
    ~LiveFeed() override;

    // The block whose text begins at `offset` of file `path`, read again.
    static std::optional<LoggedWaveform> readBlockAt(const QString& path, qint64 offset);

signals:
    // A damaged block was skipped: "scope.csv, line 1234: ...".
    void warned(const QString& message);

private:
    void waveform(LoggedWaveform&& waveform) override;
    void warning(LogWarning&& warning) override;
    void restart();

    LogFollower& m_follower;
    LiveModel& m_model;
    std::unique_ptr<WaveformLogParser> m_parser;
};
