// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "RecordedLog.h"

#include "format/LogForms.h"
#include "format/ReplyRecord.h"
#include "format/WaveformBlock.h"

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <optional>

namespace replay {

namespace {

using namespace WaveformBlock;

constexpr QByteArrayView kSettingsCommand = "*lrn?";

struct Line {
    qint64 start = 0;  // its first byte
    qint64 next = 0;   // just past its line end
    int number = 0;    // 1-based, as the plot reader counts
    QByteArrayView text;  // without its line end
};

// The log's lines, read where they lie: LF or CR LF ends one, as for the
// plot reader, so that both count the same lines.
class Lines {
public:
    explicit Lines(const QByteArray& log) : m_log(log) {}

    std::optional<Line> at(qint64 offset, int number, qint64 end) const
    {
        if (offset >= end)
            return std::nullopt;
        const qsizetype lf = m_log.indexOf('\n', offset);
        Line line;
        line.start = offset;
        line.number = number;
        qint64 stop = lf < 0 ? m_log.size() : lf;
        line.next = lf < 0 ? m_log.size() : lf + 1;
        if (stop > offset && m_log[stop - 1] == '\r')
            --stop;
        line.text = QByteArrayView(m_log.constData() + offset, stop - offset);
        return line;
    }

    std::optional<Line> after(const Line& line, qint64 end) const { return at(line.next, line.number + 1, end); }

    QByteArrayView bytes(qint64 from, qint64 to) const { return QByteArrayView(m_log.constData() + from, to - from); }
    qint64 size() const { return m_log.size(); }

private:
    const QByteArray& m_log;
};

QByteArrayView withoutLineEnd(QByteArrayView bytes)
{
    if (bytes.endsWith("\r\n"))
        return bytes.chopped(2);
    if (bytes.endsWith('\n'))
        return bytes.chopped(1);
    return bytes;
}

// A reply's bytes as far as the log keeps them.
class Rebuilt {
public:
    explicit Rebuilt(qint64 size) : m_bytes(size, '\0'), m_known(std::size_t(size), false) {}

    void set(qint64 at, int byte)
    {
        if (at < 0 || at >= m_bytes.size())
            return;
        m_bytes[at] = char(byte);
        m_known[std::size_t(at)] = true;
    }

    // The first byte before the last that the log does not keep; -1 when
    // there is none.
    qint64 firstMissing() const
    {
        for (qint64 at = 0; at + 1 < m_bytes.size(); ++at) {
            if (!m_known[std::size_t(at)])
                return at;
        }
        return -1;
    }

    // The last byte is not in the log, which writes a zero there: for a
    // whole block it is the closing line feed, and a reply cut short is
    // given one.
    QByteArray bytes()
    {
        m_bytes[m_bytes.size() - 1] = '\n';
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    std::vector<bool> m_known;
};

QString missingByte(qint64 at)
{
    if (at < kSamplesOffset)
        return QStringLiteral("byte %1 of its header").arg(at);
    return QStringLiteral("sample %1").arg((at - kSamplesOffset) / 2);
}

class Reader {
public:
    explicit Reader(const QByteArray& log) : m_lines(log)
    {
        WaveformLogRead read = readWaveformLog(log);
        m_out.warnings = std::move(read.warnings);
        for (LoggedWaveform& waveform : read.waveforms) {
            const int line = waveform.headerLine;
            m_blocks.emplace(line, std::move(waveform));
        }
    }

    RecordedLog read()
    {
        std::optional<Line> record;  // the first line of the open reply's banner
        qint64 bodyStart = 0;
        int bodyLine = 0;
        for (std::optional<Line> line = m_lines.at(0, 1, m_lines.size()); line;) {
            const std::optional<Line> last = headEnd(*line);
            if (!last) {
                line = m_lines.after(*line, m_lines.size());
                continue;
            }
            if (record)
                take(*record, bodyStart, bodyLine, line->start, line->number);
            if (isLongBanner(line->text)) {
                record = line;
                bodyStart = last->next;
                bodyLine = last->number + 1;
            } else {
                // A new connection: what came before it is no stalled part
                // of what follows.
                record.reset();
                m_previousAdjacent = false;
            }
            line = m_lines.after(*last, m_lines.size());
        }
        if (record)
            take(*record, bodyStart, bodyLine, m_lines.size(), INT_MAX);
        std::stable_sort(m_out.warnings.begin(), m_out.warnings.end(),
                         [](const LogWarning& a, const LogWarning& b) { return a.line < b.line; });
        return std::move(m_out);
    }

private:
    // The last line of a reply's head (a long banner, a time stamp, a short
    // banner) or of a connection's (the same with a short banner first)
    // that starts at `line`.
    std::optional<Line> headEnd(const Line& line) const
    {
        if (!isLongBanner(line.text) && !isShortBanner(line.text))
            return std::nullopt;
        const std::optional<Line> stamp = m_lines.after(line, m_lines.size());
        const std::optional<Line> banner = stamp ? m_lines.after(*stamp, m_lines.size()) : std::nullopt;
        if (!banner || !isRecordHead(line.text, stamp->text, banner->text))
            return std::nullopt;
        return banner;
    }

