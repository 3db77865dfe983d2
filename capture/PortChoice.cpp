#include "PortChoice.h"

#include "PortNumber.h"
#include "PortPins.h"
#include "SettingsStore.h"
#include "StoredPort.h"

namespace {

int storedPortNumber(const PortWarning& warn)
{
    SettingsStore store;
    const SettingsRead stored = readStoredPort(store);
    if (!stored.error.isEmpty() && warn)
        warn(stored.error + QStringLiteral("; using port 1"));
    return parsePortNumber(stored.value).value_or(kFirstPortNumber);
}

// Why a port number leads to no device on this machine.
QString whyNoDevice(const PortChoice& port)
{
#ifdef Q_OS_WIN
    return QStringLiteral("%1: no such port").arg(port.name);
#else
    const QString pinsFile = portPinsFilePath();
    const PortPins pins = readPortPins(pinsFile);
    if (pins.pins.contains(port.name))
        return QStringLiteral("%1: no such device (pinned to none in %2)").arg(port.name, pinsFile);
    const qsizetype present = systemSerialDevices().size();
    return QStringLiteral("%1: no such device (not pinned in %2, and %3 serial device%4 present)")
        .arg(port.name, pinsFile)
        .arg(present)
        .arg(present == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
#endif
}

} // namespace

PortChoice choosePort(const QString& given, const PortWarning& warn)
{
    PortChoice port;
    if (given.contains(QLatin1Char('/'))) {
        port.byPath = true;
        port.name = given;
        port.resolver = [given](std::uint8_t index) { return index == 0 ? given : QString(); };
        return port;
    }
    if (given.isEmpty()) {
        port.number = storedPortNumber(warn);
    } else if (const auto number = parsePortNumber(given)) {
        port.number = *number;
    } else {
        port.error = QStringLiteral("\"%1\" is not a port: give a number from %2 to %3 or a device path")
                         .arg(given)
                         .arg(kFirstPortNumber)
                         .arg(kLastPortNumber);
        return port;
    }
    port.name = comPortName(std::uint8_t(port.number - 1));
    port.resolver = portResolverFromPins(portPinsFilePath(), warn);
    return port;
}

QString openFailureText(const PortChoice& port, const PortOpenFailure& failure)
{
    using Reason = PortOpenFailure::Reason;
    const QString device = failure.device;
    const QString named = port.byPath || device.isEmpty() ? device : QStringLiteral("%1 (%2)").arg(port.name, device);
    switch (failure.reason) {
    case Reason::NoDevice:
        return whyNoDevice(port);
    case Reason::NotFound:
        return QStringLiteral("%1: no such device").arg(named);
    case Reason::Permission:
        return QStringLiteral("%1: permission denied (serial ports belong to the dialout group: "
                              "sudo usermod -aG dialout $USER, then log in again)")
            .arg(named);
    case Reason::InUse:
        return QStringLiteral("%1: in use by another program").arg(named);
    case Reason::Other:
    case Reason::None:
        break;
    }
    return QStringLiteral("%1: cannot be opened: %2").arg(named, failure.detail);
}
