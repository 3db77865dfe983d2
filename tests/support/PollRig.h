// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// A polling session wired to in-memory window parts, with a clock that
// stands still, a driver with no port open, and no settings or pins of
// the user's (each test that needs them gives its own).

#include "PollFakes.h"
#include "comm/CommDrv.h"
#include "poll/session/WindowSession.h"

#include <QByteArray>
#include <QDateTime>

#include <bit>
#include <cstdint>
#include <vector>

inline const QDateTime kRigTime(QDate(2026, 12, 15), QTime(9, 41, 30));
inline const QByteArray kRigStampLine = "Polled At: 15/12/2026 09:41 ";

struct PollRig {
    FakeLog log;
    FakeStatus status;
    FakeIndicator indicator;
    FakeCommandList commands;
    FakePortField portField;
    FakeErrors errors;
    TCommPortDriver driver;
    WindowSession session;
    const CaptureState& capture;

    explicit PollRig(SettingsStoreFactory openStore = {}, PortLookupFactory makePortLookup = {})
        : session(driver, [] { return kRigTime; }, {log, status, indicator, errors},
                  {commands, portField, std::move(openStore),
                   makePortLookup ? std::move(makePortLookup)
                                  : [] { return PortLookup::numbered({}, {}, {}); }})
        , capture(session.captureForTests())
    {
        session.stamperForTests().setSeparators({'/', ':'});
    }

    // What a command send does to the capture: the field's text goes out
    // (to no port).
    void sent(const QByteArray& command)
    {
        commands.editText = command;
        session.SendCurrentCommand();
    }

    void chunk(const QByteArray& bytes) { session.CaptureResponse(bytes.constData(), std::int32_t(bytes.size())); }

    // Ticks until the quiet period ends; returns the ticks it took.
    int ticksToCompletion()
    {
        int ticks = 0;
        while (capture.quietTicks > 0) {
            session.TickQuietTimer();
            ++ticks;
        }
        return ticks;
    }

    // A whole exchange: the command, the reply in one chunk, the quiet period.
    void exchange(const QByteArray& command, const QByteArray& reply)
    {
        sent(command);
        chunk(reply);
        ticksToCompletion();
    }
};

// A 16-bit sample with its two bytes exchanged: how the block's header line
// reads the first and last samples.
inline std::int16_t lowByteFirst(std::int16_t value)
{
    const auto bits = std::uint16_t(value);
    return std::int16_t(std::uint16_t(bits << 8 | bits >> 8));
}

// A waveform block as the instrument sends it: "#48008", the interval as a
// big-endian single, the channel, three more header bytes, the samples as
// big-endian 16-bit numbers, and the closing line feed.
inline QByteArray waveformBlock(std::uint32_t intervalBits, std::uint8_t channel,
                                const std::vector<std::uint8_t>& extra,
                                const std::vector<std::int16_t>& samples)
{
    QByteArray block("#48008");
    for (int shift = 24; shift >= 0; shift -= 8)
        block.append(char(intervalBits >> shift));
    block.append(char(channel));
    for (std::uint8_t byte : extra)
        block.append(char(byte));
    for (std::int16_t sample : samples) {
        block.append(char(std::uint16_t(sample) >> 8));
        block.append(char(std::uint16_t(sample) & 0xFF));
    }
    block.append('\n');
    return block;
}