    // The reply whose lines run from `start` (line `number`) to `end` (line
    // `endNumber`, not its own).
    void take(const Line& head, qint64 start, int number, qint64 end, int endNumber)
    {
        const std::optional<Line> first = m_lines.at(start, number, end);
        if (!first) {
            m_previousAdjacent = false;
            return;
        }
        std::optional<RecordedReply> reply;
        const std::optional<Line> second = m_lines.after(*first, end);
        if (second && isLongBanner(second->text))
            reply = waveform(*first, *second, end, endNumber);
        else if (isSettings(*first, end))
            reply = settings(*first, end);
        else
            reply = text(*first, *second, end);
        if (!reply) {
            m_previousAdjacent = false;
            return;
        }
        reply->line = head.number;
        add(std::move(*reply));
    }

    // A stalled reply is logged twice: the part that came, its last byte
    // shown as a zero, and then the whole reply.
    void add(RecordedReply&& reply)
    {
        if (m_previousAdjacent && !m_out.replies.empty()) {
            RecordedReply& previous = m_out.replies.back();
            if (previous.command == reply.command && previous.bytes.size() < reply.bytes.size()
                && reply.bytes.startsWith(previous.bytes.chopped(1))) {
                const int line = previous.line;
                previous = std::move(reply);
                previous.line = line;
                return;
            }
        }
        m_out.replies.push_back(std::move(reply));
        m_previousAdjacent = true;
    }

    // "*lrn?" is logged without its command, a setting a line, each but the
    // last ending in ";".
    bool isSettings(const Line& first, qint64 end) const
    {
        std::optional<Line> line = first;
        for (std::optional<Line> next; (next = m_lines.after(*line, end)); line = next) {
            if (!line->text.endsWith(';'))
                return false;
        }
        return true;
    }

    std::optional<RecordedReply> settings(const Line& first, qint64 end) const
    {
        RecordedReply reply;
        reply.command = kSettingsCommand.toByteArray();
        for (std::optional<Line> line = first; line; line = m_lines.after(*line, end))
            reply.bytes += line->text;
        reply.bytes += '\n';
        return reply;
    }

    // The command, then the reply's text as it came, up to the byte before
    // its last (normally its line feed); CR LF was added after it.
    std::optional<RecordedReply> text(const Line& command, const Line& firstText, qint64 end) const
    {
        RecordedReply reply;
        reply.command = command.text.toByteArray();
        reply.bytes = withoutLineEnd(m_lines.bytes(firstText.start, end)).toByteArray() + '\n';
        return reply;
    }

    void warn(int line, int block, const QString& text)
    {
        m_out.warnings.push_back({line, block, text});
    }

