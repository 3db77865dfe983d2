// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WholeFile.h"

#include <QFileInfo>
#include <QSaveFile>

QString writeWholeFile(const QString& fileName, QByteArrayView bytes)
{
    const QString cannotCreate = QStringLiteral("Cannot create file ") + fileName;
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::WriteOnly))
        return cannotCreate;
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        return QStringLiteral("Stream write error");
    if (!file.commit())
        return file.error() == QFileDevice::RenameError ? cannotCreate : QStringLiteral("Stream write error");
    return {};
}
