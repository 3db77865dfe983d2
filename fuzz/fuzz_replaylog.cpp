// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// velmorit-sim --replay's reader of recorded logs on arbitrary bytes: logs
// are edited by hand and cut short. Checks what the replay sends: every
// reply ends with its line feed and comes from the log (no longer than it,
// or than a block), and the warnings name lines of the log.

#include "format/WaveformBlock.h"
#include "sim/replay/RecordedLog.h"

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
    const replay::RecordedLog recorded = replay::readRecordedLog(bytes);
    const int lines = int(bytes.count('\n')) + 1;
    for (const replay::RecordedReply& reply : recorded.replies) {
        check(!reply.bytes.isEmpty() && reply.bytes.endsWith('\n'));
        check(reply.line >= 1 && reply.line <= lines);
        check(reply.bytes.size() <= std::max<qsizetype>(bytes.size() + 1, WaveformBlock::kFullSize));
    }
    for (const LogWarning& warning : recorded.warnings)
        check(warning.line >= 1 && warning.line <= lines && !warning.text.isEmpty());
    return 0;
}