    // The command, a long banner, the numeric line of header bytes 11 to
    // 14, the same bytes as characters up to a zero, the header line, the
    // samples.
    std::optional<RecordedReply> waveform(const Line& command, const Line& banner, qint64 end, int endNumber)
    {
        const auto found = m_blocks.lower_bound(command.number);
        if (found == m_blocks.end() || found->first >= endNumber) {
            warnWithoutBlock(command, banner, end);
            return std::nullopt;
        }
        const LoggedWaveform& block = found->second;
        const qint64 size = block.capturedBytes;
        const QString skipped = QStringLiteral("; block %1 not replayed").arg(block.number);
        if (size < 1 || size > kFullSize) {
            warn(block.headerLine, block.number,
                 QStringLiteral("a reply of %1 bytes, which the log does not keep as it came").arg(size) + skipped);
            return std::nullopt;
        }

        std::optional<Line> numeric = m_lines.after(banner, end);
        std::optional<Line> header = numeric;
        while (header && header->number < block.headerLine)
            header = m_lines.after(*header, end);
        if (!numeric || !header || numeric->number >= block.headerLine) {
            warn(block.headerLine, block.number, QStringLiteral("no header bytes above the header line") + skipped);
            return std::nullopt;
        }
        const std::optional<BlockHeaderLine> fields = readBlockHeaderLine(header->text);
        if (!fields)
            return std::nullopt;  // the plot reader took it, so this does not happen

        Rebuilt rebuilt(size);
        rebuilt.set(0, '#');
        for (qsizetype i = 0; i < fields->headerText.size(); ++i)
            rebuilt.set(kHeaderOffset + i, static_cast<unsigned char>(fields->headerText[i]));
        if (fields->headerText.size() < kHeaderSize)
            rebuilt.set(kHeaderOffset + fields->headerText.size(), 0);
        if (const std::optional<std::uint32_t> bits = intervalBits(fields->interval)) {
            for (int i = 0; i < 4; ++i)
                rebuilt.set(kIntervalOffset + i, int(*bits >> (24 - 8 * i)) & 0xFF);
        }
        if (fields->channel <= 255)
            rebuilt.set(kChannelOffset, fields->channel);
        std::optional<int> firstHighByte;
        if (!block.indices.empty() && block.indices.front() == 0)
            firstHighByte = std::uint16_t(block.samples.front()) >> 8;
        const bool numericAgrees = setExtraHeader(rebuilt, numeric->text,
                                                  withoutLineEnd(m_lines.bytes(numeric->next, header->start)),
                                                  firstHighByte);
        warnOfCopies(block, *fields, numericAgrees ? 0 : numeric->number, *header, end);
        for (std::size_t i = 0; i < block.samples.size(); ++i) {
            const auto sample = std::uint16_t(block.samples[i]);
            rebuilt.set(kSamplesOffset + 2 * block.indices[i], sample >> 8);
            rebuilt.set(kSamplesOffset + 2 * block.indices[i] + 1, sample & 0xFF);
        }
        setPartialSample(rebuilt, size, *header, end);

        if (const qint64 missing = rebuilt.firstMissing(); missing >= 0) {
            warn(block.headerLine, block.number, QStringLiteral("the log does not keep %1").arg(missingByte(missing)) + skipped);
            return std::nullopt;
        }
        RecordedReply reply;
        reply.command = command.text.toByteArray();
        reply.bytes = rebuilt.bytes();
        return reply;
    }

    // A reply to a waveform command with no block the plot reader found:
    // when it saw a header line there, it has said why it skipped it.
    void warnWithoutBlock(const Line& command, const Line& banner, qint64 end)
    {
        for (std::optional<Line> line = m_lines.after(banner, end); line; line = m_lines.after(*line, end)) {
            if (looksLikeBlockHeader(line->text))
                return;
            if (readSampleLine(line->text))
                break;
        }
        warn(command.number, 0, QStringLiteral("no block header under %1; not replayed")
                                    .arg(QString::fromLatin1(command.text.first(std::min<qsizetype>(command.text.size(), 60)))));
    }

    // A block's header keeps copies of samples: the first one's high byte
    // ends the numeric line, and the header line gives the first and the
    // last read low byte first. A sample line edited by hand leaves them
    // behind; the sample lines are the data, and what disagrees with them
    // is said. `numericLine` is the numeric line when its copy disagrees,
    // else 0.
    void warnOfCopies(const LoggedWaveform& block, const BlockHeaderLine& fields, int numericLine, const Line& header,
                      qint64 end)
    {
        auto lowByteFirst = [](std::int16_t sample) {
            const auto bits = std::uint16_t(sample);
            return int(std::int16_t(std::uint16_t((bits >> 8) | (bits << 8))));
        };
        auto differs = [&](const QByteArray& copy, std::int16_t sample) {
            bool ok = false;
            const int value = copy.toInt(&ok);
            return ok && value != lowByteFirst(sample);
        };
        QStringList copies;
        QStringList sampleLines;
        auto disagree = [&](int index, QList<int> lines) {
            QStringList numbers;
            for (const int line : lines)
                numbers << QString::number(line);
            copies << QStringLiteral("sample %1 (line%2 %3)")
                          .arg(index)
                          .arg(lines.size() > 1 ? QStringLiteral("s") : QString())
                          .arg(numbers.join(QStringLiteral(" and ")));
            sampleLines << QString::number(sampleLineNumber(header, end, index));
        };
        if (!block.indices.empty() && block.indices.front() == 0) {
            QList<int> lines;
            if (numericLine > 0)
                lines << numericLine;
            if (differs(fields.firstSample, block.samples.front()))
                lines << header.number;
            if (!lines.isEmpty())
                disagree(0, lines);
        }
        // The last sample's copy is of a whole block's last.
        constexpr int kLast = WaveformBlock::kSampleCount - 1;
        if (block.samples.size() == std::size_t(WaveformBlock::kSampleCount) && block.indices.back() == kLast
            && differs(fields.lastSample, block.samples.back()))
            disagree(kLast, {header.number});
        if (copies.isEmpty())
            return;
        warn(header.number, block.number,
             QStringLiteral("the header's copies of %1 disagree with sample line%2 %3; block %4 replayed with the "
                            "sample lines' values")
                 .arg(copies.join(QStringLiteral(" and ")))
                 .arg(sampleLines.size() > 1 ? QStringLiteral("s") : QString())
                 .arg(sampleLines.join(QStringLiteral(" and ")))
                 .arg(block.number));
    }

