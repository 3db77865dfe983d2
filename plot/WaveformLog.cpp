#include "WaveformLog.h"

#include <QIODevice>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

namespace {

constexpr QByteArrayView kLongBanner = "===================================================";
constexpr QByteArrayView kStampStart = "Polled At:";
constexpr int kLookBack = 6;
constexpr int kQuotedLength = 60;

// "# 48008 dt: <23 characters> ch: 1 8015 -24 301": the block's header line.
const QRegularExpression& headerPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral("^# ([^\\x00]{0,5}) dt: (.{23}) ch: (\\d{1,3}) (-?\\d+) (-?\\d+) (-?\\d+)$"),
        QRegularExpression::DotMatchesEverythingOption);
    return pattern;
}

bool looksLikeHeader(QByteArrayView line)
{
    return line.startsWith('#') && line.contains("dt:");
}

std::optional<double> intervalOf(const QByteArray& text)
{
    const QByteArray trimmed = text.trimmed();
    if (trimmed == "+Inf")
        return std::numeric_limits<double>::infinity();
    if (trimmed == "-Inf")
        return -std::numeric_limits<double>::infinity();
    if (trimmed == "Nan")
        return std::numeric_limits<double>::quiet_NaN();
    bool ok = false;
    const double value = trimmed.toDouble(&ok);
    return ok ? std::optional<double>(value) : std::nullopt;
}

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

// Where the lines come from: each call gives the next line with its line
// feed, if it has one; false at the end.
class LineSource {
public:
    virtual ~LineSource() = default;
    virtual bool next(QByteArrayView& line) = 0;
    QString error;
};

// Reads the device in large chunks and cuts the lines itself: QFile on
// standard input is unbuffered, and its readLine() there costs a system call
// a byte (opened on the descriptor) or a seek a line (opened on stdin).
// Expects a blocking device (a file, a pipe, a buffer): a read of nothing is
// its end.
class DeviceLines : public LineSource {
public:
    explicit DeviceLines(QIODevice& device) : m_device(device) {}

    bool next(QByteArrayView& line) override
    {
        for (;;) {
            const qsizetype end = m_buffer.indexOf('\n', std::max(m_start, m_scanned));
            if (end >= 0) {
                line = QByteArrayView(m_buffer).sliced(m_start, end + 1 - m_start);
                m_start = m_scanned = end + 1;
                return true;
            }
            m_scanned = m_buffer.size();
            if (m_atEnd) {
                line = QByteArrayView(m_buffer).sliced(m_start);
                m_start = m_buffer.size();
                return !line.isEmpty();
            }
            m_buffer.remove(0, m_start);
            m_scanned -= m_start;
            m_start = 0;
            const qsizetype kept = m_buffer.size();
            m_buffer.resize(kept + kChunk);
            const qint64 got = m_device.read(m_buffer.data() + kept, kChunk);
            m_buffer.resize(kept + qsizetype(std::max<qint64>(got, 0)));
            if (got <= 0) {
                m_atEnd = true;
                if (got < 0)
                    error = m_device.errorString();
            }
        }
    }

private:
    static constexpr qsizetype kChunk = 1 << 16;

    QIODevice& m_device;
    QByteArray m_buffer;
    qsizetype m_start = 0;    // where the next line begins
    qsizetype m_scanned = 0;  // no line feed before this
    bool m_atEnd = false;
};

class ByteLines : public LineSource {
public:
    explicit ByteLines(QByteArrayView bytes) : m_rest(bytes) {}

    bool next(QByteArrayView& line) override
    {
        if (m_rest.isEmpty())
            return false;
        const qsizetype end = m_rest.indexOf('\n');
        line = end < 0 ? m_rest : m_rest.first(end + 1);
        m_rest = m_rest.sliced(line.size());
        return true;
    }

private:
    QByteArrayView m_rest;
};

class LogReader {
public:
    explicit LogReader(LineSource& source) : m_source(source) {}

