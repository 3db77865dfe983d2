// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyRenderer.h"

#include "PollViews.h"
#include "ReplyShape.h"
#include "TimeStamper.h"
#include "format/LogForms.h"
#include "format/ReplyRecord.h"
#include "poll/views/IIndicator.h"
#include "poll/views/ILog.h"
#include "poll/views/IStatusTexts.h"

namespace {

using namespace WaveformBlock;

// Strips every character with a code of 32 or less from both ends.
QByteArrayView stripControls(QByteArrayView text)
{
    auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

} // namespace

// A finished reply as its completion reads it, over the buffer as it came.
// The reply's last byte, normally its closing line feed, ends its text and
// reads as 0 among a block's fields; a block's fixed offsets past the reply
// read what earlier, longer replies left in the buffer.
class CompletedReply {
public:
    explicit CompletedReply(const CaptureState& capture)
        : m_capture(capture)
        , m_end(capture.rxCount - 1)
    {
    }

    // Up to the last byte, or to a zero byte before it; empty when nothing
    // was captured.
    QByteArrayView text() const
    {
        const QByteArrayView text = m_capture.reply().first(std::max(m_end, 0));
        const qsizetype zero = text.indexOf('\0');
        return zero < 0 ? text : text.first(zero);
    }

    char character(int offset) const { return offset == m_end ? '\0' : m_capture.rxBuffer[offset]; }
    unsigned char byte(int offset) const { return static_cast<unsigned char>(character(offset)); }

    // `size` bytes from `offset`, up to a zero byte.
    QByteArray textAt(int offset, int size) const
    {
        QByteArray text;
        for (int at = offset; at < offset + size && character(at) != '\0'; ++at)
            text += character(at);
        return text;
    }

private:
    const CaptureState& m_capture;
    const std::int32_t m_end;
};

ReplyRenderer::ReplyRenderer(CaptureState& capture, const TimeStamper& stamper, const PollViews& views)
    : m_capture(capture)
    , m_stamper(stamper)
    , m_views(views)
{
}

void ReplyRenderer::RenderResponse()
{
    ILog& log = m_views.log;
    log.appendLine(longBanner());
    log.appendLine(m_stamper.line());
    log.appendLine(shortBanner());
    m_views.indicator.setLook(IIndicator::Look::Idle);
    const CompletedReply reply(m_capture);
    QByteArray label = QByteArray::number(m_capture.rxCount);
    label.append(' ').append(reply.text());
    m_views.status.showReply(label);

    const QByteArrayView command = m_capture.lastCommand;
    if (isWaveformCommand(command)) {
        renderWaveform(reply);
    } else if (isSettingsCommand(command)) {
        renderSettings(reply.text());
    } else {
        log.appendLine(command);
        log.appendLine(reply.text());
    }
}

void ReplyRenderer::renderWaveform(const CompletedReply& c)
{
    ILog& log = m_views.log;
    auto unsigned16 = [&c](int high, int low) { return std::uint16_t(c.byte(high) << 8 | c.byte(low)); };
    auto signed16 = [&](int high, int low) { return std::int16_t(unsigned16(high, low)); };

    const std::uint32_t intervalBits = std::uint32_t(unsigned16(kIntervalOffset, kIntervalOffset + 1)) << 16
        | unsigned16(kIntervalOffset + 2, kIntervalOffset + 3);
    const QByteArray interval = intervalText(intervalBits);
    m_views.status.showSampleInterval(interval);

    log.appendLine(m_capture.lastCommand);
    log.appendLine(longBanner());

    ExtraHeaderBytes extra{};
    for (int i = 0; i < kExtraHeaderSize; ++i)
        extra[std::size_t(i)] = c.byte(kExtraHeaderOffset + i);
    log.appendLine(headerBytesAsNumbers(extra));
    // With its zero bytes: the log's append rule breaks no line after one.
    log.appendLine(headerBytesAsCharacters(extra));

    // The first and last samples here are read low byte first, unlike the
    // data lines below.
    BlockHeaderLine header;
    header.lead = c.character(0);
    header.headerText = c.textAt(kHeaderOffset, kHeaderSize);
    header.interval = interval;
    header.channel = c.byte(kChannelOffset);
    header.capturedBytes = QByteArray::number(m_capture.rxCount);
    header.firstSample = QByteArray::number(signed16(kSamplesOffset + 1, kSamplesOffset));
    header.lastSample = QByteArray::number(signed16(kLastSampleOffset + 1, kLastSampleOffset));
    log.appendLine(blockHeaderLine(header));

    const QByteArrayView samples = writeSampleLines(m_sampleLines, [&](int i) {
        const int offset = kSamplesOffset + 2 * i;
        return signed16(offset, offset + 1);
    });
    log.beginBulkAppend();
    log.appendLines(samples);
    log.endBulkAppend();
    log.appendLine(QByteArrayView());
}

void ReplyRenderer::renderSettings(QByteArrayView text)
{
    ILog& log = m_views.log;
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(';', start)) >= 0; start = end + 1)
        log.appendLine(stripControls(text.sliced(start, end + 1 - start)));
    m_capture.lrnRemainder = text.sliced(start).toByteArray();
    log.appendLine(stripControls(m_capture.lrnRemainder));
}
