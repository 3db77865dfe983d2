#include "PortChoice.h"

#include "PortNumber.h"
#include "PortNumbering.h"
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

} // namespace

PortChoice choosePort(const QString& given, const PortWarning& warn)
{
    PortChoice port;
    if (given.contains(QLatin1Char('/'))) {
        port.byPath = true;
        port.name = given;
        port.lookup = PortLookup::byPath(given);
        port.resolver = port.lookup->resolver();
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
    port.lookup = PortLookup::numbered(portPinsFilePath(), warn);
    port.resolver = port.lookup->resolver();
    return port;
}

QString openFailureText(const PortChoice& port, const PortOpenFailure& failure)
{
    return port.lookup->whyNotOpened(std::uint8_t(port.number - 1), failure);
}
