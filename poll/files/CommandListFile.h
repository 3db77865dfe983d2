#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

inline constexpr char kCommandListFileName[] = "scopeCmdLst.txt";

// The commands the list starts with, and writes to a missing file.
QList<QByteArray> builtInCommands();

// One item a line: CR LF, a lone LF and a lone CR each end a line; a last
// line without a break counts; a zero byte ends the list.
QList<QByteArray> parseCommandList(QByteArrayView bytes);

// Every item followed by CR LF.
QByteArray formatCommandList(const QList<QByteArray>& items);
