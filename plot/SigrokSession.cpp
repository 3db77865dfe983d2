// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "SigrokSession.h"

#include "OutputFile.h"

#include <zip.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// Past this no scope samples, and the rate still fits 64 bits with room.
constexpr double kHighestRate = 1e18;
// A session holds its rate in whole hertz: rounding may change the rate by
// this share at most. The scope's single-precision interval is that close
// to its time base's (2.5 µs reads 400000.0101 Hz); a rate such as
// 0.625 Hz (an interval of 1.6 s) or 33333.33 Hz (30 µs) is not.
constexpr double kRoundingAllowed = 1e-6;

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

QString libzipError(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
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

bool SigrokSession::add(const LoggedWaveform& waveform, SampleUnit unit)
{
    if (!m_error.isEmpty())
        return false;
    m_error = differs(waveform);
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
    }
    Channel channel;
    channel.name = QStringLiteral("B%1 CH%2").arg(waveform.number).arg(waveform.channel).toUtf8();
    const std::vector<double> values = sampleValues(waveform, unit);
    channel.samples.resize(qsizetype(values.size() * sizeof(float)));
    char* at = channel.samples.data();
    for (const double value : values) {
        // Counts are exact in a float; volts are rounded to the nearest.
        const auto bits = std::bit_cast<std::uint32_t>(float(value));
        for (int byte = 0; byte < 4; ++byte)
            *at++ = char(bits >> (8 * byte));
    }
    m_channels.push_back(std::move(channel));
    return true;
}

QByteArray SigrokSession::zip(QString& error) const
{
    QByteArray metadata = "[global]\n\n[device 1]\n";
    metadata += "samplerate=" + QByteArray::number(qulonglong(m_sampleRate)) + '\n';
    metadata += "total analog=" + QByteArray::number(qulonglong(m_channels.size())) + '\n';
    for (std::size_t i = 0; i < m_channels.size(); ++i)
        metadata += "analog" + QByteArray::number(qulonglong(i + 1)) + '=' + m_channels[i].name + '\n';
    const QByteArray version = "2";

    // Built in memory, then written as every other output is: libzip's own
    // writing renames a temporary file over the target, a device or FIFO
    // included.
    zip_error_t zipError;
    zip_error_init(&zipError);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> buffer(zip_source_buffer_create(nullptr, 0, 0, &zipError),
                                                                     &zip_source_free);
    auto failed = [&](const QString& reason) {
        error = QStringLiteral("cannot make the sigrok session: %1").arg(reason);
        zip_error_fini(&zipError);
        return QByteArray();
    };
    if (!buffer)
        return failed(libzipError(&zipError));
    // The archive frees the source it is opened on; the bytes are read from
    // it after the archive is closed.
    zip_source_keep(buffer.get());
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zipError);
    if (!archive) {
        zip_source_free(buffer.get());
        return failed(libzipError(&zipError));
    }
    auto addMember = [&](const QByteArray& name, const QByteArray& bytes) {
        zip_source_t* member = zip_source_buffer(archive, bytes.constData(), zip_uint64_t(bytes.size()), 0);
        if (!member)
            return false;
        if (zip_file_add(archive, name.constData(), member, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(member);
            return false;
        }
        return true;
    };
    bool added = addMember("version", version) && addMember("metadata", metadata);
    for (std::size_t i = 0; added && i < m_channels.size(); ++i)
        added = addMember("analog-1-" + QByteArray::number(qulonglong(i + 1)) + "-1", m_channels[i].samples);
    if (!added || zip_close(archive) != 0) {
        const QString reason = QString::fromLocal8Bit(zip_strerror(archive));
        zip_discard(archive);
        return failed(reason);
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || zip_source_open(buffer.get()) != 0)
        return failed(libzipError(zip_source_error(buffer.get())));
    QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), stat.size);
    zip_source_close(buffer.get());
    if (read != zip_int64_t(stat.size))
        return failed(libzipError(zip_source_error(buffer.get())));
    zip_error_fini(&zipError);
    return bytes;
}

QString SigrokSession::save(const QString& path) const
{
    QString error;
    const QByteArray bytes = zip(error);
    if (!error.isEmpty())
        return error;
    OutputFile file(path);
    if (!file.open() || file.write(bytes) != bytes.size() || !file.commit())
        return file.message();
    return {};
}
