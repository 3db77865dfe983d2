// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortChoice.h"

#include "Messages.h"
#include "poll/files/ComPortDevices.h"
#include "poll/files/PortPins.h"
#include "poll/files/SettingsStore.h"
#include "poll/files/StoredPort.h"
#include "poll/session/PortFieldSyntax.h"

#include <algorithm>

namespace {

// A read error goes to `warn` only when one is given; an absent or unparsable stored value falls
// back to kFirstPortNumber.
int storedPortNumber(const PortWarning& warn)
{
    SettingsStore store;
    const SettingsRead stored = readStoredPort(store);
    if (!stored.error.isEmpty() && warn)
        warn(capturemessages::storedPortUnusable(stored.error));
    return parsePortNumber(stored.value).value_or(kFirstPortNumber);
}

} // namespace

PortChoice choosePort(const QString& given, const PortWarning& warn)
{
    PortChoice port;
    // Any slash marks a device path such as /dev/ttyUSB0: it is opened through a path lookup, and
    // `number` keeps its default.
    if (given.contains(QLatin1Char('/'))) {
        port.byPath = true;
        port.name = given;
        port.lookup = PortLookup::byPath(given);
        port.resolver = port.lookup->resolver();
        return port;
    }
    // Empty text means the stored choice, read without being written back.
    if (given.isEmpty()) {
        port.number = storedPortNumber(warn);
    } else if (const auto number = parsePortNumber(given)) {
        port.number = *number;
    } else {
        port.error = capturemessages::notAPort(given, kFirstPortNumber, kLastPortNumber);
        return port;
    }
    // Port numbers count from 1 and comPortName takes an index from 0, so port 3 is named from
    // index 2.
    port.name = comPortName(std::uint8_t(port.number - 1));
    port.lookup = PortLookup::numbered(portPinsFilePath(), warn);
    port.resolver = port.lookup->resolver();
    return port;
}

QStringList portListing(const PortWarning& warn, SerialDeviceLister lister)
{
    const PortLookup lookup = PortLookup::numbered(portPinsFilePath(), warn, std::move(lister));
    QStringList lines;
    for (const std::uint8_t index : lookup.listedIndexes()) {
        const QString device = lookup.device(index);
        const bool pinned = lookup.isPinned(index);
        // An index with no device is listed only when the pins file pins it.
        if (device.isEmpty()) {
            if (pinned)
                lines << QStringLiteral("%1: no device, pinned to none").arg(comPortName(index));
            continue;
        }
        QString line = comPortName(index) + QStringLiteral(": ") + device;
        const QString stable = stableDeviceName(device);
        // The stable name is added only when it exists and differs from the device path.
        if (!stable.isEmpty() && stable != device)
            line += QStringLiteral(" (") + stable + QLatin1Char(')');
        line += pinned ? QStringLiteral(", pinned") : QStringLiteral(", not pinned");
        const PortOpenFailure hindrance = lookup.hindrance(index);
        line += hindrance.reason == PortOpenFailure::Reason::None
            ? QStringLiteral(", can be opened")
            : QStringLiteral(", cannot be opened: ") + lookup.reason(index, hindrance);
        lines << line;
    }
    // An empty listing still gives the user one line naming the pins file.
    if (lines.isEmpty())
        lines << QStringLiteral("no serial device is present, and %1 pins none").arg(lookup.pinsFile());
    return lines;
}

QString openFailureText(const PortChoice& port, const PortOpenFailure& failure)
{
    // Uses the same index-from-0 conversion as choosePort; a port chosen by path keeps number 1
    // and so passes index 0.
    return port.lookup->whyNotOpened(std::uint8_t(port.number - 1), failure);
}
