// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

inline constexpr char kCommandListFileName[] = "scopeCmdLst.txt";

// The commands the list starts with, and writes to a missing file.
QList<QByteArray> builtInCommands();

// One item a line: CR LF, a lone LF and a lone CR each end a line; a last
// line without a break counts; a zero byte ends the list.
QList<QByteArray> parseCommandList(QByteArrayView bytes);

// Every item followed by CR LF.
QByteArray formatCommandList(const QList<QByteArray>& items);

// Whether the list's file is in the working directory.
bool commandListFilePresent();

// The list as read from its file in the working directory, or the message
// to show when it cannot be read.
struct CommandListRead {
    QList<QByteArray> items;
    QString error;
};
CommandListRead readCommandListFile();

// Writes `items` to the file in the working directory, whole or not at all,
// so a failed start leaves no half list to be loaded next time. Empty on
// success, otherwise the message to show.
QString writeCommandListFile(const QList<QByteArray>& items);
