// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CommandListFile.h"

#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A relative name, so it is resolved against the working directory.
QString fileName()
{
    return QString::fromLatin1(kCommandListFileName);
}

} // namespace

QList<QByteArray> builtInCommands()
{
    // The empty items are kept as blank lines in the list.
    return {"*idn?",
            "*lrn?",
            ":acq1:mem",
            ":acq2:mem",
            ":system:error?",
            ":SYSTem:VERSion?",
            ":MEAS:SOUR 1;:MEAS:VAMP?",
            ":MEAS:SOUR 1;:MEAS:PWID?",
            "",
            ":ref1:display 1",
            ":ref1:loc 0",
            ":ref1:loc 50",
            ":ref1:loc -50",
            "",
            "",
            ":autoset"};
}

// Traced: "a\r\nb\rc" gives "a", "b", "c"; a final break adds no empty item and empty input gives
// an empty list. "\n\r" ends two lines, so it yields an extra empty item.
QList<QByteArray> parseCommandList(QByteArrayView bytes)
{
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes = bytes.first(zero);
    QList<QByteArray> items;
    qsizetype at = 0;
    while (at < bytes.size()) {
        qsizetype end = at;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        // Empty lines are kept as empty items.
        items << bytes.sliced(at, end - at).toByteArray();
        if (end < bytes.size() && bytes[end] == '\r')
            ++end;
        if (end < bytes.size() && bytes[end] == '\n')
            ++end;
        at = end;
    }
    return items;
}

QByteArray formatCommandList(const QList<QByteArray>& items)
{
    QByteArray text;
    for (const QByteArray& item : items)
        text.append(item).append("\r\n");
    return text;
}

bool commandListFilePresent()
{
    return QFileInfo(fileName()).isFile();
}

CommandListRead readCommandListFile()
{
    QFile file(fileName());
    const QString cannotOpen = QStringLiteral("Cannot open file ") + fileName();
    if (!file.open(QIODevice::ReadOnly))
        return {{}, cannotOpen};
    const QByteArray bytes = file.readAll();
    // A read error gets the same message as a failed open.
    if (file.error() != QFileDevice::NoError)
        return {{}, cannotOpen};
    return {parseCommandList(bytes), {}};
}

QString writeCommandListFile(const QList<QByteArray>& items)
{
    // Each item ends in CR LF, which the parser reads back as one break.
    return writeWholeFile(fileName(), formatCommandList(items));
}
