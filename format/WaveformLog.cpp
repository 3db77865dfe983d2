// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "format/WaveformLog.h"

#include "format/LogForms.h"

#include <QIODevice>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr int kLookBack = 6;
constexpr int kQuotedLength = 60;

// A line as a warning quotes it: control characters shown as "?", and a
// long line cut, so that a damaged binary line cannot garble the terminal.
QString quoted(QByteArrayView line)
{
    QString text = QString::fromLatin1(line.first(std::min<qsizetype>(line.size(), kQuotedLength)));
    for (QChar& c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('?');
    }
    if (line.size() > kQuotedLength)
        text += QStringLiteral("...");
    return QLatin1Char('"') + text + QLatin1Char('"');
}

struct SampleLine {
    enum Kind { NotSample, Sample, Bad } kind = NotSample;
    long long index = 0;
    int value = 0;
    QString problem;
};

// " 12,-345". Parsed by hand with std::from_chars rather than a regular
// expression: this runs for each of a log's millions of lines, and the
// expression was most of the reading time.
SampleLine parseSample(QByteArrayView line)
{
    SampleLine sample;
    if (line.size() < 2 || line[0] != ' ' || line[1] < '0' || line[1] > '9')
        return sample;
    const char* const end = line.data() + line.size();
    const auto [comma, indexError] = std::from_chars(line.data() + 1, end, sample.index);
    if (comma == end || *comma != ',')
        return sample;
    sample.kind = SampleLine::Bad;
    const char* const valueStart = comma + 1;
    const auto [valueEnd, valueError] = std::from_chars(valueStart, end, sample.value);
    const bool outOfRange = valueError == std::errc::result_out_of_range
        || sample.value < std::numeric_limits<std::int16_t>::min() || sample.value > std::numeric_limits<std::int16_t>::max();
    if (indexError != std::errc() || valueEnd != end || (valueError != std::errc() && !outOfRange))
        sample.problem = QStringLiteral("bad sample %1").arg(quoted(line));
    else if (outOfRange)
        sample.problem = QStringLiteral("sample value %1 is out of range").arg(QString::fromLatin1(valueStart, end - valueStart));
    else
        sample.kind = SampleLine::Sample;
    return sample;
}

