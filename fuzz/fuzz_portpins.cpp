// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The pins file's reader on arbitrary bytes: every pin it keeps names a
// port, and every problem it tells names a line of the file.

#include "poll/files/PortPins.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const PortPins read = parsePortPins(bytes, QStringLiteral("ports.ini"));
    for (auto it = read.pins.constBegin(); it != read.pins.constEnd(); ++it) {
        bool ok = false;
        const int number = it.key().mid(3).toInt(&ok);
        if (!ok || number < 1 || number > 256 || it.key() != comPortName(std::uint8_t(number - 1)))
            std::abort();
    }
    const qsizetype lines = bytes.count('\n') + 1;
    if (read.problems.size() > lines)
        std::abort();
    for (const QString& problem : read.problems) {
        if (!problem.startsWith(QStringLiteral("ports.ini, line ")))
            std::abort();
    }
    return 0;
}
