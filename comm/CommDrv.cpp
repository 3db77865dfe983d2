// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CommDrv.h"

#include "LineLocks.h"
#include "NativeLine.h"

#include <QFile>
#include <QLockFile>

#include <algorithm>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

PortOpenFailure failureOf(PortOpenFailure::Reason reason, const QString& device)
{
    PortOpenFailure failure;
    failure.reason = reason;
    failure.device = device;
    return failure;
}

// Whether this process's own rights let it read and write `device`.
bool mayOpen(const QString& device)
{
#ifdef Q_OS_UNIX
    return ::faccessat(AT_FDCWD, QFile::encodeName(device).constData(), R_OK | W_OK, AT_EACCESS) == 0;
#else
    // Windows tells a port in use by denying access; rights do not apply.
    Q_UNUSED(device);
    return true;
#endif
}

#ifdef Q_OS_UNIX
// What the locks of `device` stand for: none (Reason::None), a running
// holder (InUse), or a lock that holds the line as long as it stands.
PortOpenFailure failureOfLocks(const LineLockState& locks, const QString& device)
{
    using Kind = LineLockState::Kind;
    using Trouble = PortOpenFailure::LockTrouble;
    PortOpenFailure failure;
    switch (locks.kind) {
    case Kind::Free:
        return failure;
    case Kind::Held:
        failure = failureOf(PortOpenFailure::Reason::InUse, device);
        failure.holderPid = locks.holder.pid;
        failure.holderName = locks.holder.name;
        return failure;
    case Kind::Unreadable: failure.lockTrouble = Trouble::Unreadable; break;
    case Kind::NoProcess: failure.lockTrouble = Trouble::NoProcess; break;
    case Kind::Unremovable:
        failure.lockTrouble = Trouble::Unremovable;
        failure.holderPid = locks.holder.pid;
        break;
    }
    failure.reason = PortOpenFailure::Reason::Locked;
    failure.device = device;
    failure.lockFile = locks.file;
    failure.detail = locks.error;
    return failure;
}

// A character device that is no terminal (/dev/null) opens, but takes no
// line settings.
bool isTerminal(const QString& device)
{
    const int fd = ::open(QFile::encodeName(device).constData(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool terminal = ::isatty(fd);
    ::close(fd);
    return terminal;
}
#endif

PortOpenFailure openFailureOf(const NativeOpenError& error, const QString& device)
{
    using Reason = PortOpenFailure::Reason;
    switch (const Reason reason = error.reason) {
    case Reason::NotFound:
    case Reason::Permission:
        return failureOf(reason, device);
    case Reason::InUse: {
#ifdef Q_OS_UNIX
        if (PortOpenFailure locked = failureOfLocks(judgeLineLocks(device), device); locked.reason != Reason::None)
            return locked;
#endif
        return failureOf(Reason::InUse, device);
    }
    default:
#ifdef Q_OS_UNIX
        if (!isTerminal(device))
            return failureOf(Reason::NotSerial, device);
#endif
        PortOpenFailure other = failureOf(Reason::Other, device);
        other.detail = error.detail;
        return other;
    }
}

// A zero period would poll on every pass of the event loop.
int timerPeriod(std::uint16_t delay)
{
    return std::max<int>(delay, 1);
}

// The judgement of openHindrance, and the locks it found stale.
PortOpenFailure hindranceOf(const QString& device, [[maybe_unused]] LineLockState& locks)
{
    using Reason = PortOpenFailure::Reason;
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(device).constData(), &info) != 0)
        return failureOf(Reason::NotFound, device);
    // A character device that is no terminal (/dev/null) would open, and
    // then take no line settings.
    if (!S_ISCHR(info.st_mode) || !isTerminalDevice(info.st_rdev).value_or(true))
        return failureOf(Reason::NotSerial, device);
    if (!mayOpen(device))
        return failureOf(Reason::Permission, device);
    locks = judgeLineLocks(device);
    if (PortOpenFailure locked = failureOfLocks(locks, device); locked.reason != Reason::None)
        return locked;
    if (const std::optional<TerminalRefusal> refusal = terminalRefusal(info.st_rdev)) {
        PortOpenFailure refused = failureOf(Reason::Other, device);
        refused.detail = QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(refusal->error)),
                                                       refusal->why);
        return refused;
    }
    return {};
#else
    // A COM port is no file: whether it is there, and free, is for the
    // open to say, in the system's own terms.
    Q_UNUSED(device);
    Q_UNUSED(locks);
    return {};
#endif
}

} // namespace

PortOpenFailure::Reason reasonOfOpenError(QSerialPort::SerialPortError error, bool userMayOpen)
{
    using Reason = PortOpenFailure::Reason;
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return Reason::NotFound;
    case QSerialPort::PermissionError:
        // Qt says the same for a device held by another program (its lock
        // file, the exclusive flag, or on Windows the exclusive open's
        // ERROR_ACCESS_DENIED) as for one the user may not open.
        return userMayOpen ? Reason::InUse : Reason::Permission;
    default:
        return Reason::Other;
    }
}

