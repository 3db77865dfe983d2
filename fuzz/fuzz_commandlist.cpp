// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The command-list file reader.

#include "poll/files/CommandListFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QList<QByteArray> items = parseCommandList(bytes);
    for (const QByteArray& item : items) {
        if (item.contains('\r') || item.contains('\n') || item.contains('\0'))
            std::abort();
    }
    // What the program would write from these items reads back the same.
    if (parseCommandList(formatCommandList(items)) != items)
        std::abort();
    return 0;
}
