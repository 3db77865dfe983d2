// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "judge/Measurements.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class LiveModel;

// What the screen shows, as the status lines speak of it.
struct LiveShown {
    std::vector<std::shared_ptr<const LoggedWaveform>> blocks;
    // Each block's figures in `unit`, in the same order.
    std::vector<Measurements> figures;
    // While spectra are shown, each block's, in the same order.
    std::vector<std::shared_ptr<const std::vector<double>>> spectra;
    SampleUnit unit = SampleUnit::Counts;
    // While volts are asked for, the first shown block without its scale.
    const LoggedWaveform* withoutScale = nullptr;
};

// What the live view says of itself: its status lines, the placeholder of
// an empty screen and the window's title. It alone words them, from the
// model, what the screen shows, what the source last said of itself and
// the last message; the screen asks it for them whenever it shows
// something new, and again when changed() says they are worded anew.
class LiveStatus : public QObject {
    Q_OBJECT
public:
    LiveStatus(const LiveModel& model, const QString& sourceName, QObject* parent = nullptr);

    // What the source says of itself ("end of standard input", "waiting for
    // scope.csv"); empty when it has nothing to say. Said on standard error
    // too.
    void setSourceState(const QString& state);
    // A message of the last thing done or found: on the status line and on
    // standard error.
    void say(const QString& message);
    // The same on the status line alone ("saving shown.png").
    void show(const QString& message);

    // The lines under the grid, top down: the block shown, a line of
    // figures for each shown block, then what the source and the last
    // message say.
    QStringList lines(const LiveShown& shown) const;
    QString placeholder() const;
    // "velmorit-plot — scope.csv — 12 blocks".
    QString title() const;

signals:
    void changed();

private:
    const LiveModel& m_model;
    QString m_sourceName;
    QString m_sourceState;
    QString m_lastMessage;
};