// " 12" or " ": the start of a sample line, cut before its comma.
bool cutBeforeItsComma(QByteArrayView line)
{
    if (line.isEmpty() || line[0] != ' ')
        return false;
    return std::all_of(line.begin() + 1, line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ":CHANnel1:SCALe 1.000E+00;", one of the settings of a "*lrn?" reply
// (the reply's last setting has no ";"). Nothing when the line is no such
// setting; a channel with no scale when its value is no positive number.
struct ScaleSetting {
    std::size_t channel = 0;  // 0 or 1
    std::optional<double> voltsPerDivision;
};

std::optional<ScaleSetting> scaleSetting(QByteArrayView line)
{
    constexpr QByteArrayView kChannel = ":channel";
    constexpr QByteArrayView kScale = ":scale ";
    constexpr qsizetype kNameSize = kChannel.size() + 1 + kScale.size();
    if (line.size() <= kNameSize || line[0] != ':')
        return std::nullopt;
    const QByteArray name = line.first(kNameSize).toByteArray().toLower();
    const char channel = name[kChannel.size()];
    if (!name.startsWith(kChannel) || (channel != '1' && channel != '2') || !name.endsWith(kScale))
        return std::nullopt;
    QByteArrayView value = line.sliced(kNameSize);
    if (value.endsWith(';'))
        value.chop(1);
    bool ok = false;
    const double volts = value.toByteArray().toDouble(&ok);
    ScaleSetting setting{std::size_t(channel - '1'), std::nullopt};
    if (ok && std::isfinite(volts) && volts > 0)
        setting.voltsPerDivision = volts;
    return setting;
}

} // namespace

bool LoggedWaveform::hasTimeAxis() const
{
    return std::isfinite(interval) && interval > 0;
}

QString warningText(const QString& inputName, const LogWarning& warning)
{
    return QStringLiteral("%1, line %2: %3").arg(inputName).arg(warning.line).arg(warning.text);
}

class WaveformLogParser::Reader {
public:
    explicit Reader(WaveformLogSink& sink) : m_sink(sink) {}

    void feed(QByteArrayView bytes)
    {
        // Whole lines are taken where they lie; only a line split between
        // two feeds is copied, and no more of it than a line can hold.
        if (m_partialBytes > 0) {
            const qsizetype end = bytes.indexOf('\n');
            if (end < 0) {
                keepPartial(bytes);
                return;
            }
            keepPartial(bytes.first(end + 1));
            bytes = bytes.sliced(end + 1);
            take(m_partial, m_partialBytes);
            m_partial.resize(0);
            m_partialBytes = 0;
        }
        for (qsizetype end; (end = bytes.indexOf('\n')) >= 0; bytes = bytes.sliced(end + 1))
            take(bytes.first(end + 1), end + 1);
        keepPartial(bytes);
    }

    void finish()
    {
        if (m_partialBytes > 0) {
            take(m_partial, m_partialBytes);
            m_partial.clear();
            m_partialBytes = 0;
        }
        if (m_block)
            finishBlock();
    }

    int blocks() const { return m_blocks; }
    bool sawCarriageReturnInLine() const
    {
        // The line being read counts too: a log whose lines end in CR alone
        // is one line that never ends. A stray CR here and there in a file
        // of LF lines (a binary, a picture) is no sign of CR line ends.
        const qsizetype lone = m_carriageReturnsInLines
            + (m_partial.size() > 1 ? QByteArrayView(m_partial).chopped(1).count('\r') : 0);
        return lone > 0 && lone >= m_number;
    }
    qint64 bytesFed() const { return m_lineEnd + m_partialBytes; }

private:
    void keepPartial(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        const qsizetype room = std::max<qsizetype>(kMaxLine - m_partial.size(), 0);
        m_partial.append(bytes.first(std::min(room, bytes.size())));
        // The line end is kept whatever the room: it ends the line.
        if (bytes.size() > room && bytes.endsWith('\n'))
            m_partial.append('\n');
        m_partialBytes += bytes.size();
        if (m_partialBytes > kMaxLine + 1)
            warnLong(m_number + 1);
    }

    void warnLong(int line)
    {
        if (m_warnedLong)
            return;
        m_warnedLong = true;
        m_sink.warning({line, m_block ? m_block->number : 0,
                        QStringLiteral("line longer than %1 bytes, read as damage: only its first %1 bytes are "
                                       "kept (later long lines are not named)")
                            .arg(kMaxLine)});
    }

    // `line` is the line's text as kept, with its line end if it has one;
    // `size` its length in the input.
    void take(QByteArrayView line, qint64 size)
    {
        m_lineStart = m_lineEnd;
        m_lineEnd += size;
        ++m_number;
        m_terminated = line.endsWith('\n');
        if (m_terminated)
            line.chop(1);
        if (line.size() > kMaxLine) {
            warnLong(m_number);
            line.truncate(kMaxLine);
        }
        if (line.endsWith('\r'))
            line.chop(1);
        m_line = line;
        if (m_block) {
            if (takeSample())
                return;
            finishBlock();
        }
        remember();
        if (const auto setting = scaleSetting(m_line))
            m_scales[setting->channel] = setting->voltsPerDivision;
        if (looksLikeBlockHeader(m_line))
            startBlock();
    }

    // Keeps the line for the look-back of a header below it. A block's own
    // lines are not kept: no look-back needs them. The slot's text is
    // overwritten in place, so that its storage is reused.
    void remember()
    {
        RecentLine& slot = m_recent[std::size_t(m_number) % m_recent.size()];
        slot.number = m_number;
        slot.offset = m_lineStart;
        m_carriageReturnsInLines += m_line.count('\r');
        slot.text.resize(m_line.size());
        if (!m_line.isEmpty())
            std::memcpy(slot.text.data(), m_line.data(), std::size_t(m_line.size()));
    }

    struct RecentLine {
        int number = 0;
        qint64 offset = 0;
        QByteArray text;
    };

    const RecentLine* recentLine(int number) const
    {
        if (number < 1)
            return nullptr;
        const RecentLine& slot = m_recent[std::size_t(number) % m_recent.size()];
        return slot.number == number ? &slot : nullptr;
    }

    void warn(const QString& text, int block)
    {
        m_sink.warning({m_number, block, text});
    }

    void startBlock()
    {
        const int number = ++m_blocks;
        const QString skipped = QStringLiteral("; block %1 skipped").arg(number);
        if (!m_terminated) {
            warn(QStringLiteral("block header cut short") + skipped, number);
            return;
        }
        const auto header = readBlockHeaderLine(m_line);
        if (!header) {
            warn(QStringLiteral("unreadable block header %1").arg(quoted(m_line)) + skipped, number);
            return;
        }
        LoggedWaveform waveform;
        waveform.number = number;
        waveform.headerLine = m_number;
        waveform.offset = m_lineStart;
        waveform.channel = header->channel;
        if (waveform.channel == 1 || waveform.channel == 2)
            waveform.voltsPerDivision = m_scales[std::size_t(waveform.channel - 1)];
        waveform.intervalText = header->interval;
        const auto interval = intervalValue(waveform.intervalText);
        if (!interval) {
            warn(QStringLiteral("unreadable sample interval %1").arg(quoted(waveform.intervalText)) + skipped, number);
            return;
        }
        waveform.interval = *interval;
        bool countOk = false;
        waveform.capturedBytes = header->capturedBytes.toLongLong(&countOk);
        if (!countOk) {
            warn(QStringLiteral("unreadable byte count %1").arg(QString::fromLatin1(header->capturedBytes)) + skipped, number);
            return;
        }
        lookBack(waveform);
        m_dataSamples = samplesInCapture(waveform.capturedBytes);
        m_lastIndex = -1;
        waveform.samples.reserve(std::size_t(m_dataSamples));
        waveform.indices.reserve(std::size_t(m_dataSamples));
        m_block = std::move(waveform);
    }

    // Above the header: the command just before a long banner, and the time
    // stamp of the reply above that.
    void lookBack(LoggedWaveform& waveform) const
    {
        for (int up = m_number - 1; up >= 2 && up >= m_number - kLookBack; --up) {
            const RecentLine* banner = recentLine(up);
            if (!banner || !isLongBanner(banner->text))
                continue;
            if (const RecentLine* command = recentLine(up - 1)) {
                waveform.command = command->text;
                waveform.offset = command->offset;
            }
            for (int stamp = up - 2; stamp >= 1 && stamp >= up - 2 - kLookBack; --stamp) {
                const RecentLine* line = recentLine(stamp);
                if (line && isTimeStampLine(line->text)) {
                    waveform.stamp = line->text.trimmed();
                    waveform.offset = line->offset;
                    break;
                }
            }
            return;
        }
    }

    // True when the line belonged to the block: a sample, or a damaged or
    // cut line that ends it.
    bool takeSample()
    {
        const SampleLine sample = parseSample(m_line);
        if (sample.kind == SampleLine::NotSample && !(!m_terminated && cutBeforeItsComma(m_line)))
            return false;
        const int number = m_block->number;
        // A log always ends with a line break: a last line without one was
        // cut, and its number may be too.
        if (!m_terminated) {
            warn(QStringLiteral("line cut short; block %1 ends before it").arg(number), number);
            finishBlock();
            return true;
        }
        if (sample.kind == SampleLine::Bad) {
            warn(sample.problem + QStringLiteral("; block %1 skipped").arg(number), number);
            m_block.reset();
            return true;
        }
        if (sample.index <= m_lastIndex) {
            warn(QStringLiteral("sample index %1 after %2; block %3 skipped").arg(sample.index).arg(m_lastIndex).arg(number),
                 number);
            m_block.reset();
            return true;
        }
        m_lastIndex = sample.index;
        if (sample.index < m_dataSamples) {
            m_block->samples.push_back(std::int16_t(sample.value));
            m_block->indices.push_back(std::uint16_t(sample.index));
        }
        // The block's last line: it is complete, whatever follows.
        if (sample.index >= WaveformBlock::kSampleCount - 1)
            finishBlock();
        return true;
    }

    void finishBlock()
    {
        LoggedWaveform waveform = std::move(*m_block);
        m_block.reset();
        m_sink.waveform(std::move(waveform));
    }

    static constexpr qsizetype kMaxLine = WaveformLogParser::kMaxLineBytes;

    WaveformLogSink& m_sink;
    QByteArray m_partial;  // a line not yet ended, from earlier feeds, as much as is kept of it
    qint64 m_partialBytes = 0;  // its length in the input
    bool m_warnedLong = false;
    QByteArrayView m_line;
    bool m_terminated = false;
    int m_number = 0;
    int m_blocks = 0;
    qsizetype m_carriageReturnsInLines = 0;  // outside the blocks, before a line's end
    qint64 m_lineStart = 0;
    qint64 m_lineEnd = 0;
    // Enough for the look-back: the banner up to kLookBack lines above the
    // header, the time stamp up to kLookBack lines above the command.
    std::array<RecentLine, 16> m_recent;
    std::optional<LoggedWaveform> m_block;
    std::array<std::optional<double>, 2> m_scales;  // channels 1 and 2
    int m_dataSamples = 0;
    long long m_lastIndex = -1;
};

WaveformLogParser::WaveformLogParser(WaveformLogSink& sink)
    : m_reader(std::make_unique<Reader>(sink))
{
}

WaveformLogParser::~WaveformLogParser() = default;

void WaveformLogParser::feed(QByteArrayView bytes)
{
    m_reader->feed(bytes);
}

void WaveformLogParser::finish()
{
    m_reader->finish();
}

int WaveformLogParser::blocks() const
{
    return m_reader->blocks();
}

qint64 WaveformLogParser::bytesFed() const
{
    return m_reader->bytesFed();
}

bool WaveformLogParser::sawCarriageReturnInLine() const
{
    return m_reader->sawCarriageReturnInLine();
}

QString carriageReturnHint()
{
    return QStringLiteral("its lines seem to end in CR alone; lines must end in CR LF or LF");
}

// In large chunks: QFile on standard input is unbuffered, and reading it a
// line at a time costs a system call a byte or a seek a line.
QString feedWaveformLog(QIODevice& device, WaveformLogParser& parser)
{
    constexpr qint64 kChunk = 1 << 16;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    for (;;) {
        const qint64 got = device.read(chunk.data(), kChunk);
        if (got < 0) {
            parser.finish();
            return device.errorString();
        }
        if (got == 0)
            break;
        parser.feed(QByteArrayView(chunk.data(), got));
    }
    parser.finish();
    return {};
}

namespace {

class CollectedLog : public WaveformLogSink {
public:
    void waveform(LoggedWaveform&& waveform) override { read.waveforms.push_back(std::move(waveform)); }
    void warning(LogWarning&& warning) override { read.warnings.push_back(std::move(warning)); }

    WaveformLogRead read;
};

} // namespace

WaveformLogRead readWaveformLog(QIODevice& device)
{
    CollectedLog log;
    WaveformLogParser parser(log);
    log.read.error = feedWaveformLog(device, parser);
    log.read.blocks = parser.blocks();
    return std::move(log.read);
}

WaveformLogRead readWaveformLog(const QByteArray& bytes)
{
    CollectedLog log;
    WaveformLogParser parser(log);
    parser.feed(bytes);
    parser.finish();
    log.read.blocks = parser.blocks();
    return std::move(log.read);
}
