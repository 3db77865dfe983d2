// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortLookup.h"

#include "ComPortDevices.h"

#include <algorithm>
#include <optional>

// Held through a shared pointer, so every copy of a lookup, including the one a resolver captures,
// shares one pin map and one device listing.
struct PortLookup::State {
    QString pinsFile;
    QMap<QString, QString> pins;
    SerialDeviceLister lister;
    std::optional<QStringList> present;
    // Set for a lookup by path.
    QString path;

    // Lists on first use and keeps the result; a null lister counts as no devices.
    const QStringList& presentDevices()
    {
        if (!present)
            present = lister ? lister() : QStringList();
        return *present;
    }
};

PortLookup::PortLookup(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

PortLookup PortLookup::numbered(const QString& pinsFile, const PortWarning& warn, SerialDeviceLister lister)
{
    // Problems are reported only when a warning callback was given; the pins read are kept either
    // way.
    PortPins read = readPortPins(pinsFile);
    if (warn) {
        for (const QString& problem : read.problems)
            warn(problem);
    }
    auto state = std::make_shared<State>();
    state->pinsFile = pinsFile;
    state->pins = std::move(read.pins);
    state->lister = std::move(lister);
    return PortLookup(std::move(state));
}

PortLookup PortLookup::byPath(const QString& device)
{
    // It has no pins and no lister, so presentCount is zero for a lookup by path.
    auto state = std::make_shared<State>();
    state->path = device;
    return PortLookup(std::move(state));
}

PortResolver PortLookup::resolver() const
{
    // Captures a copy of the lookup, which shares its state, so the driver and the messages both
    // see the same listing.
    return [lookup = *this](std::uint8_t index) { return lookup.device(index); };
}

QString PortLookup::device(std::uint8_t index) const
{
    State& s = *m_state;
    // A lookup by path has only one port: index 0 is the device and every other index leads to
    // none.
    if (!s.path.isEmpty())
        return index == 0 ? s.path : QString();
#ifdef Q_OS_WIN
    // Windows names the port itself from the index, with no pins and no listing.
    return pinnedPortResolver({}, {})(index);
#else
    if (isPinned(index))
        return s.pins.value(comPortName(index));
    // No pins are passed because pinned indexes return above; the index counts only the present
    // devices.
    return resolvePortDevice(index, {}, s.presentDevices());
#endif
}

QString PortLookup::portName(std::uint8_t index) const
{
    return m_state->path.isEmpty() ? comPortName(index) : m_state->path;
}

bool PortLookup::isPinned(std::uint8_t index) const
{
    return m_state->pins.contains(comPortName(index));
}

QList<std::uint8_t> PortLookup::pinnedIndexes() const
{
    QList<std::uint8_t> indexes;
    // The reader keeps only names from COM1 to COM256.
    for (const QString& name : m_state->pins.keys())
        indexes << std::uint8_t(name.mid(3).toInt() - 1);
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

qsizetype PortLookup::presentCount() const
{
    return m_state->presentDevices().size();
}

QList<std::uint8_t> PortLookup::listedIndexes() const
{
    QList<std::uint8_t> indexes;
#ifdef Q_OS_WIN
    // Windows lists port names; only COM1 to COM256 are kept, mapped to indexes 0 to 255, then
    // sorted with duplicates dropped.
    for (const QString& name : m_state->presentDevices()) {
        bool numbered = false;
        const int number = name.startsWith(QLatin1String("COM")) ? name.mid(3).toInt(&numbered) : 0;
        if (numbered && number >= 1 && number <= 256)
            indexes << std::uint8_t(number - 1);
    }
    std::sort(indexes.begin(), indexes.end());
    indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
#else
    // Traced: with two devices present and a pin on COM5, last starts at 1 and becomes 4, giving 0
    // to 4. With none present and no pins, last is -1 and the list is empty.
    int last = int(presentCount()) - 1;
    for (const std::uint8_t index : pinnedIndexes())
        last = std::max(last, int(index));
    for (int number = 0; number <= last; ++number)
        indexes << std::uint8_t(number);
#endif
    return indexes;
}

QString PortLookup::pinsFile() const
{
    return m_state->pinsFile;
}

PortOpenFailure PortLookup::hindrance(std::uint8_t index) const
{
    // No device means nothing to check, so it reports NoDevice; otherwise openHindrance judges the
    // path.
    const QString path = device(index);
    if (path.isEmpty()) {
        PortOpenFailure none;
        none.reason = PortOpenFailure::Reason::NoDevice;
        return none;
    }
    return openHindrance(path);
}

QString PortLookup::whyNotOpened(std::uint8_t index, const PortOpenFailure& failure) const
{
    const QString name = portName(index);
    // On Windows the device is the port's own name.
    const bool withDevice = m_state->path.isEmpty() && !failure.device.isEmpty() && failure.device != name;
    return (withDevice ? QStringLiteral("%1 (%2)").arg(name, failure.device) : name) + QStringLiteral(": ")
        + reason(index, failure);
}

QString PortLookup::reason(std::uint8_t index, const PortOpenFailure& failure) const
{
    using Reason = PortOpenFailure::Reason;
    switch (failure.reason) {
    case Reason::NoDevice: {
#ifdef Q_OS_WIN
        Q_UNUSED(index);
        return QStringLiteral("no such port");
#else
        // The pins file names this port with an empty device.
        if (isPinned(index))
            return QStringLiteral("no such device (pinned to none in %1)").arg(pinsFile());
        const qsizetype present = presentCount();
        // Traced: one device present gives "1 serial device is present"; three give "3 serial
        // devices are present".
        return QStringLiteral("no such device (not pinned in %1, and %2 serial device%3 present)")
            .arg(pinsFile())
            .arg(present)
            .arg(present == 1 ? QStringLiteral(" is") : QStringLiteral("s are"));
#endif
    }
    case Reason::NotFound:
        return QStringLiteral("no such device");
    case Reason::Permission:
        return QStringLiteral("permission denied (serial ports belong to the dialout group: "
                              "sudo usermod -aG dialout $USER, then log in again)");
    case Reason::InUse:
        // The most detailed form the failure allows is used: name and process, the process alone,
        // or neither.
        if (failure.holderPid > 0 && !failure.holderName.isEmpty())
            return QStringLiteral("in use by another program (%1, process %2)")
                .arg(failure.holderName)
                .arg(failure.holderPid);
        if (failure.holderPid > 0)
            return QStringLiteral("in use by another program (process %1)").arg(failure.holderPid);
        return QStringLiteral("in use by another program");
    case Reason::NotSerial:
        return QStringLiteral("not a serial device");
    case Reason::Locked:
        // Each lock trouble adds its own clause; LockTrouble::None falls through to the plain
        // "locked by" message.
        switch (failure.lockTrouble) {
        case PortOpenFailure::LockTrouble::Unreadable:
            return QStringLiteral("locked by %1, which cannot be read: %2").arg(failure.lockFile, failure.detail);
        case PortOpenFailure::LockTrouble::NoProcess:
            return QStringLiteral("locked by %1, which names no process").arg(failure.lockFile);
        case PortOpenFailure::LockTrouble::Unremovable:
            return QStringLiteral("locked by %1, which cannot be removed: %2 (its process, %3, has ended)")
                .arg(failure.lockFile, failure.detail)
                .arg(failure.holderPid);
        case PortOpenFailure::LockTrouble::None:
            break;
        }
        return QStringLiteral("locked by %1").arg(failure.lockFile);
    // Other and None share the generic message that carries the failure's detail.
    case Reason::Other:
    case Reason::None:
        break;
    }
    return QStringLiteral("cannot be opened: %1").arg(failure.detail);
}
