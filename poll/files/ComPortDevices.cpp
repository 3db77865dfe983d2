// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "ComPortDevices.h"

#ifdef Q_OS_WIN
#include "comm/WinLine.h"
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Stands in for a name with no trailing digits; being -1, it sorts such a name ahead of every
// numbered one with the same stem, so "ttyS" comes before "ttyS0".
constexpr int kUnnumbered = -1;

// Compared field by field in declared order: group, then stem, then number, and the full name last
// to settle ties.
struct DeviceKey {
    int group;
    QString stem;
    int number;
    QString name;

    auto tie() const { return std::tie(group, stem, number, name); }
    bool operator<(const DeviceKey& other) const { return tie() < other.tie(); }
};

// Splits the last path part at its trailing digits and compares the number as a number:
// "/dev/ttyUSB10" gives stem "ttyUSB", number 10, group 1, so ttyUSB2 sorts before ttyUSB10.
// Digits too many for an int fail toInt and count as unnumbered.
DeviceKey keyOf(const QString& device)
{
    const QString base = device.section(QLatin1Char('/'), -1);
    qsizetype digitsAt = base.size();
    while (digitsAt > 0 && base.at(digitsAt - 1).isDigit())
        --digitsAt;
    const QString stem = base.left(digitsAt);
    bool numbered = false;
    const int number = base.mid(digitsAt).toInt(&numbered);
    // Any stem other than the two named ones falls into the last group.
    int group = 2;
    if (stem == QLatin1String("ttyACM"))
        group = 0;
    else if (stem == QLatin1String("ttyUSB"))
        group = 1;
    return {group, stem, numbered ? number : kUnnumbered, device};
}

// A bare name such as "ttyACM0" is taken as a node under /dev.
QString asDevicePath(const QString& device)
{
    if (device.startsWith(QLatin1Char('/')))
        return device;
    return QStringLiteral("/dev/") + device;
}

} // namespace

QString comPortName(std::uint8_t index)
{
    // Widening to int first lets index 255 give "COM256" instead of wrapping.
    return QStringLiteral("COM%1").arg(int(index) + 1);
}

QStringList orderSerialDevices(QStringList devices)
{
    // A stable sort keeps devices whose keys are equal in the order the lister gave them.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const QString& a, const QString& b) { return keyOf(a) < keyOf(b); });
    return devices;
}

QString resolvePortDevice(std::uint8_t index, const QMap<QString, QString>& pinned,
                          const QStringList& present)
{
    // A pin wins even when its device is empty, so an index pinned to none never falls back to the
    // present devices.
    const auto entry = pinned.constFind(comPortName(index));
    if (entry != pinned.constEnd())
        return entry.value();
    const QStringList ordered = orderSerialDevices(present);
    // An index past the last present device names none.
    if (index < ordered.size())
        return asDevicePath(ordered.at(index));
    return {};
}

PortResolver pinnedPortResolver(QMap<QString, QString> pinned, SerialDeviceLister lister)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pinned);
    Q_UNUSED(lister);
    // Windows takes no pins and no listing.
    return [](std::uint8_t index) {
        // The name is bytes in the ANSI code page, which is what Qt's local
        // 8-bit encoding is on Windows.
        const std::string name = winComDeviceName(index);
        return QString::fromLocal8Bit(name.data(), qsizetype(name.size()));
    };
#else
    struct Present {
        SerialDeviceLister lister;
        std::optional<QStringList> devices;
    };
    // Shared, so every copy of the returned resolver fills and reuses one listing.
    auto present = std::make_shared<Present>(Present{std::move(lister), std::nullopt});
    return [pinned = std::move(pinned), present](std::uint8_t index) {
        // A pinned index is answered without ever calling the lister.
        if (pinned.contains(comPortName(index)))
            return resolvePortDevice(index, pinned, {});
        if (!present->devices)
            present->devices = present->lister ? present->lister() : QStringList();
        return resolvePortDevice(index, pinned, *present->devices);
    };
#endif
}