PortOpenFailure openHindrance(const QString& device)
{
    LineLockState locks;
    return hindranceOf(device, locks);
}

TCommPortDriver::TCommPortDriver(QObject* owner)
    : ILine(owner)
    , m_receiveBuffer(std::make_unique<char[]>(m_line.inBufSize))
{
    connect(&m_pollTimer, &QTimer::timeout, this, &TCommPortDriver::HandlePollTimer);
}

TCommPortDriver::~TCommPortDriver()
{
    ClosePort();
}

void TCommPortDriver::setComPort(TComPortNumber index)
{
    if (!IsOpen())
        m_comPort = index;
}

void TCommPortDriver::setComPortSpeed(TComPortBaudRate value)
{
    m_line.speed = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortDataBits(TComPortDataBits value)
{
    m_line.dataBits = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortStopBits(TComPortStopBits value)
{
    m_line.stopBits = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortParity(TComPortParity value)
{
    m_line.parity = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortHwHandshaking(TComPortHwHandshaking value)
{
    m_line.hwHandshaking = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortSwHandshaking(TComPortSwHandshaking value)
{
    m_line.swHandshaking = value;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortInBufSize(std::uint16_t bytes)
{
    m_receiveBuffer.reset();
    m_line.inBufSize = bytes;
    m_receiveBuffer = std::make_unique<char[]>(m_line.inBufSize);
    ApplyPortSettings();
}

void TCommPortDriver::setComPortOutBufSize(std::uint16_t bytes)
{
    m_line.outBufSize = bytes;
    ApplyPortSettings();
}

void TCommPortDriver::setComPortPollingDelay(std::uint16_t milliseconds)
{
    if (milliseconds == m_pollingDelay)
        return;
    if (IsOpen())
        m_pollTimer.stop();
    m_pollingDelay = milliseconds;
    if (IsOpen() && polls())
        m_pollTimer.start(timerPeriod(m_pollingDelay));
}

void TCommPortDriver::setReadOnArrival(bool onArrival)
{
    if (onArrival == m_readOnArrival)
        return;
    m_readOnArrival = onArrival;
    if (!IsOpen())
        return;
    if (!polls()) {
        m_pollTimer.stop();
        // What the port read before now brings no signal of its own.
        QMetaObject::invokeMethod(this, &TCommPortDriver::readArrived, Qt::QueuedConnection);
    } else {
        m_pollTimer.start(timerPeriod(m_pollingDelay));
    }
}

void TCommPortDriver::setOnReceiveData(TComPortReceiveDataEvent handler)
{
    m_onReceiveData = std::move(handler);
}

void TCommPortDriver::setPortResolver(PortResolver resolver)
{
    m_resolver = std::move(resolver);
}

bool TCommPortDriver::open(std::uint8_t port)
{
    setComPort(TComPortNumber(port));
    return OpenPort();
}

void TCommPortDriver::setOnChunk(ChunkHandler handler)
{
    if (!handler) {
        setOnReceiveData({});
        return;
    }
    setOnReceiveData([handler = std::move(handler)](TCommPortDriver*, const char* data, std::int32_t size) {
        handler(data, size);
    });
}

void TCommPortDriver::setPace(LinePace pace)
{
    setComPortPollingDelay(pace.pollMs);
    setReadOnArrival(pace.reading == LinePace::Reading::OnArrival);
}

QString TCommPortDriver::portDevice() const
{
    return m_resolver ? m_resolver(m_comPort) : QString();
}

bool TCommPortDriver::OpenPort()
{
    if (IsOpen())
        return true;
    const QString device = portDevice();
    m_openFailure = {};
    if (device.isEmpty()) {
        m_openFailure.reason = PortOpenFailure::Reason::NoDevice;
        return false;
    }

#ifdef Q_OS_UNIX
    // QSerialPort's own lock check reads only QLockFile's form, and would
    // remove a live program's classic lock and open its line; the line is
    // judged first, in the same words the listing uses, and what the
    // judgement found stale is cleared by it, not left to Qt's reading.
    LineLockState locks;
    if (PortOpenFailure hindrance = hindranceOf(device, locks); hindrance.reason != PortOpenFailure::Reason::None) {
        m_openFailure = std::move(hindrance);
        return false;
    }
    if (PortOpenFailure left = failureOfLocks(removeStaleLineLocks(locks), device);
        left.reason != PortOpenFailure::Reason::None) {
        m_openFailure = std::move(left);
        return false;
    }
    LinkTargetLock targetLock = lockLinkTarget(device);
    if (!targetLock.path.isEmpty()) {
        m_openFailure = failureOfLocks(judgeLineLocks(device), device);
        if (m_openFailure.reason == PortOpenFailure::Reason::None) {
            m_openFailure = failureOf(PortOpenFailure::Reason::Other, device);
            m_openFailure.detail = QStringLiteral("cannot lock %1: %2").arg(targetLock.path, targetLock.error);
        }
        return false;
    }
#endif

    NativeOpenError error;
    std::unique_ptr<NativePort> port = NativePort::open(device, m_line, mayOpen(device), error);
    if (!port) {
#ifdef Q_OS_UNIX
        // Let go first: the judgement of why must not find this lock.
        targetLock = {};
#endif
        m_openFailure = openFailureOf(error, device);
        return false;
    }

    m_port = std::move(port);
    // Parented too, so that one closed inside its own signal and left to
    // deleteLater() cannot outlive the driver.
    m_port->setParent(this);
#ifdef Q_OS_UNIX
    m_linkTargetLock = std::move(targetLock.file);
#endif
    connect(m_port.get(), &NativePort::wentAway, this, &TCommPortDriver::handleWentAway);
    connect(m_port.get(), &NativePort::arrived, this, &TCommPortDriver::readArrived);
    m_open = true;
    if (polls())
        m_pollTimer.start(timerPeriod(m_pollingDelay));
    return true;
}

void TCommPortDriver::ClosePort()
{
    if (!IsOpen())
        return;
    m_pollTimer.stop();
    m_holdArrivals = false;
    if (m_inPortSignal) {
        // Closed from a handler called inside the port's own signal: it may
        // not be deleted before that signal has returned.
        m_port->close();
        m_port.release()->deleteLater();
    } else {
        m_port.reset();
    }
    m_linkTargetLock.reset();
    m_open = false;
}

bool TCommPortDriver::polls() const
{
    return !m_readOnArrival || !portTellsOfArrival();
}

bool TCommPortDriver::IsOpen() const
{
    return m_open;
}

bool TCommPortDriver::lineLost() const
{
    return m_open && !(m_port && m_port->isOpen());
}

void TCommPortDriver::ApplyPortSettings()
{
    if (!IsOpen() || !m_port->isOpen())
        return;
    m_port->apply(m_line);
}

bool TCommPortDriver::SendBytes(const char* data, std::int64_t size)
{
    m_lastSent = 0;
    if (!m_port || !m_port->isOpen() || size < 0)
        return false;
    if (size == 0)
        return true;
    return m_port->write(data, size, m_lastSent);
}

bool TCommPortDriver::SendText(const QByteArray& text)
{
    return SendBytes(text.constData(), text.size());
}

void TCommPortDriver::HandlePollTimer()
{
    if (!IsOpen() || !m_port->isOpen())
        return;
    const qint64 count = m_port->read(m_receiveBuffer.get(), m_line.inBufSize);
    if (count > 0 && m_onReceiveData)
        m_onReceiveData(this, m_receiveBuffer.get(), std::int32_t(count));
}

void TCommPortDriver::readArrived()
{
    if (polls() || m_inPortSignal || m_holdArrivals)
        return;
    m_inPortSignal = true;
    handOver();
    m_inPortSignal = false;
    // Reading lets the port watch the line again; a chunk may have asked
    // for a hold.
    if (m_holdArrivals)
        watchArrivals(false);
}

bool TCommPortDriver::handOver()
{
    bool any = false;
    // All of it now, in chunks no larger than a poll would hand over.
    while (IsOpen() && m_port && m_port->isOpen()) {
        const qint64 count = m_port->read(m_receiveBuffer.get(), m_line.inBufSize);
        if (count <= 0)
            break;
        any = true;
        if (m_onReceiveData)
            m_onReceiveData(this, m_receiveBuffer.get(), std::int32_t(count));
    }
    return any;
}

void TCommPortDriver::holdArrivals(bool hold)
{
    if (hold == m_holdArrivals)
        return;
    m_holdArrivals = hold;
    watchArrivals(!hold);
    // What the port took in before now brings no signal of its own.
    if (!hold && m_readOnArrival && IsOpen())
        QMetaObject::invokeMethod(this, &TCommPortDriver::readArrived, Qt::QueuedConnection);
}

bool TCommPortDriver::readWaiting()
{
    if (!IsOpen() || !m_port || !m_port->isOpen() || m_inPortSignal)
        return false;
    m_inPortSignal = true;
    m_port->takeIn();
    const bool any = handOver();
    m_inPortSignal = false;
    // Reading lets the port watch the line again.
    if (m_holdArrivals)
        watchArrivals(false);
    return any;
}

void TCommPortDriver::watchArrivals(bool watch)
{
    // Where the port does not tell of arrivals (Windows), holding changes
    // nothing but when chunks are handed over.
    if (m_port)
        m_port->watchArrivals(watch);
}

void TCommPortDriver::handleWentAway()
{
    // The driver stays open, reading nothing, until ClosePort.
    const bool inPortSignal = std::exchange(m_inPortSignal, true);
    emit lineWentAway();
    m_inPortSignal = inPortSignal;
}
