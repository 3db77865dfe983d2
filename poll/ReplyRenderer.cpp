/*
 * Turns a completed reply into log lines and status texts, choosing the layout by the last command
 * sent. Waveform replies are decoded from the binary block at fixed offsets into one CSV line per
 * sample. Settings replies are split at semicolons, and any other reply is logged as the command
 * followed by its text. The capture state is shared with ReplyCapture, and this class finishes the
 * quiet countdown that ReplyCapture started.
 */
#include "ReplyRenderer.h"

#include "IIndicator.h"
#include "ILog.h"
#include "IStatusTexts.h"
#include "LogForms.h"
#include "TimeStamper.h"

#include <charconv>

namespace {

// Commands are matched byte for byte, so a different letter case or added whitespace falls through
// to the plain layout.
constexpr QByteArrayView kWaveformCommands[] = {":acq1:mem", ":acq2:mem"};
constexpr QByteArrayView kSettingsCommand = "*lrn?";

// Block layout: "#" and five header characters, the sample interval as a
// big-endian single, the channel, three more header bytes, the samples as
// big-endian signed 16-bit numbers.
constexpr int kIntervalOffset = 6;
constexpr int kChannelOffset = 10;
constexpr int kExtraHeaderOffset = 11;
constexpr int kSamplesOffset = 14;
constexpr int kLastSampleOffset = kSamplesOffset + 2 * (ReplyRenderer::kSampleCount - 1);

// Appends the decimal form of `value` to a fixed line buffer.
template <typename Int>
char* AppendNumber(char* at, char* end, Int value)
{
    // to_chars writes no terminator and returns the position after the last digit, where the
    // caller continues writing.
    return std::to_chars(at, end, value).ptr;
}

QByteArray Decimal(long long value)
{
    return QByteArray::number(value);
}

// Strips every character with a code of 32 or less from both ends.
QByteArrayView StripControls(QByteArrayView text)
{
    // The comparison is unsigned, so bytes of 128 and above are kept rather than stripped.
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

} // namespace

ReplyRenderer::ReplyRenderer(CaptureState& capture, ILog& log, IStatusTexts& status,
                             IIndicator& indicator, const TimeStamper& stamper)
    : m_capture(capture)
    , m_log(log)
    , m_status(status)
    , m_indicator(indicator)
    , m_stamper(stamper)
{
}

void ReplyRenderer::RenderResponse()
{
    m_log.AppendLine(LongBanner());
    m_log.AppendLine(m_stamper.Line());
    m_log.AppendLine(ShortBanner());
    // Takes the count from 1 to 0 so that TickQuietTimer stops counting down.
    --m_capture.quietTicks;
    m_indicator.SetLook(IIndicator::Look::Idle);
    m_capture.Terminate();
    QByteArray label = Decimal(m_capture.rxCount);
    label.append(' ').append(m_capture.BufferText());
    m_status.SetLabel4(label);

    const QByteArrayView command = m_capture.lastCommand;
    if (command == kWaveformCommands[0] || command == kWaveformCommands[1]) {
        RenderWaveform();
    } else if (command == kSettingsCommand) {
        RenderSettings();
    } else {
        m_log.AppendLine(command);
        m_log.AppendLine(m_capture.BufferText());
    }
}

void ReplyRenderer::RenderWaveform()
{
    const CaptureState& c = m_capture;
    auto unsigned16 = [&c](int high, int low) { return std::uint16_t(c.Byte(high) << 8 | c.Byte(low)); };
    auto signed16 = [&](int high, int low) { return std::int16_t(unsigned16(high, low)); };

    // Bytes 6 to 9 are joined high byte first; for example, 3F 80 00 00 gives the bit pattern
    // 0x3F800000.
    const std::uint32_t intervalBits = std::uint32_t(unsigned16(kIntervalOffset, kIntervalOffset + 1)) << 16
        | unsigned16(kIntervalOffset + 2, kIntervalOffset + 3);
    const QByteArray interval = IntervalText(intervalBits);
    m_status.SetLabel3(interval);

    m_log.AppendLine(c.lastCommand);
    m_log.AppendLine(LongBanner());

    QByteArray extraNumbers;
    // The decimal forms of bytes 11 to 14 run together without separators; bytes 1, 0, 2 and 5
    // give "1025".
    for (int offset = kExtraHeaderOffset; offset < kExtraHeaderOffset + 4; ++offset)
        extraNumbers += Decimal(c.Byte(offset));
    m_log.AppendLine(extraNumbers);
    m_log.AppendLine(QByteArrayView(c.rxBuffer.data() + kExtraHeaderOffset, 4));

    // The first and last samples here are read low byte first, unlike the
    // data lines below.
    QByteArray header(1, c.rxBuffer[0]);
    header.append(' ').append(c.HeaderText()).append(" dt: ").append(interval);
    header.append(" ch: ").append(Decimal(c.Byte(kChannelOffset)));
    header.append(' ').append(Decimal(c.rxCount));
    // Bytes 01 02 at offsets 14 and 15 are read here as 0x0201, which is 513.
    header.append(' ').append(Decimal(signed16(kSamplesOffset + 1, kSamplesOffset)));
    header.append(' ').append(Decimal(signed16(kLastSampleOffset + 1, kLastSampleOffset)));
    m_log.AppendLine(header);

    m_log.BeginUpdate();
    // 32 bytes hold the longest line: a space, up to 11 characters for i, a comma and up to 6
    // characters for a 16-bit sample.
    char line[32];
    char* const end = line + sizeof line;
    for (int i = 0; i < kSampleCount; ++i) {
        // Sample i sits at 14 + 2i, high byte first; bytes FF FE give -2, logged as " 0,-2" for
        // the first sample.
        const int offset = kSamplesOffset + 2 * i;
        char* at = line;
        *at++ = ' ';
        at = AppendNumber(at, end, i);
        *at++ = ',';
        at = AppendNumber(at, end, signed16(offset, offset + 1));
        m_log.AppendLine(QByteArrayView(line, at - line));
    }
    m_log.EndUpdate();
    // An empty line at a line start adds just CR LF, which leaves a blank line after the samples.
    m_log.AppendLine(QByteArrayView());
}

void ReplyRenderer::RenderSettings()
{
    const QByteArrayView text = m_capture.BufferText();
    qsizetype start = 0;
    // Each piece runs up to and including its ';' and is then stripped; "A 1;\nB 2;C" logs "A 1;"
    // and "B 2;", leaving "C" as the remainder.
    for (qsizetype end; (end = text.indexOf(';', start)) >= 0; start = end + 1)
        m_log.AppendLine(StripControls(text.sliced(start, end + 1 - start)));
    // The text after the last ';' is kept in m_lrnRemainder and cleared again when a new
    // connection is made.
    m_lrnRemainder = text.sliced(start).toByteArray();
    m_log.AppendLine(StripControls(m_lrnRemainder));
}
