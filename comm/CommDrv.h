// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "ILine.h"
#include "PortOpenFailure.h"
#include "PortSettings.h"
#include "SerialDevices.h"

#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

enum TComPortNumber : std::uint8_t { pnCOM1, pnCOM2, pnCOM3, pnCOM4, pnCOM5, pnCOM6, pnCOM7, pnCOM8 };

class NativePort;
class QLockFile;
class TCommPortDriver;

// What stands in the way of opening `device`, found without opening it: a
// device missing, not a serial device, not this user's to open, or locked
// by a running program, or by a lock that cannot be judged stale and
// removed. None when nothing is known to. OpenPort asks it before it opens
// anything.
PortOpenFailure openHindrance(const QString& device);

// What a failed open's error says of the device, for a user who may
// (`userMayOpen`) or may not read and write it: NotFound, Permission,
// InUse, or Other for every other error.
PortOpenFailure::Reason reasonOfOpenError(QSerialPort::SerialPortError error, bool userMayOpen);

// Called once for every non-empty chunk a poll reads; `DataPtr` is valid only
// during the call and `DataSize` is at least 1.
using TComPortReceiveDataEvent =
    std::function<void(TCommPortDriver* Sender, const char* DataPtr, std::int32_t DataSize)>;

// One serial port, opened by index, written synchronously and polled on a
// timer of the thread it lives on. Every setting takes effect as soon as it
// is written; no operation raises or reports anything beyond its result.
// It is the serial line of the sessions (ILine), under the names of the
// tool's original design.
class TCommPortDriver : public ILine {
    Q_OBJECT

public:
    explicit TCommPortDriver(QObject* owner = nullptr);
    ~TCommPortDriver() override;

    TComPortNumber ComPort() const { return m_comPort; }
    // Any byte value is accepted, not only the named ports; ignored while open.
    void setComPort(TComPortNumber index);

    TComPortBaudRate ComPortSpeed() const { return m_line.speed; }
    void setComPortSpeed(TComPortBaudRate value);

    TComPortDataBits ComPortDataBits() const { return m_line.dataBits; }
    void setComPortDataBits(TComPortDataBits value);

    TComPortStopBits ComPortStopBits() const { return m_line.stopBits; }
    void setComPortStopBits(TComPortStopBits value);

    TComPortParity ComPortParity() const { return m_line.parity; }
    void setComPortParity(TComPortParity value);

    TComPortHwHandshaking ComPortHwHandshaking() const { return m_line.hwHandshaking; }
    void setComPortHwHandshaking(TComPortHwHandshaking value);

    TComPortSwHandshaking ComPortSwHandshaking() const { return m_line.swHandshaking; }
    void setComPortSwHandshaking(TComPortSwHandshaking value);

    std::uint16_t ComPortInBufSize() const { return m_line.inBufSize; }
    void setComPortInBufSize(std::uint16_t bytes);

    std::uint16_t ComPortOutBufSize() const { return m_line.outBufSize; }
    void setComPortOutBufSize(std::uint16_t bytes);

    std::uint16_t ComPortPollingDelay() const { return m_pollingDelay; }
    void setComPortPollingDelay(std::uint16_t milliseconds);

    // Whether chunks are read as soon as the line brings them, rather than
    // by a poll every ComPortPollingDelay milliseconds; either way a chunk
    // holds at most ComPortInBufSize bytes. Where the port does not tell of
    // arrivals (Windows, NativeLine.h) the poll goes on. Reading on arrival lets a
    // program sleep while the line is quiet; the window keeps its poll
    // (PollEngine says why).
    bool readsOnArrival() const { return m_readOnArrival; }
    void setReadOnArrival(bool onArrival);
    // Reading on arrival: while held, what the line brings wakes nothing and
    // waits for readWaiting(), so that a host can take a flowing reply in a
    // few large gulps rather than a chunk for each burst the line delivers.
    // Let go, what came meanwhile is handed over at once.
    void holdArrivals(bool hold) override;
    bool arrivalsHeld() const override { return m_holdArrivals; }
    // Hands over all the line has brought so far, in chunks as on arrival;
    // whether there was any.
    bool readWaiting() override;

    const TComPortReceiveDataEvent& OnReceiveData() const { return m_onReceiveData; }
    void setOnReceiveData(TComPortReceiveDataEvent handler);

    // True when a port is open afterwards; an open driver is left as it is.
    bool OpenPort();
    void ClosePort();
    bool IsOpen() const;
    void ApplyPortSettings();
    // True only when all `size` bytes were handed to the device.
    bool SendBytes(const char* data, std::int64_t size);
    bool SendText(const QByteArray& text);
    // How many bytes of the last send were handed to the device (the
    // kernel's own queue, dropped after a failed send, included).
    std::int64_t lastSentCount() const override { return m_lastSent; }

    // The device the current ComPort leads to (empty: none).
    QString portDevice() const;
    PortOpenFailure lastOpenFailure() const override { return m_openFailure; }
    // True while open in the driver's sense but the device has gone away
    // underneath (an adapter pulled out): nothing more will come.
    bool lineLost() const override;

    // How port indexes lead to devices, asked afresh at each open; without
    // one, no index leads to any.
    void setPortResolver(PortResolver resolver) override;

    // The line's calls, through the operations above.
    bool open(std::uint8_t port) override;
    void close() override { ClosePort(); }
    bool opened() const override { return IsOpen(); }
    bool send(const QByteArray& bytes) override { return SendText(bytes); }
    void setOnChunk(ChunkHandler handler) override;
    void setPace(LinePace pace) override;
    void setSpeed(TComPortBaudRate speed) override { setComPortSpeed(speed); }

private:
    void HandlePollTimer();
    // Hands over all the port has read, in chunks, when reading on arrival.
    void readArrived();
    // Whether the port's watch on the line wakes the program.
    void watchArrivals(bool watch);
    bool handOver();
    void handleWentAway();
    void restartPollTimer();
    // Whether the poll timer reads, rather than the port's own signal.
    bool polls() const;

    TComPortNumber m_comPort = pnCOM2;
    LineSettings m_line;
    // The bytes the last send handed to the device.
    std::int64_t m_lastSent = 0;
    std::uint16_t m_pollingDelay = 100;
    bool m_readOnArrival = false;
    bool m_holdArrivals = false;
    // Inside a handler of the port's own signals, where the port may be
    // closed but not deleted.
    bool m_inPortSignal = false;
    TComPortReceiveDataEvent m_onReceiveData;

    // Open in the driver's sense: the device was opened and not yet closed
    // by ClosePort, even if it has since gone away underneath.
    bool m_open = false;
    std::unique_ptr<NativePort> m_port;
    // Held while open through a link, on the device it leads to.
    std::unique_ptr<QLockFile> m_linkTargetLock;
    std::unique_ptr<char[]> m_receiveBuffer;
    QTimer m_pollTimer;
    PortResolver m_resolver;
    PortOpenFailure m_openFailure;
};
