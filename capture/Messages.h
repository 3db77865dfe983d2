// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/IErrorReporter.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The one place velmorit-capture's messages go out: a line each on standard
// error, under the program's name.
void sayOnStandardError(const QByteArray& message);
void sayOnStandardError(const QString& message);

// Failures the session reports, said the same way.
class StandardErrorReporter : public IErrorReporter {
public:
    void reportError(const QString& message) override { sayOnStandardError(message); }
};

// The words of every message the program says, each in one place. A
// message about the line names the port first ("COM1: ...",
// "/dev/ttyUSB0: ...").
namespace capturemessages {

// The command line, and the choice of port.
QString usageError(const QString& error);
QString emptyPort();
QString emptyOutput();
QString notASpeed(const QString& given, const QString& speeds);
QString badRepeat(const QString& given);
QString badEvery(const QString& given, double longest);
QString badTimeout(const QString& given, double longest);
QString unreadableCommands(const QString& file, const QString& reason);
QString commandsStartWithMark(const QString& file);
QString logOverCommands(const QString& file);
QString noCommand();
QString stopOnFailWithoutLimits();
QString notAPort(const QString& given, int first, int last);
QString storedPortUnusable(const QString& why);

// Standard output cannot take the log, the port listing, --help or
// --version: `error` is errno; closed means it was closed at start.
QString standardOutputFailed(int error);
QString standardOutputClosed();
// `name` is the file's or "standard output"; `cutBack` says that a
// regular file was cut back to its last whole reply.
QString cannotWrite(const QString& name, const QString& reason, bool cutBack = false);
QString cannotWatchSignals(const QString& reason);

QString deviceWentAway(const QString& port);
QString droppedBeforeFirstCommand(const QString& port, std::int64_t bytes);
QString neverFellQuiet(const QString& port, double seconds, std::int64_t bytes);
// Bytes that came unasked between rounds went on past `seconds` after
// round `round` was due.
QString neverFellQuietForRound(const QString& port, double seconds, int round);

// What a command got, or did not: the command's bytes as typed, whatever
// the locale (`command` is as shownCommand() gives it).
QByteArray noReply(const QString& port, const QByteArray& command, double seconds);
QByteArray pastTheLimit(const QString& port, const QByteArray& command, std::int32_t limit, std::int64_t logged,
                     std::int64_t dropped);
QByteArray partOfABlock(const QString& port, const QByteArray& command, std::int64_t received, std::int64_t expected,
                     double seconds);
// The reply went on past the limit, `seconds` after it passed it.
QByteArray neverFellQuietPastTheLimit(const QString& port, const QByteArray& command, double seconds);
QByteArray noClosingLineFeed(const QString& port, const QByteArray& command, double seconds);
QByteArray notSentWhole(const QString& port, const QByteArray& command, std::int64_t sent, std::int64_t size);

// A command as messages name it: cut short when it would not fit a line.
QByteArray shownCommand(const QByteArray& command);

} // namespace capturemessages
