// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-plot's log reader on arbitrary bytes: logs are edited by hand and
// cut short. Checks what the pictures and tables count on, and that reading
// through a device (a file, standard input) or in pieces gives what reading
// the bytes does.

#include "format/WaveformLog.h"

#include <QBuffer>

#include <algorithm>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const WaveformLogRead read = readWaveformLog(bytes);
    const int lines = int(bytes.count('\n')) + 1;
    check(read.error.isEmpty());

    int previous = 0;
    for (const LoggedWaveform& w : read.waveforms) {
        check(w.number > previous && w.number <= read.blocks);
        previous = w.number;
        check(w.headerLine >= 1 && w.headerLine <= lines);
        // Only samples that arrived, each index once, rising.
        const int arrived = samplesInCapture(w.capturedBytes);
        check(w.samples.size() == w.indices.size() && int(w.samples.size()) <= arrived);
        for (std::size_t i = 0; i < w.indices.size(); ++i)
            check(w.indices[i] < arrived && (i == 0 || w.indices[i] > w.indices[i - 1]));
    }
    for (const LogWarning& warning : read.warnings)
        check(warning.line >= 1 && warning.line <= lines && warning.block >= 1 && warning.block <= read.blocks
              && !warning.text.isEmpty());

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    const WaveformLogRead again = readWaveformLog(buffer);
    check(again.blocks == read.blocks && again.waveforms.size() == read.waveforms.size()
          && again.warnings.size() == read.warnings.size());
    for (std::size_t i = 0; i < read.waveforms.size(); ++i) {
        const LoggedWaveform& a = read.waveforms[i];
        const LoggedWaveform& b = again.waveforms[i];
        check(a.number == b.number && a.command == b.command && a.stamp == b.stamp && a.samples == b.samples
              && a.indices == b.indices);
    }
    for (std::size_t i = 0; i < read.warnings.size(); ++i)
        check(read.warnings[i].line == again.warnings[i].line && read.warnings[i].text == again.warnings[i].text);

    // Fed in pieces of a size the input picks, as a live view feeds it.
    struct Pieces : WaveformLogSink {
        void waveform(LoggedWaveform&& waveform) override { waveforms.push_back(std::move(waveform)); }
        void warning(LogWarning&& warning) override { warnings.push_back(std::move(warning)); }
        std::vector<LoggedWaveform> waveforms;
        std::vector<LogWarning> warnings;
    } pieces;
    WaveformLogParser parser(pieces);
    const qsizetype step = size > 0 ? 1 + data[0] % 97 : 1;
    for (qsizetype at = 0; at < bytes.size(); at += step)
        parser.feed(QByteArrayView(bytes).sliced(at, std::min(step, bytes.size() - at)));
    parser.finish();
    check(parser.blocks() == read.blocks && pieces.waveforms.size() == read.waveforms.size()
          && pieces.warnings.size() == read.warnings.size());
    for (std::size_t i = 0; i < read.waveforms.size(); ++i) {
        const LoggedWaveform& a = read.waveforms[i];
        const LoggedWaveform& b = pieces.waveforms[i];
        check(a.number == b.number && a.offset == b.offset && a.command == b.command && a.stamp == b.stamp
              && a.samples == b.samples && a.indices == b.indices);
    }
    for (std::size_t i = 0; i < read.warnings.size(); ++i)
        check(read.warnings[i].line == pieces.warnings[i].line && read.warnings[i].text == pieces.warnings[i].text);
    return 0;
}
