// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The blocks as one sigrok session (srzip, version 2), which PulseView and
// sigrok-cli open: a zip holding "version", "metadata" and one member of
// little-endian 32-bit floats for each block, an analog channel named after
// the block and its channel ("B3 CH1"), in counts or in volts. The
// channels of a session share one sample rate and one length, so every
// block must have the first one's interval and sample count.
class SigrokSession {
public:
    // Takes the block's samples in `unit` (which it must have: see
    // hasUnit); false, with error() saying why, when it cannot join the
    // blocks before it (or is the first and has no sample rate). The first
    // such block is the one named; later ones are left out.
    bool add(const LoggedWaveform& waveform, SampleUnit unit = SampleUnit::Counts);
    std::size_t size() const { return m_channels.size(); }
    // Why a block could not join; empty while all could.
    QString error() const { return m_error; }

    // 1 / interval, rounded to a whole number of Hz (see sessionSampleRate).
    std::uint64_t sampleRate() const { return m_sampleRate; }

    // The zip's bytes; empty, with the reason in `error`, when libzip fails.
    QByteArray zip(QString& error) const;
    // The zip into `path` (see OutputFile; "-" is standard output). Empty
    // on success, otherwise what went wrong; a regular file is then left as
    // it was.
    QString save(const QString& path) const;

private:
    struct Channel {
        QByteArray name;
        QByteArray samples;  // little-endian floats
    };

    // The first block's: what the others must match.
    struct First {
        int number = 0;
        QByteArray intervalText;
        std::size_t samples = 0;
    };

    QString differs(const LoggedWaveform& waveform) const;

    std::vector<Channel> m_channels;
    std::optional<First> m_first;
    std::uint64_t m_sampleRate = 0;
    QString m_error;
};

// The sample rate a block's interval gives a session: 1 / interval rounded
// to a whole number of Hz, as a session holds it; nothing when the rounding
// changes the rate by more than one part in a million (0.625 Hz, 0.333 Hz),
// or the interval is no positive number.
std::optional<std::uint64_t> sessionSampleRate(double interval);
