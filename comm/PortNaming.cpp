/*
 * Turns a port index into a device path. Outside Windows, an entry in the pinned map wins.
 * Otherwise the present devices are sorted by keyOf (ttyACM, then ttyUSB, then the rest, each by
 * stem and number), the index picks one, and a short name gets a /dev/ prefix. On Windows the
 * index becomes a COM name from winComDeviceName. pinnedPortResolver wraps this in a callable that
 * asks its lister at most once over all its calls.
 */
#include "PortNaming.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_WIN
#include "WinLine.h"
#endif

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Number for a name with no trailing digits, or with too many to fit an int; it sorts before every
// numbered name of the same stem.
constexpr int kUnnumbered = -1;

// Compared field by field: group, then stem, then number, then the whole name as given, so
// "ttyUSB0" and "/dev/ttyUSB0" still fall in the same order each time.
struct DeviceKey {
    int group;
    QString stem;
    int number;
    QString name;

    auto tie() const { return std::tie(group, stem, number, name); }
    bool operator<(const DeviceKey& other) const { return tie() < other.tie(); }
};

// Splits the last path component at its trailing digits. "/dev/ttyUSB10" gives stem "ttyUSB",
// number 10 and group 1, so it sorts after ttyUSB2 rather than between ttyUSB1 and ttyUSB2.
DeviceKey keyOf(const QString& device)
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

// Short names from a lister become /dev paths; a full path is kept as it is.
QString asDevicePath(const QString& device)
{
    if (device.startsWith(QLatin1Char('/')))
        return device;
    return QStringLiteral("/dev/") + device;
}

} // namespace

#ifdef Q_OS_LINUX

namespace {

// Standard serial ports (ttyS*) exist in the kernel whether or not there is
// hardware behind them; only a port of a known type is a device.
bool isRealStandardPort(const QString& name)
{
    // Opens without waiting on the line and without making the port this process's controlling
    // terminal; a port that cannot be opened counts as absent.
    const int fd = ::open(QFile::encodeName(QStringLiteral("/dev/") + name).constData(),
                          O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return false;
    serial_struct info{};
    const bool known = ::ioctl(fd, TIOCGSERIAL, &info) == 0 && info.type != PORT_UNKNOWN;
    ::close(fd);
    return known;
}

} // namespace

// The kernel's own list: much faster than asking the device manager, which
// matters because a probe of 21 ports asks up to 21 times.
QStringList systemSerialDevices()
{
    const QString sysTty = QStringLiteral("/sys/class/tty/");
    QStringList names;
    const QStringList entries = QDir(sysTty).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : entries) {
        // Consoles and pseudo-terminals have no device behind them.
        if (!QFileInfo::exists(sysTty + name + QStringLiteral("/device/driver")))
            continue;
        if (name.startsWith(QLatin1String("ttyS")) && !isRealStandardPort(name))
            continue;
        names << name;
    }
    return names;
}

#else

QStringList systemSerialDevices()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& info : ports)
        names << info.portName();
    return names;
}

#endif

QString comPortName(std::uint8_t index)
{
    return QStringLiteral("COM%1").arg(int(index) + 1);
}

QStringList orderSerialDevices(QStringList devices)
{
    // The keys are rebuilt on every comparison.
    std::stable_sort(devices.begin(), devices.end(),
                     [](const QString& a, const QString& b) { return keyOf(a) < keyOf(b); });
    return devices;
}

QString resolvePortDevice(std::uint8_t index, const QMap<QString, QString>& pinned,
                          const QStringList& present)
{
    // A pinned entry wins even when its device is empty, which then names no device and skips the
    // present list.
    const auto entry = pinned.constFind(comPortName(index));
    if (entry != pinned.constEnd())
        return entry.value();
    const QStringList ordered = orderSerialDevices(present);
    // Index 2 with ttyUSB0, ttyACM0 and ttyS0 present picks /dev/ttyS0, the third after ordering;
    // an index past the end gives an empty string.
    if (index < ordered.size())
        return asDevicePath(ordered.at(index));
    return {};
}

QString portDeviceFor(std::uint8_t index, const SerialDeviceLister& lister)
{
#ifdef Q_OS_WIN
    Q_UNUSED(lister);
    // The name is bytes in the ANSI code page, which is what Qt's local
    // 8-bit encoding is on Windows.
    const std::string name = winComDeviceName(index);
    return QString::fromLocal8Bit(name.data(), qsizetype(name.size()));
#else
    // No pinned map here, and a missing lister counts as no devices present.
    return resolvePortDevice(index, {}, lister ? lister() : QStringList());
#endif
}

PortResolver pinnedPortResolver(QMap<QString, QString> pinned, SerialDeviceLister lister)
{
#ifdef Q_OS_WIN
    Q_UNUSED(pinned);
    Q_UNUSED(lister);
    return [](std::uint8_t index) { return portDeviceFor(index, {}); };
#else
    struct Present {
        SerialDeviceLister lister;
        std::optional<QStringList> devices;
    };
    // Shared so that copies of the resolver share one list: the lister runs on the first unpinned
    // index, and its answer is reused for every later call.
    auto present = std::make_shared<Present>(Present{std::move(lister), std::nullopt});
    return [pinned = std::move(pinned), present](std::uint8_t index) {
        // A pinned index never calls the lister.
        if (pinned.contains(comPortName(index)))
            return resolvePortDevice(index, pinned, {});
        if (!present->devices)
            present->devices = present->lister ? present->lister() : QStringList();
        return resolvePortDevice(index, pinned, *present->devices);
    };
#endif
}
