// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PortPins.h"
#include "comm/CommDrv.h"
#include "comm/SerialDevices.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

// The user's ports for one set action, or for one run of velmorit-capture:
// the pins read once, the devices present listed at most once (a probe asks
// for many ports within milliseconds). A failed open is explained from the
// same lookup that led to the device, so the words cannot disagree with it.
class PortLookup {
public:
    // Ports by number, named and pinned as in the window; each problem of
    // the pins file goes to `warn`.
    static PortLookup numbered(const QString& pinsFile, const PortWarning& warn,
                               SerialDeviceLister lister = systemSerialDevices);
    // One device by its path, which is the first port and the only one.
    static PortLookup byPath(const QString& device);

    // For the driver; it shares this lookup.
    PortResolver resolver() const;
    // The device `index` leads to; empty when none.
    QString device(std::uint8_t index) const;
    // What messages call the port: "COM3", or the path.
    QString portName(std::uint8_t index) const;
    // Whether the pins file names a device (or none) for `index`.
    bool isPinned(std::uint8_t index) const;
    QList<std::uint8_t> pinnedIndexes() const;
    // How many devices the numbering counts (pinned ones aside).
    qsizetype presentCount() const;
    // The indexes a listing of the ports goes through, in order: every one
    // up to the last that a present device or a pin gives; on Windows the
    // COM ports present, which the system numbers itself.
    QList<std::uint8_t> listedIndexes() const;
    QString pinsFile() const;

    // What stands in the way of opening `index` now, found without opening
    // it, as the driver judges the line before it opens one: NoDevice when
    // the index leads to none, None when nothing is known to.
    PortOpenFailure hindrance(std::uint8_t index) const;

    // Why `index` did not open, in one line for the user: the port, the
    // device it stood for, and the reason.
    QString whyNotOpened(std::uint8_t index, const PortOpenFailure& failure) const;
    // The reason alone, in the same words.
    QString reason(std::uint8_t index, const PortOpenFailure& failure) const;

private:
    struct State;
    explicit PortLookup(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};
