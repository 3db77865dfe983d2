// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "OutputFile.h"
#include "judge/Volts.h"
#include "format/WaveformLog.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

typedef struct z_stream_s z_stream;

// The blocks as one sigrok session (srzip, version 2), which PulseView and
// sigrok-cli open: a zip holding "version", "metadata" and one member of
// little-endian 32-bit floats for each block, an analog channel named after
// the block and its channel ("B3 CH1"), in counts or in volts. The
// channels of a session share one sample rate and one length, so every
// block must have the first one's interval and sample count.
//
// Each block's member is deflated and written to the output as the block
// comes, so memory stays flat however many blocks there are; the output
// is put in place (see OutputFile) only by finish(), once the archive is
// whole.
class SigrokSession {
public:
    // The most channels one session holds: a zip without its 64-bit
    // extension counts its members in 16 bits.
    static constexpr std::size_t kMaxChannels = 0xFFFF - 2;

    // Writes into `path` (see OutputFile; "-" is standard output), opened
    // when the first block is taken.
    explicit SigrokSession(const QString& path);
    ~SigrokSession();

    // Takes the block's samples in `unit` (which it must have: see
    // hasUnit); false, with error() saying why, when it cannot join the
    // blocks before it (or is the first and has no sample rate). The first
    // such block is the one named; later ones are left out. A failure to
    // write is kept for finish().
    bool add(const LoggedWaveform& waveform, SampleUnit unit = SampleUnit::Counts);
    std::size_t size() const { return m_members.size(); }
    // Why a block could not join; empty while all could.
    QString error() const { return m_error; }

    // 1 / interval, rounded to a whole number of Hz (see sessionSampleRate).
    std::uint64_t sampleRate() const { return m_sampleRate; }

    // Ends the archive and puts it in place. Empty on success, otherwise
    // what went wrong; a regular file is then left as it was.
    QString finish();

private:
    // What the archive's directory at its end says of a member.
    struct Member {
        QByteArray name;
        std::uint32_t crc = 0;
        std::uint32_t storedSize = 0;
        std::uint32_t size = 0;
        std::uint16_t method = 0;
        std::uint32_t offset = 0;
    };

    // The first block's: what the others must match.
    struct First {
        int number = 0;
        QByteArray intervalText;
        std::size_t samples = 0;
    };

    QString differs(const LoggedWaveform& waveform) const;
    bool writeMember(const QByteArray& name, const QByteArray& bytes);
    // The fields a member's local header and its directory entry share,
    // from the flags to the extra field's length.
    void putSharedFields(QByteArray& out, const Member& member) const;
    bool write(const QByteArray& bytes);

    QString m_path;
    std::unique_ptr<OutputFile> m_file;
    std::unique_ptr<z_stream> m_deflate;
    std::vector<Member> m_members;
    std::vector<QByteArray> m_channelNames;
    std::optional<First> m_first;
    std::uint64_t m_sampleRate = 0;
    std::uint64_t m_written = 0;
    std::uint16_t m_dosTime = 0;
    std::uint16_t m_dosDate = 0;
    QByteArray m_samples;
    QByteArray m_deflated;
    QString m_error;
    QString m_writeError;
};

// The sample rate a block's interval gives a session: 1 / interval rounded
// to a whole number of Hz, as a session holds it; nothing when the rounding
// changes the rate by more than one part in a million (0.625 Hz, 0.333 Hz),
// or the interval is no positive number.
std::optional<std::uint64_t> sessionSampleRate(double interval);