    // The line of sample `index` below `header`; 0 when there is none.
    int sampleLineNumber(const Line& header, qint64 end, int index) const
    {
        for (std::optional<Line> line = m_lines.after(header, end); line; line = m_lines.after(*line, end)) {
            const std::optional<LoggedSample> sample = readSampleLine(line->text);
            if (sample && sample->index == index)
                return line->number;
            if (!sample || sample->index > index)
                break;
        }
        return 0;
    }

    // Header bytes 11 to 14 are logged twice: as decimal numbers run
    // together, and as characters up to the first zero; byte 14 is also
    // the first sample's high byte. Together they tell the bytes, except
    // where a zero comes before numbers that can be split in more than one
    // way. False when the numbers' last disagrees with that sample, whose
    // line then wins.
    static bool setExtraHeader(Rebuilt& rebuilt, QByteArrayView numbers, QByteArrayView characters,
                               std::optional<int> firstHighByte)
    {
        auto candidatesWith = [&](std::optional<int> last) {
            std::vector<ExtraHeaderBytes> candidates;
            for (const ExtraHeaderBytes& split : readHeaderBytesAsNumbers(numbers)) {
                if (last && split[3] != *last)
                    continue;
                QByteArray shown;
                for (const int byte : split) {
                    if (byte == 0)
                        break;
                    shown += char(byte);
                }
                if (shown == characters)
                    candidates.push_back(split);
            }
            return candidates;
        };
        std::vector<ExtraHeaderBytes> candidates = candidatesWith(firstHighByte);
        const bool agrees = !candidates.empty() || !firstHighByte;
        if (!agrees)
            candidates = candidatesWith(std::nullopt);
        if (candidates.empty())
            return agrees;
        for (std::size_t i = 0; i < 4; ++i) {
            const int byte = candidates.front()[i];
            if (std::all_of(candidates.begin(), candidates.end(), [&](const auto& c) { return c[i] == byte; }))
                rebuilt.set(kExtraHeaderOffset + qint64(i), byte);
        }
        return agrees;
    }

    // A capture of an even number of bytes ends inside a sample: its high
    // byte came, though the plot reader does not count the sample.
    void setPartialSample(Rebuilt& rebuilt, qint64 size, const Line& header, qint64 end) const
    {
        if (size % 2 != 0 || size < kOverheadSize + 1)
            return;
        const qint64 index = (size - kSamplesOffset - 2) / 2;
        for (std::optional<Line> line = m_lines.after(header, end); line; line = m_lines.after(*line, end)) {
            const std::optional<LoggedSample> sample = readSampleLine(line->text);
            if (!sample || sample->index > index)
                return;
            if (sample->index == index) {
                rebuilt.set(kSamplesOffset + 2 * index, std::uint16_t(sample->value) >> 8);
                return;
            }
        }
    }

    Lines m_lines;
    std::map<int, LoggedWaveform> m_blocks;  // by header line
    RecordedLog m_out;
    // The last reply taken came right before, in the same connection.
    bool m_previousAdjacent = false;
};

} // namespace

RecordedLog readRecordedLog(const QByteArray& log)
{
    return Reader(log).read();
}

} // namespace replay
