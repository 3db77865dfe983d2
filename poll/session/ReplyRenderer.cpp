// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyRenderer.h"

#include "IIndicator.h"
#include "ILog.h"
#include "IStatusTexts.h"
#include "format/LogForms.h"
#include "PollViews.h"
#include "ReplyShape.h"
#include "TimeStamper.h"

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
    m_capture.terminate();
    QByteArray label = QByteArray::number(m_capture.rxCount);
    label.append(' ').append(m_capture.bufferText());
    m_views.status.showReply(label);

    const QByteArrayView command = m_capture.lastCommand;
    if (isWaveformCommand(command)) {
        renderWaveform();
    } else if (isSettingsCommand(command)) {
        renderSettings();
    } else {
        log.appendLine(command);
        log.appendLine(m_capture.bufferText());
    }
}

void ReplyRenderer::renderWaveform()
{
    const CaptureState& c = m_capture;
    ILog& log = m_views.log;
    auto unsigned16 = [&c](int high, int low) { return std::uint16_t(c.byte(high) << 8 | c.byte(low)); };
    auto signed16 = [&](int high, int low) { return std::int16_t(unsigned16(high, low)); };

    const std::uint32_t intervalBits = std::uint32_t(unsigned16(kIntervalOffset, kIntervalOffset + 1)) << 16
        | unsigned16(kIntervalOffset + 2, kIntervalOffset + 3);
    const QByteArray interval = intervalText(intervalBits);
    m_views.status.showSampleInterval(interval);

    log.appendLine(c.lastCommand);
    log.appendLine(longBanner());

    QByteArray extraNumbers;
    for (int offset = kExtraHeaderOffset; offset < kExtraHeaderOffset + kExtraHeaderSize; ++offset)
        extraNumbers += QByteArray::number(c.byte(offset));
    log.appendLine(extraNumbers);
    log.appendLine(QByteArrayView(c.rxBuffer.data() + kExtraHeaderOffset, kExtraHeaderSize));

    // The first and last samples here are read low byte first, unlike the
    // data lines below.
    BlockHeaderLine header;
    header.lead = c.rxBuffer[0];
    header.headerText = c.headerText().toByteArray();
    header.interval = interval;
    header.channel = c.byte(kChannelOffset);
    header.capturedBytes = QByteArray::number(c.rxCount);
    header.firstSample = QByteArray::number(signed16(kSamplesOffset + 1, kSamplesOffset));
    header.lastSample = QByteArray::number(signed16(kLastSampleOffset + 1, kLastSampleOffset));
    log.appendLine(blockHeaderLine(header));

    // Each line and the join after it at most.
    m_sampleLines.resize(kSampleCount * (kSampleLineMaxSize + 2));
    char* const start = m_sampleLines.data();
    char* at = start;
    for (int i = 0; i < kSampleCount; ++i) {
        const int offset = kSamplesOffset + 2 * i;
        if (i > 0) {
            *at++ = '\r';
            *at++ = '\n';
        }
        at = writeSampleLine(at, i, signed16(offset, offset + 1));
    }
    log.beginBulkAppend();
    log.appendLines(QByteArrayView(start, at - start));
    log.endBulkAppend();
    log.appendLine(QByteArrayView());
}

void ReplyRenderer::renderSettings()
{
    ILog& log = m_views.log;
    const QByteArrayView text = m_capture.bufferText();
    qsizetype start = 0;
    for (qsizetype end; (end = text.indexOf(';', start)) >= 0; start = end + 1)
        log.appendLine(stripControls(text.sliced(start, end + 1 - start)));
    m_capture.lrnRemainder = text.sliced(start).toByteArray();
    log.appendLine(stripControls(m_capture.lrnRemainder));
}
