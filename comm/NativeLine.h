// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "PortOpenFailure.h"
#include "PortSettings.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>

// Why an open of a device found no port, in the system's terms: the
// reason, and for Reason::Other the system's own words.
struct NativeOpenError {
    PortOpenFailure::Reason reason = PortOpenFailure::Reason::None;
    QString detail;
};

// One open serial device as the driver reads and writes it. What differs
// between systems sits behind it, one half of NativeLine.cpp each.
class NativePort : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens `device` for reading and writing, exclusively, with `line`'s
    // settings; null on failure, with why in `error`. `userMayOpen` is
    // whether this process's own rights let it read and write the device.
    static std::unique_ptr<NativePort> open(const QString& device, const LineSettings& line, bool userMayOpen,
                                            NativeOpenError& error);

    virtual void close() = 0;
    // False once closed, or once the device has gone away underneath.
    virtual bool isOpen() const = 0;
    // Every setting, as a whole; the results are not examined.
    virtual void apply(const LineSettings& line) = 0;
    // What has come, at most `size` bytes; 0 when nothing has.
    virtual std::int64_t read(char* data, std::int64_t size) = 0;
    // True only when all `size` bytes reached the device; `sent` says how
    // many did.
    virtual bool write(const char* data, std::int64_t size, std::int64_t& sent) = 0;
    // Takes in what the system holds for the port now, for read().
    virtual void takeIn() = 0;
    // Whether arrived() is raised as bytes come.
    virtual void watchArrivals(bool watch) = 0;

signals:
    // Bytes have come (only where portTellsOfArrival()).
    void arrived();
    // The device has gone away underneath: isOpen() is false from now.
    void wentAway();
};

// Whether a port tells of bytes as they arrive (arrived()) on this system;
// where it does not, a driver asked to read on arrival polls.
bool portTellsOfArrival();