    WaveformLogRead read()
    {
        while (nextLine()) {
            if (m_block) {
                if (takeSample())
                    continue;
                finishBlock();
            }
            remember();
            if (looksLikeHeader(m_line))
                startBlock();
        }
        if (m_block)
            finishBlock();
        m_read.error = m_source.error;
        return std::move(m_read);
    }

private:
    // The line without its line end; false at the end of the input.
    bool nextLine()
    {
        if (!m_source.next(m_line))
            return false;
        ++m_number;
        m_terminated = m_line.endsWith('\n');
        if (m_terminated)
            m_line.chop(1);
        if (m_line.endsWith('\r'))
            m_line.chop(1);
        return true;
    }

    // Keeps the line for the look-back of a header below it. A block's own
    // lines are not kept: no look-back needs them. The slot's text is
    // overwritten in place, so that its storage is reused.
    void remember()
    {
        RecentLine& slot = m_recent[std::size_t(m_number) % m_recent.size()];
        slot.number = m_number;
        slot.text.resize(m_line.size());
        if (!m_line.isEmpty())
            std::memcpy(slot.text.data(), m_line.data(), std::size_t(m_line.size()));
    }

    std::optional<QByteArrayView> recentLine(int number) const
    {
        if (number < 1)
            return std::nullopt;
        const RecentLine& slot = m_recent[std::size_t(number) % m_recent.size()];
        return slot.number == number ? std::optional<QByteArrayView>(slot.text) : std::nullopt;
    }

    void warn(const QString& text, int block)
    {
        m_read.warnings.push_back({m_number, block, text});
    }

    void startBlock()
    {
        const int number = ++m_read.blocks;
        const QString skipped = QStringLiteral("; block %1 skipped").arg(number);
        if (!m_terminated) {
            warn(QStringLiteral("block header cut short") + skipped, number);
            return;
        }
        const auto header = headerPattern().match(QString::fromLatin1(m_line));
        if (!header.hasMatch()) {
            warn(QStringLiteral("unreadable block header %1").arg(quoted(m_line)) + skipped, number);
            return;
        }
        LoggedWaveform waveform;
        waveform.number = number;
        waveform.headerLine = m_number;
        waveform.channel = header.captured(3).toInt();
        waveform.intervalText = header.captured(2).toLatin1();
        const auto interval = intervalOf(waveform.intervalText);
        if (!interval) {
            warn(QStringLiteral("unreadable sample interval %1").arg(quoted(waveform.intervalText)) + skipped, number);
            return;
        }
        waveform.interval = *interval;
        bool countOk = false;
        waveform.capturedBytes = header.captured(4).toLongLong(&countOk);
        if (!countOk) {
            warn(QStringLiteral("unreadable byte count %1").arg(header.captured(4)) + skipped, number);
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
            if (recentLine(up) != kLongBanner)
                continue;
            waveform.command = recentLine(up - 1).value_or(QByteArrayView()).toByteArray();
            for (int stamp = up - 2; stamp >= 1 && stamp >= up - 2 - kLookBack; --stamp) {
                const auto line = recentLine(stamp);
                if (line && line->startsWith(kStampStart)) {
                    waveform.stamp = line->toByteArray().trimmed();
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
        if (sample.kind == SampleLine::NotSample)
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
        return true;
    }

    void finishBlock()
    {
        m_read.waveforms.push_back(std::move(*m_block));
        m_block.reset();
    }

    struct RecentLine {
        int number = 0;
        QByteArray text;
    };

    LineSource& m_source;
    WaveformLogRead m_read;
    QByteArrayView m_line;
    bool m_terminated = false;
    int m_number = 0;
    // Enough for the look-back: the banner up to kLookBack lines above the
    // header, the time stamp up to kLookBack lines above the command.
    std::array<RecentLine, 16> m_recent;
    std::optional<LoggedWaveform> m_block;
    int m_dataSamples = 0;
    long long m_lastIndex = -1;
};

} // namespace

bool LoggedWaveform::hasTimeAxis() const
{
    return std::isfinite(interval) && interval > 0;
}

int samplesInCapture(qint64 capturedBytes)
{
    constexpr qint64 kHeaderAndEnd = 15;
    return int(std::clamp<qint64>((capturedBytes - kHeaderAndEnd) / 2, 0, kFullBlockSamples));
}

WaveformLogRead readWaveformLog(QIODevice& device)
{
    DeviceLines lines(device);
    return LogReader(lines).read();
}

WaveformLogRead readWaveformLog(const QByteArray& bytes)
{
    ByteLines lines(bytes);
    return LogReader(lines).read();
}
