// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Capture and completion with arbitrary chunks, for each kind of command.
// Input: one byte choosing the command, then chunks, each a length byte and
// that many bytes; a zero length byte is a tick of the quiet timer.

#include "tests/support/PollRig.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const QByteArray kCommands[] = {":acq1:mem", ":acq2:mem", "*lrn?", "*idn?", ""};
    PollRig rig;
    rig.sent(kCommands[data[0] % std::size(kCommands)]);

    // The reply as the limit lets it in, to check that completions in
    // between change none of it.
    QByteArray kept;
    std::size_t at = 1;
    while (at < size) {
        const std::size_t length = data[at++];
        if (length == 0) {
            rig.session.TickQuietTimer();
            continue;
        }
        const std::size_t take = std::min(length * 64, size - at);
        const QByteArray chunk(reinterpret_cast<const char*>(data + at), qsizetype(take));
        if (kept.size() + chunk.size() <= CaptureState::kCaptureLimit)
            kept += chunk;
        rig.chunk(chunk);
        at += take;
    }
    rig.ticksToCompletion();

    if (rig.capture.rxCount > CaptureState::kCaptureLimit || rig.capture.quietTicks != 0)
        std::abort();
    if (rig.capture.reply() != kept)
        std::abort();
    // The append rule never lets a zero byte into the log.
    if (rig.log.text.contains('\0'))
        std::abort();
    return 0;
}
