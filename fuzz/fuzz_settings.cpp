// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// The settings store reading, then writing, an arbitrary file.

#include "poll/files/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

// Writes the fuzzer's bytes to one settings file, reads a key from it, writes "7" to that key and,
// only when the write reports no error, reads the key back. A failed read-back or any other value
// aborts, which the fuzzer records as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static, so one temporary folder serves the whole run and every input overwrites the same
    // file in it.
    static QTemporaryDir folder;
    const QString path = folder.path() + QStringLiteral("/ketrandil.ini");
    {
        QFile file(path);
        // Truncate keeps no tail of a longer earlier input after the new bytes.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    // The inner block has closed the file by now, so the store reads all of the bytes just
    // written.
    SettingsStore store(path);
    // This first read parses the arbitrary bytes, and its result is ignored.
    store.readString(QStringLiteral("ComPort"), QStringLiteral("lastComPort"), QStringLiteral("1"));
    const SettingsError error = store.writeString(QStringLiteral("ComPort"), QStringLiteral("lastComPort"),
                                                  QStringLiteral("7"));
    if (error.isEmpty()) {
        const SettingsRead back = store.readString(QStringLiteral("ComPort"), QStringLiteral("lastComPort"),
                                                   QStringLiteral("1"));
        if (!back.error.isEmpty() || back.value != QStringLiteral("7"))
            std::abort();
    }
    return 0;
}
