// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The port-number parser.

#include "poll/session/PortFieldSyntax.h"

#include <QString>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = parseInteger(text);
    if (value) {
        // The decimal form of what was read reads back as the same number.
        if (parseInteger(QString::number(*value)) != value)
            std::abort();
        if (parsePortNumber(text).has_value() != (*value >= 1 && *value <= 256))
            std::abort();
    } else if (parsePortNumber(text)) {
        std::abort();
    }
    return 0;
}
