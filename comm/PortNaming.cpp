#include "PortNaming.h"

#include "SettingsFile.h"

#include <QSerialPortInfo>
#include <QSettings>

#include <algorithm>
#include <tuple>

namespace {

constexpr int kUnnumbered = -1;

struct DeviceKey {
    int group;
    QString stem;
    int number;
    QString name;

    auto tie() const { return std::tie(group, stem, number, name); }
    bool operator<(const DeviceKey& other) const { return tie() < other.tie(); }
};

DeviceKey KeyOf(const QString& device)
{
    const QString base = device.section(QLatin1Char('/'), -1);
    qsizetype digitsAt = base.size();
    while (digitsAt > 0 && base.at(digitsAt - 1).isDigit())
        --digitsAt;
    const QString stem = base.left(digitsAt);
    bool numbered = false;
    const int number = base.mid(digitsAt).toInt(&numbered);
    int group = 2;
    if (stem == QLatin1String("ttyACM"))
        group = 0;
    else if (stem == QLatin1String("ttyUSB"))
        group = 1;
    return {group, stem, numbered ? number : kUnnumbered, device};
}

QString AsDevicePath(const QString& device)
{
    if (device.startsWith(QLatin1Char('/')))
        return device;
    return QStringLiteral("/dev/") + device;
}

} // namespace

QStringList SystemSerialDevices()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

QString ComPortName(std::uint8_t index)
{
    return QStringLiteral("COM%1").arg(int(index) + 1);
}

QStringList OrderSerialDevices(QStringList devices)
{
    std::stable_sort(devices.begin(), devices.end(),
                     [](const QString& a, const QString& b) { return KeyOf(a) < KeyOf(b); });
    return devices;
}

QString ResolvePortDevice(std::uint8_t index, const QMap<QString, QString>& pinned,
                          const QStringList& present)
{
    const auto entry = pinned.constFind(ComPortName(index));
    if (entry != pinned.constEnd())
        return entry.value();
    const QStringList ordered = OrderSerialDevices(present);
    if (index < ordered.size())
        return AsDevicePath(ordered.at(index));
    return {};
}

QMap<QString, QString> ReadPinnedPorts(const QString& path)
{
    QMap<QString, QString> pinned;
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Ports"));
    const QStringList keys = settings.childKeys();
    for (const QString& key : keys) {
        const QVariant value = settings.value(key);
        if (value.typeId() == QMetaType::QString)
            pinned.insert(key, value.toString());
    }
    return pinned;
}

QString PortDeviceFor(std::uint8_t index, const SerialDeviceLister& lister)
{
#ifdef Q_OS_WIN
    Q_UNUSED(lister);
    // The system's own rule: one character after "COM", wrapping at 256; a
    // zero character ends the name there.
    const char suffix = char((49 + index) % 256);
    QString name = QStringLiteral("COM");
    if (suffix != '\0')
        name += QChar(uchar(suffix));
    return name;
#else
    const QMap<QString, QString> pinned = ReadPinnedPorts(SettingsFilePath());
    if (pinned.contains(ComPortName(index)))
        return ResolvePortDevice(index, pinned, {});
    return ResolvePortDevice(index, pinned, lister ? lister() : SystemSerialDevices());
#endif
}
