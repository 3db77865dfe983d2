// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "NativeLine.h"

#if defined(Q_OS_WIN)
#include "WinLine.h"

#include <QMetaObject>

#include <algorithm>
#else
#include "CommDrv.h"

#include <QDeadlineTimer>
#include <QSerialPort>
#include <QSocketNotifier>

#include <algorithm>
#include <utility>
#endif

#if defined(Q_OS_UNIX)
#include <termios.h>
#endif

namespace {

#if defined(Q_OS_WIN)

// The line on Windows is the system's own serial calls: the port opened
// exclusively and synchronously, the whole line record and the queue sizes
// written to it, and one ReadFile a poll that returns at once with what has
// come. QSerialPort does not serve here. Its reads are overlapped and
// finished through a completion port whose signals and synchronous waits
// (a send waits for its bytes to be written) keep separate counts: under
// Wine, where it is tested and where a read is started only by a poll, a
// completion came to be left unreported and the reading stopped mid-block,
// or a stale completion was taken for a new one. Nothing here runs on
// another thread, so each byte is read once, in order, by the poll.
class WinPort final : public NativePort {
public:
    explicit WinPort(void* handle)
        : m_handle(handle)
    {
    }
    ~WinPort() override { close(); }

    void close() override
    {
        if (m_handle)
            closeWinPort(m_handle);
        m_handle = nullptr;
    }

    bool isOpen() const override { return m_handle && !m_lost; }

    void apply(const LineSettings& line) override
    {
        if (isOpen())
            applyWinLineRecord(m_handle, winLineRecordFor(line));
    }

    std::int64_t read(char* data, std::int64_t size) override
    {
        if (!isOpen() || size <= 0)
            return 0;
        std::uint32_t count = 0;
        std::uint32_t error = 0;
        const bool read = readWinPort(m_handle, data, std::uint32_t(std::min<std::int64_t>(size, UINT32_MAX)), count, error);
        if (read && count > 0)
            return count;
        // A device that has gone (an adapter pulled out) fails the read, or,
        // under Wine once the other end of its line has closed, reads
        // nothing, every time; the port's state can no longer be had.
        if (!read || !winPortPresent(m_handle))
            goAway();
        return 0;
    }

    bool write(const char* data, std::int64_t size, std::int64_t& sent) override
    {
        sent = 0;
        if (!isOpen())
            return false;
        while (sent < size) {
            std::uint32_t count = 0;
            std::uint32_t error = 0;
            const auto part = std::uint32_t(std::min<std::int64_t>(size - sent, UINT32_MAX));
            const bool ok = writeWinPort(m_handle, data + sent, part, count, error);
            sent += count;
            // A short write is the line's timeout: it is taken as stuck.
            if (!ok || count < part)
                return false;
        }
        return true;
    }

    void takeIn() override {}
    void watchArrivals(bool) override {}

private:
    void goAway()
    {
        m_lost = true;
        // Told from the event loop, not from inside the read that found it,
        // so that the driver may close and delete the port in its handler.
        QMetaObject::invokeMethod(
            this, [this] { emit wentAway(); }, Qt::QueuedConnection);
    }

    void* m_handle = nullptr;
    bool m_lost = false;
};

// The name CreateFileA takes for a device: COM10 and up, and every name
// that is not a drive's, only in the device namespace.
std::string systemNameOf(const QString& device)
{
    const QString prefix = QStringLiteral("\\\\.\\");
    return (device.startsWith(prefix) ? device : prefix + device).toLocal8Bit().toStdString();
}

#else

// How much the port may read ahead of the polls. A poll drains up to
// ComPortInBufSize bytes, far faster than any serial line delivers, so this
// only matters for a runaway sender, which is then held back by the kernel
// instead of filling memory.
constexpr qint64 kReadAheadLimit = 1 << 20;

// A command line is handed to the kernel at once unless its buffer is full;
// past this the line is taken as stuck and the write fails.
constexpr int kWriteTimeoutMs = 2000;

constexpr unsigned char kXon = 0x11;
constexpr unsigned char kXoff = 0x13;

QSerialPort::DataBits toDataBits(TComPortDataBits bits)
{
    switch (bits) {
    case db5BITS: return QSerialPort::Data5;
    case db6BITS: return QSerialPort::Data6;
    case db7BITS: return QSerialPort::Data7;
    case db8BITS: break;
    }
    return QSerialPort::Data8;
}

QSerialPort::StopBits toStopBits(TComPortStopBits bits)
{
    switch (bits) {
    case sb1HALFBITS: return QSerialPort::OneAndHalfStop;
    case sb2BITS: return QSerialPort::TwoStop;
    case sb1BITS: break;
    }
    return QSerialPort::OneStop;
}

QSerialPort::Parity toParity(TComPortParity parity)
{
    switch (parity) {
    case ptODD: return QSerialPort::OddParity;
    case ptEVEN: return QSerialPort::EvenParity;
    case ptMARK: return QSerialPort::MarkParity;
    case ptSPACE: return QSerialPort::SpaceParity;
    case ptNONE: break;
    }
    return QSerialPort::NoParity;
}

void configureLine(QSerialPort& port, const LineSettings& line)
{
    port.setBaudRate(qint32(comPortBitsPerSecond(line.speed)));
    port.setDataBits(toDataBits(line.dataBits));
    port.setParity(toParity(line.parity));
    port.setStopBits(toStopBits(line.stopBits));
    if (line.hwHandshaking == hhRTSCTS)
        port.setFlowControl(QSerialPort::HardwareControl);
    else if (line.swHandshaking == shXONXOFF)
        port.setFlowControl(QSerialPort::SoftwareControl);
    else
        port.setFlowControl(QSerialPort::NoFlowControl);
}

// What QSerialPort has no call for: both handshakes at once and the
// XON/XOFF characters. The kernel sizes its own tty buffers.
void applyTerminalSettings(QSerialPort& port, const LineSettings& line)
{
#if defined(Q_OS_UNIX)
    const int fd = port.handle();
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0)
        return;
    tio.c_cc[VSTART] = kXon;
    tio.c_cc[VSTOP] = kXoff;
    // XON/XOFF in both directions, never "any character restarts output".
    tio.c_iflag &= ~tcflag_t(IXANY);
    if (line.swHandshaking == shXONXOFF)
        tio.c_iflag |= IXON | IXOFF;
    ::tcsetattr(fd, TCSANOW, &tio);
#else
    Q_UNUSED(port);
    Q_UNUSED(line);
#endif
}

