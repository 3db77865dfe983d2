// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SigrokSession.h"

#include <QDateTime>

#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// The archive is written here rather than through libzip: libzip writes
// every member only when the archive is closed, from sources it holds until
// then, and goes back to each member's header to fill in its size, so it
// can neither write the blocks as they come nor write to a pipe. A zip
// whose members' sizes are known before their headers go out needs no
// more than zlib's deflate and its CRC.

namespace {

// zlib's own default: sessions of counts deflate to a few per cent more
// than at 9, at a sixth of the time.
constexpr int kDeflateLevel = 6;

// Past this no scope samples, and the rate still fits 64 bits with room.
constexpr double kHighestRate = 1e18;
// A session holds its rate in whole hertz: rounding may change the rate by
// this share at most. The scope's single-precision interval is that close
// to its time base's (2.5 µs reads 400000.0101 Hz); a rate such as
// 0.625 Hz (an interval of 1.6 s) or 33333.33 Hz (30 µs) is not.
constexpr double kRoundingAllowed = 1e-6;

constexpr std::uint16_t kStored = 0;
constexpr std::uint16_t kDeflated = 8;
// Version 2.0 of the format: deflate, no 64-bit fields; made on Unix.
constexpr std::uint16_t kVersionNeeded = 20;
constexpr std::uint16_t kVersionMadeBy = (3 << 8) | 20;
// A regular file, rw-r--r--, in the upper half (Unix's mode).
constexpr std::uint32_t kFileAttributes = 0100644u << 16;

// 1 / interval to at least six significant figures and three decimals:
// "0.625", "333333.342".
QString rateText(double rate)
{
    const int wholeDigits = rate >= 1 ? int(std::floor(std::log10(rate))) + 1 : 0;
    return QString::number(rate, 'g', std::max(6, wholeDigits + 3));
}

QString describe(int number, const QByteArray& intervalText, std::size_t samples)
{
    return QStringLiteral("block %1 (interval %2 s, %3 samples)")
        .arg(number)
        .arg(QString::fromLatin1(intervalText.trimmed()))
        .arg(samples);
}

void put16(QByteArray& out, std::uint32_t value)
{
    out.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

} // namespace

std::optional<std::uint64_t> sessionSampleRate(double interval)
{
    if (!std::isfinite(interval) || interval <= 0)
        return std::nullopt;
    const double exact = 1.0 / interval;
    const double rate = std::round(exact);
    if (!(rate >= 1) || rate > kHighestRate || std::abs(rate - exact) > kRoundingAllowed * exact)
        return std::nullopt;
    return std::uint64_t(rate);
}

QString SigrokSession::differs(const LoggedWaveform& waveform) const
{
    if (!m_first) {
        const QString intervalText = QString::fromLatin1(waveform.intervalText.trimmed());
        if (!waveform.hasTimeAxis())
            return QStringLiteral("block %1 has no sample rate for a session (interval \"%2\"); choose other blocks with --blocks")
                .arg(waveform.number)
                .arg(intervalText);
        if (!sessionSampleRate(waveform.interval)) {
            const double rate = 1.0 / waveform.interval;
            const QString why = rate > kHighestRate ? QStringLiteral("is more than a sigrok session holds")
                                                    : QStringLiteral("is not a whole number of hertz, which a sigrok session needs");
            return QStringLiteral("block %1's sample rate, %2 Hz, %3 (interval %4 s); a table (-o NAME.csv) holds its "
                                  "times as they are")
                .arg(waveform.number)
                .arg(rateText(rate), why, intervalText);
        }
        return {};
    }
    if (waveform.intervalText == m_first->intervalText && waveform.samples.size() == m_first->samples)
        return {};
    return QStringLiteral("%1 cannot share a session with %2: its channels have one sample rate and one length; "
                          "choose blocks that do with --blocks")
        .arg(describe(waveform.number, waveform.intervalText, waveform.samples.size()),
             describe(m_first->number, m_first->intervalText, m_first->samples));
}

SigrokSession::SigrokSession(const QString& path)
    : m_path(path)
{
    // One time for every member, as of the run, in the zip's local form.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate date = now.date();
    const QTime time = now.time();
    m_dosDate = std::uint16_t(((std::clamp(date.year(), 1980, 2107) - 1980) << 9) | (date.month() << 5) | date.day());
    m_dosTime = std::uint16_t((time.hour() << 11) | (time.minute() << 5) | (time.second() / 2));
}

SigrokSession::~SigrokSession()
{
    if (m_deflate)
        deflateEnd(m_deflate.get());
}

bool SigrokSession::add(const LoggedWaveform& waveform, SampleUnit unit)
{
    if (!m_error.isEmpty())
        return false;
    m_error = differs(waveform);
    if (m_error.isEmpty() && m_members.size() >= kMaxChannels)
        m_error = QStringLiteral("block %1 would be channel %2; a sigrok session holds at most %3, so choose fewer "
                                 "blocks with --blocks")
                      .arg(waveform.number)
                      .arg(m_channelNames.size() + 1)
                      .arg(kMaxChannels);
    if (!m_error.isEmpty())
        return false;
    // A session's samples follow one another; a log edited by hand may
    // have lost some lines.
    for (std::size_t i = 0; i < waveform.indices.size(); ++i) {
        if (waveform.indices[i] != i) {
            m_error = QStringLiteral("block %1 lacks sample %2; a session's channels have every sample")
                          .arg(waveform.number)
                          .arg(i);
            return false;
        }
    }
    if (!m_first) {
        m_first = First{waveform.number, waveform.intervalText, waveform.samples.size()};
        m_sampleRate = *sessionSampleRate(waveform.interval);
        m_file = std::make_unique<OutputFile>(m_path);
        if (!m_file->open())
            m_writeError = m_file->message();
        else
            writeMember("version", "2");
    }
    m_channelNames.push_back(QStringLiteral("B%1 CH%2").arg(waveform.number).arg(waveform.channel).toUtf8());
    if (!m_writeError.isEmpty())
        return true;
    const std::vector<double> values = sampleValues(waveform, unit);
    m_samples.resize(qsizetype(values.size() * sizeof(float)));
    char* at = m_samples.data();
    for (const double value : values) {
        // Counts are exact in a float; volts are rounded to the nearest.
        const auto bits = std::bit_cast<std::uint32_t>(float(value));
        for (int byte = 0; byte < 4; ++byte)
            *at++ = char(bits >> (8 * byte));
    }
    writeMember("analog-1-" + QByteArray::number(qulonglong(m_channelNames.size())) + "-1", m_samples);
    return true;
}

bool SigrokSession::write(const QByteArray& bytes)
{
    if (!m_writeError.isEmpty())
        return false;
    if (m_file->write(bytes) != bytes.size()) {
        m_writeError = m_file->message();
        return false;
    }
    m_written += std::uint64_t(bytes.size());
    return true;
}

void SigrokSession::putSharedFields(QByteArray& out, const Member& member) const
{
    put16(out, 0);  // flags
    put16(out, member.method);
    put16(out, m_dosTime);
    put16(out, m_dosDate);
    put32(out, member.crc);
    put32(out, member.storedSize);
    put32(out, member.size);
    put16(out, std::uint32_t(member.name.size()));
    put16(out, 0);  // extra field
}

bool SigrokSession::writeMember(const QByteArray& name, const QByteArray& bytes)
{
    if (!m_deflate) {
        m_deflate = std::make_unique<z_stream>();
        // Raw deflate: the zip's headers stand in for zlib's own.
        if (deflateInit2(m_deflate.get(), kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            m_deflate.reset();
            m_writeError = QStringLiteral("cannot make the sigrok session: zlib has no memory for its deflate");
            return false;
        }
    } else {
        deflateReset(m_deflate.get());
    }
    Member member;
    member.name = name;
    member.size = std::uint32_t(bytes.size());
    member.crc = std::uint32_t(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
    m_deflated.resize(qsizetype(deflateBound(m_deflate.get(), uLong(bytes.size()))));
    z_stream& stream = *m_deflate;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    stream.avail_in = uInt(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(m_deflated.data());
    stream.avail_out = uInt(m_deflated.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) {
        m_writeError = QStringLiteral("cannot make the sigrok session: zlib's deflate failed");
        return false;
    }
    // What deflate cannot shrink is stored as it is.
    const bool store = stream.total_out >= uLong(bytes.size());
    member.method = store ? kStored : kDeflated;
    member.storedSize = store ? member.size : std::uint32_t(stream.total_out);
    member.offset = std::uint32_t(m_written);

    QByteArray header;
    put32(header, 0x04034b50);
    put16(header, kVersionNeeded);
    putSharedFields(header, member);
    header += name;
    m_members.push_back(std::move(member));
    return write(header) && write(store ? bytes : QByteArray::fromRawData(m_deflated.constData(), qsizetype(stream.total_out)));
}

QString SigrokSession::finish()
{
    if (!m_file)
        return m_writeError;
    QByteArray metadata = "[global]\n\n[device 1]\n";
    metadata += "samplerate=" + QByteArray::number(qulonglong(m_sampleRate)) + '\n';
    metadata += "total analog=" + QByteArray::number(qulonglong(m_channelNames.size())) + '\n';
    for (std::size_t i = 0; i < m_channelNames.size(); ++i)
        metadata += "analog" + QByteArray::number(qulonglong(i + 1)) + '=' + m_channelNames[i] + '\n';
    writeMember("metadata", metadata);

    QByteArray directory;
    for (const Member& member : m_members) {
        put32(directory, 0x02014b50);
        put16(directory, kVersionMadeBy);
        put16(directory, kVersionNeeded);
        putSharedFields(directory, member);
        put16(directory, 0);  // comment
        put16(directory, 0);  // disk
        put16(directory, 0);  // internal attributes
        put32(directory, kFileAttributes);
        put32(directory, member.offset);
        directory += member.name;
    }
    const std::uint64_t directoryAt = m_written;
    const auto directorySize = std::uint32_t(directory.size());
    put32(directory, 0x06054b50);
    put16(directory, 0);  // this disk
    put16(directory, 0);  // the directory's disk
    put16(directory, std::uint32_t(m_members.size()));
    put16(directory, std::uint32_t(m_members.size()));
    put32(directory, directorySize);
    put32(directory, std::uint32_t(directoryAt));
    put16(directory, 0);  // comment
    if (!write(directory))
        return m_writeError;
    if (!m_file->commit())
        return m_file->message();
    return {};
}
