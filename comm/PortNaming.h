#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Where a port index leads. Index i is the port the user calls COM<i+1>.
//
// On Windows the name goes straight to the system as "COM" plus one
// character, so only the first nine indexes name real ports. Elsewhere the
// name is looked up in the [Ports] section of the settings file, and
// without an entry there it falls back to the serial devices present now.

// Lists the serial devices present (short names such as "ttyUSB0" or full
// paths); replaceable so that tests can describe any machine.
using SerialDeviceLister = std::function<QStringList()>;

// The devices the system reports, as short names.
QStringList SystemSerialDevices();

// A lister that asks `source` again only when its last answer is older
// than `maxAgeMs`: a port probe opens many indexes within milliseconds.
SerialDeviceLister RecentDevices(SerialDeviceLister source, int maxAgeMs);

// The user-facing port name of an index: "COM1" for 0, ..., "COM256" for 255.
QString ComPortName(std::uint8_t index);

// Puts serial devices in the order that port indexes count them: USB modems
// (ttyACM*), then USB serial adapters (ttyUSB*), then the rest; each group by
// number.
QStringList OrderSerialDevices(QStringList devices);

// The device the index names, or an empty string when it names none.
// `pinned` maps port names ("COM3") to devices, an empty device meaning
// none; `present` is the result of a lister (any order).
QString ResolvePortDevice(std::uint8_t index, const QMap<QString, QString>& pinned,
                          const QStringList& present);

// Reads the [Ports] section of the settings file at `path`.
QMap<QString, QString> ReadPinnedPorts(const QString& path);

// The device for `index` on this machine: the Windows name there, otherwise
// the pinned entry in the settings file or the index-th present device.
QString PortDeviceFor(std::uint8_t index, const SerialDeviceLister& lister);