// The line stays QSerialPort, which reads as bytes come through its read
// notifier and writes through the kernel's queue.
class SerialPort final : public NativePort {
public:
    SerialPort() { m_port.setParent(this); }

    bool open(const QString& device, const LineSettings& line, bool userMayOpen, NativeOpenError& error)
    {
        m_port.setPortName(device);
        // Settings made before the open are taken by every kind of device;
        // some (a pseudo-terminal) refuse data bits and parity once open.
        configureLine(m_port, line);
        m_port.setReadBufferSize(kReadAheadLimit);
        if (!m_port.open(QIODevice::ReadWrite)) {
            error.reason = reasonOfOpenError(m_port.error(), userMayOpen);
            error.detail = m_port.errorString();
            return false;
        }
        connect(&m_port, &QSerialPort::errorOccurred, this, &SerialPort::handleError);
        connect(&m_port, &QSerialPort::readyRead, this, &NativePort::arrived);
        m_port.setDataTerminalReady(true);
        applyTerminalSettings(m_port, line);
        return true;
    }

    void close() override { m_port.close(); }
    bool isOpen() const override { return m_port.isOpen(); }

    void apply(const LineSettings& line) override
    {
        if (!m_port.isOpen())
            return;
        configureLine(m_port, line);
        applyTerminalSettings(m_port, line);
    }

    std::int64_t read(char* data, std::int64_t size) override
    {
        if (!m_port.isOpen())
            return 0;
        return std::max<qint64>(0, m_port.read(data, size));
    }

    bool write(const char* data, std::int64_t size, std::int64_t& sent) override
    {
        sent = 0;
        if (!m_port.isOpen() || size < 0)
            return false;
        if (size == 0)
            return true;
        m_writing = true;
        bool written = m_port.write(data, size) == size;
        const QDeadlineTimer deadline(kWriteTimeoutMs);
        while (written && m_port.bytesToWrite() > 0)
            written = m_port.waitForBytesWritten(int(deadline.remainingTime()));
        // What is still in the port's own buffer never reached the device.
        sent = written ? size : std::max<std::int64_t>(0, size - (m_port.isOpen() ? m_port.bytesToWrite() : size));
        // A port that went away while writing is closed by the error handler.
        if (!written && m_port.isOpen())
            m_port.clear(QSerialPort::Output);
        m_writing = false;
        return written;
    }

    void takeIn() override
    {
        // The port takes in what the system holds for it only when asked.
        while (m_port.isOpen() && m_port.bytesAvailable() < kReadAheadLimit && m_port.waitForReadyRead(0)) {
        }
    }

    void watchArrivals(bool watch) override
    {
        // QSerialPort has no call that stops its watch on the line short of
        // closing it, and a watch that wakes for every burst is what a hold
        // is for. Its notifier is the one child that reads.
        for (QSocketNotifier* notifier : m_port.findChildren<QSocketNotifier*>()) {
            if (notifier->type() == QSocketNotifier::Read)
                notifier->setEnabled(watch);
        }
    }

private:
    void handleError(QSerialPort::SerialPortError error)
    {
        // A device that went away shows as a failing read, and the port
        // would keep reporting it as fast as it can. Closing it stops that.
        // A full output buffer during a write is a ResourceError too, but
        // not a lost device.
        const bool lost = error == QSerialPort::ReadError || (error == QSerialPort::ResourceError && !m_writing);
        if (lost && m_port.isOpen()) {
            m_port.close();
            emit wentAway();
        }
    }

    QSerialPort m_port;
    bool m_writing = false;
};

#endif

} // namespace

#if defined(Q_OS_WIN)

std::unique_ptr<NativePort> NativePort::open(const QString& device, const LineSettings& line, bool,
                                             NativeOpenError& error)
{
    const WinPortOpening opening = openWinPort(systemNameOf(device), winLineRecordFor(line));
    if (!opening.handle) {
        switch (winOpenTrouble(opening.error)) {
        case WinOpenTrouble::NotFound: error.reason = PortOpenFailure::Reason::NotFound; break;
        case WinOpenTrouble::InUse: error.reason = PortOpenFailure::Reason::InUse; break;
        case WinOpenTrouble::Other:
            error.reason = PortOpenFailure::Reason::Other;
            error.detail = qt_error_string(int(opening.error));
            break;
        }
        return nullptr;
    }
    return std::make_unique<WinPort>(opening.handle);
}

bool portTellsOfArrival()
{
    return false;
}

#else

std::unique_ptr<NativePort> NativePort::open(const QString& device, const LineSettings& line, bool userMayOpen,
                                             NativeOpenError& error)
{
    auto port = std::make_unique<SerialPort>();
    if (!port->open(device, line, userMayOpen, error))
        return nullptr;
    return port;
}

bool portTellsOfArrival()
{
    return true;
}

#endif
