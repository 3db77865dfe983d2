// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ReplyShape.h"

#include <QByteArray>

namespace {

constexpr QByteArrayView kWaveformCommands[] = {":acq1:mem", ":acq2:mem"};
constexpr QByteArrayView kSettingsCommand = "*lrn?";

} // namespace

bool isWaveformCommand(QByteArrayView command)
{
    return command == kWaveformCommands[0] || command == kWaveformCommands[1];
}

bool isSettingsCommand(QByteArrayView command)
{
    return command == kSettingsCommand;
}

bool isQuery(QByteArrayView command)
{
    // Trailing blanks do not hide the "?", but the two waveform commands must match exactly.
    return command.trimmed().endsWith('?') || isWaveformCommand(command);
}

std::int64_t expectedReplySize(QByteArrayView command, QByteArrayView reply)
{
    using namespace WaveformBlock;
    // Returns 0 for any reply that is not a block, or whose count digits have not all come yet.
    if (!isWaveformCommand(command) || reply.size() < kCountOffset || reply[0] != '#')
        return 0;
    // The digit at this offset gives how many count digits follow; only 1 to 9 is accepted.
    const int digits = reply[kCountDigitsOffset] - '0';
    if (digits < 1 || digits > 9 || reply.size() < kCountOffset + digits)
        return 0;
    std::int64_t count = 0;
    for (int i = 0; i < digits; ++i) {
        const int digit = reply[kCountOffset + i] - '0';
        if (digit < 0 || digit > 9)
            return 0;
        count = count * 10 + digit;
    }
    // For the count "8008" written in 4 digits, this returns kCountOffset + 4 + 8008 + 1; the
    // final 1 is the closing line feed.
    return kCountOffset + digits + count + 1;
}

bool looksWhole(QByteArrayView command, QByteArrayView reply)
{
    const std::int64_t expected = expectedReplySize(command, reply);
    if (expected > 0)
        return reply.size() >= expected;
    // An empty reply never counts as whole.
    return !reply.isEmpty() && reply.back() == '\n';
}
