// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortPins.h"

#include <QFile>
#include <QStandardPaths>

#include <algorithm>

// Read by hand rather than with QSettings: QSettings tells neither which
// lines it could not read nor where they are, and it takes any key, so a
// mistyped pin would be dropped without a word.

namespace {

constexpr QByteArrayView kPortsSection = "[Ports]";
// Some editors start a UTF-8 file with one.
constexpr QByteArrayView kByteOrderMark = "\xEF\xBB\xBF";

bool isControlByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t') || byte == 0x7F;
}

QByteArrayView trimmed(QByteArrayView text)
{
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

// COM1 to COM256, written as the program writes them.
bool isPortName(const QString& key)
{
    if (!key.startsWith(QLatin1String("COM")))
        return false;
    bool ok = false;
    const int number = key.mid(3).toInt(&ok);
    return ok && number >= 1 && number <= 256 && comPortName(std::uint8_t(number - 1)) == key;
}

// The line as the user may see it on a terminal: control bytes (a zero
// byte among them, which would end the message) written as \xNN.
QString quoted(QByteArrayView bytes)
{
    QByteArray shown;
    for (const char c : bytes) {
        if (isControlByte(c))
            shown.append("\\x").append(QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0'));
        else
            shown.append(c);
    }
    return QLatin1Char('"') + QString::fromUtf8(shown) + QLatin1Char('"');
}

} // namespace

QString portPinsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/velmorit/ports.ini");
}

PortPins parsePortPins(QByteArrayView bytes, const QString& fileName)
{
    PortPins read;
    QMap<QString, int> pinnedOn;
    bool inPorts = false;
    bool inSection = false;
    int number = 0;
    if (bytes.startsWith(kByteOrderMark))
        bytes = bytes.sliced(kByteOrderMark.size());
    for (qsizetype at = 0; at < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            end = bytes.size();
        const QByteArrayView line = trimmed(bytes.sliced(at, end - at));
        at = end + 1;
        ++number;
        auto problem = [&](const QString& what) {
            read.problems << QStringLiteral("%1, line %2: %3").arg(fileName).arg(number).arg(what);
        };

        if (line.isEmpty() || line.front() == ';' || line.front() == '#')
            continue;
        if (const auto control = std::find_if(line.begin(), line.end(), isControlByte); control != line.end()) {
            problem(quoted(line)
                    + (*control == '\0' ? QStringLiteral(" holds a zero byte, ignored")
                                         : QStringLiteral(" holds a control byte, ignored")));
            continue;
        }
        if (line.front() == '[') {
            inSection = line.back() == ']';
            inPorts = line == kPortsSection;
            if (!inSection)
                problem(quoted(line) + QStringLiteral(" is not a section header; what follows is ignored up to the next one"));
            continue;
        }
        // Other sections are the user's own business.
        if (inSection && !inPorts)
            continue;
        if (!inSection) {
            problem(quoted(line) + QStringLiteral(" is outside the [Ports] section, ignored"));
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (equals < 0) {
            problem(quoted(line) + QStringLiteral(" has no \"=\", ignored"));
            continue;
        }
        const QString key = QString::fromUtf8(trimmed(line.first(equals)));
        QByteArrayView value = trimmed(line.sliced(equals + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.sliced(1, value.size() - 2);
        if (!isPortName(key)) {
            problem(QLatin1Char('"') + key + QStringLiteral("\" is not a port name (COM1 to COM256), ignored"));
            continue;
        }
        if (pinnedOn.contains(key))
            problem(QStringLiteral("%1 is pinned on line %2 too; this line counts").arg(key).arg(pinnedOn.value(key)));
        pinnedOn.insert(key, number);
        read.pins.insert(key, QFile::decodeName(value.toByteArray()));
    }
    return read;
}

PortPins readPortPins(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, {path + QStringLiteral(": cannot be read (") + file.errorString() + QStringLiteral("); nothing pinned")}};
    return parsePortPins(file.readAll(), path);
}
