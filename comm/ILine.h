// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PortOpenFailure.h"
#include "PortSettings.h"
#include "SerialDevices.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>

// How a line hands over what it reads.
struct LinePace {
    enum class Reading {
        // A read every pollMs milliseconds, whatever came.
        Polled,
        // Each read as soon as the line brings bytes, so that a program
        // sleeps while the line is quiet. A line that cannot tell when
        // bytes arrive polls every pollMs instead.
        OnArrival,
    };
    Reading reading = Reading::Polled;
    std::uint16_t pollMs = 100;
    bool operator==(const LinePace&) const = default;
};

// The line a session talks to the instrument over, as the session and its
// engine use it: one implementation a platform (TCommPortDriver on each),
// and room for another kind of line. Chunks reach the handler one at a
// time on the thread the line lives on; none is empty.
class ILine : public QObject {
    Q_OBJECT

public:
    using ChunkHandler = std::function<void(const char* data, std::int32_t size)>;

    using QObject::QObject;

    // Opens port `port` (0 is the first); true when a port is open
    // afterwards. An open line stays as it is, on the port it has.
    virtual bool open(std::uint8_t port) = 0;
    virtual void close() = 0;
    // Open in the line's sense, even when the device has gone away
    // underneath since (lineLost()).
    virtual bool opened() const = 0;
    // How port indexes lead to devices, asked afresh at each open.
    virtual void setPortResolver(PortResolver resolver) = 0;
    // Why the last open found no open port.
    virtual PortOpenFailure lastOpenFailure() const = 0;

    // True only when every byte was handed to the device.
    virtual bool send(const QByteArray& bytes) = 0;
    // How many bytes of the last send reached the device.
    virtual std::int64_t lastSentCount() const = 0;

    virtual void setOnChunk(ChunkHandler handler) = 0;
    virtual void setPace(LinePace pace) = 0;
    virtual void setSpeed(TComPortBaudRate speed) = 0;

    // True while open but the device has gone away underneath: nothing
    // more will come.
    virtual bool lineLost() const = 0;

signals:
    // lineLost() has just become true; for a host that does not poll it.
    void lineWentAway();
};
