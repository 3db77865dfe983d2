// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Messages.h"

#include "cli/StandardOutput.h"

#include <cstdio>
#include <cstring>

// Builds the prefix, the message and the newline into a single buffer, then flushes at once so the
// line shows even when standard error is buffered.
void sayOnStandardError(const QByteArray& message)
{
    // One write of the whole line, so that lines from elsewhere do not cut
    // into it.
    const QByteArray line = "velmorit-capture: " + message + '\n';
    std::fwrite(line.constData(), 1, std::size_t(line.size()), stderr);
    std::fflush(stderr);
}

void sayOnStandardError(const QString& message)
{
    // Converted to the locale's 8-bit encoding, then said the same way as the byte form.
    sayOnStandardError(message.toLocal8Bit());
}

namespace capturemessages {

namespace {

// The port, then the command's own bytes, then the rest in the locale's.
QByteArray aboutCommand(const QString& port, const QByteArray& command, const QString& rest)
{
    // The command is joined as raw bytes, not through the locale: port "COM3", command *IDN? and
    // rest "got no reply within 2 s" give COM3: "*IDN?" got no reply within 2 s.
    return port.toLocal8Bit() + ": \"" + command + "\" " + rest.toLocal8Bit();
}

} // namespace

QString stopOnFailWithoutLimits()
{
    return QStringLiteral("--stop-on-fail is for --limits");
}

QString usageError(const QString& error)
{
    // "unknown option" becomes "unknown option (see --help)".
    return error + QStringLiteral(" (see --help)");
}

QString emptyPort()
{
    return QStringLiteral("--port takes a port number or a device path, not an empty text");
}

QString emptyOutput()
{
    return QStringLiteral("--output takes a file name, or - for standard output, not an empty text");
}

QString notASpeed(const QString& given, const QString& speeds)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a percent sign typed in `given` is
    // not taken for a marker.
    return QStringLiteral("%1 is not a speed of the line; use one of %2").arg(given, speeds);
}

QString badRepeat(const QString& given)
{
    return QStringLiteral("--repeat takes a whole number, 0 or more, not \"%1\"").arg(given);
}

QString badEvery(const QString& given, double longest)
{
    // `longest` is printed fixed with no decimals (3600.0 shows as "3600") and goes into %1 first,
    // so the user's text fills %2 last and is not scanned again.
    return QStringLiteral("--every takes seconds, from 0 to %1, not \"%2\"").arg(longest, 0, 'f', 0).arg(given);
}

QString badTimeout(const QString& given, double longest)
{
    // Same order as badEvery: the limit first, with no decimals, then the text as given.
    return QStringLiteral("--timeout takes seconds, more than 0 and at most %1, not \"%2\"")
        .arg(longest, 0, 'f', 0)
        .arg(given);
}

QString unreadableCommands(const QString& file, const QString& reason)
{
    return QStringLiteral("cannot read the commands file %1: %2").arg(file, reason);
}

QString commandsStartWithMark(const QString& file)
{
    // The mark's bytes are not stripped, so this only tells the user they will be sent ahead of
    // the first command.
    return QStringLiteral("the commands file %1 starts with a UTF-8 byte-order mark; it goes out as part of the "
                          "first command")
        .arg(file);
}

QString logOverCommands(const QString& file)
{
    return QStringLiteral("the log would replace the commands file %1; give -o another file").arg(file);
}

QString noCommand()
{
    return QStringLiteral("no command to send: give one or more, or --commands FILE");
}

QString notAPort(const QString& given, int first, int last)
{
    return QStringLiteral("\"%1\" is not a port: give a number from %2 to %3 or a device path")
        .arg(given)
        .arg(first)
        .arg(last);
}

QString storedPortUnusable(const QString& why)
{
    // `why` is the settings read error as storedPortNumber passes it.
    return why + QStringLiteral("; using port 1");
}

QString standardOutputFailed(int error)
{
    // errno becomes the C library's text in the locale's encoding; cutBack is left false.
    return cannotWrite(QStringLiteral("standard output"), QString::fromLocal8Bit(std::strerror(error)));
}

QString standardOutputClosed()
{
    return cli::standardOutputClosed();
}

QString cannotWrite(const QString& name, const QString& reason, bool cutBack)
{
    // With `cutBack` false the third argument is an empty QString, so %3 vanishes:
    // cannotWrite("log.txt", "No space left on device", true) gives "cannot write log.txt: No
    // space left on device; it ends with the last whole reply".
    return QStringLiteral("cannot write %1: %2%3")
        .arg(name, reason, cutBack ? QStringLiteral("; it ends with the last whole reply") : QString());
}

QString cannotWatchSignals(const QString& reason)
{
    return QStringLiteral("cannot watch for signals: %1").arg(reason);
}

QString deviceWentAway(const QString& port)
{
    return QStringLiteral("%1: the device went away").arg(port);
}

QString droppedBeforeFirstCommand(const QString& port, std::int64_t bytes)
{
    // `bytes` is a 64-bit count, so a large drop is printed whole.
    return QStringLiteral("%1: dropped %2 bytes that were waiting on the line before the first command")
        .arg(port)
        .arg(bytes);
}

QString neverFellQuiet(const QString& port, double seconds, std::int64_t bytes)
{
    // `seconds` uses QString's default double form, so 0.5 shows as "0.5" and 2.0 as "2".
    return QStringLiteral("%1: the line did not fall quiet within %2 s before the first command (%3 bytes dropped)")
        .arg(port)
        .arg(seconds)
        .arg(bytes);
}

QString neverFellQuietForRound(const QString& port, double seconds, int round)
{
    return QStringLiteral("%1: the line did not fall quiet within %2 s after round %3 was due (bytes came unasked)")
        .arg(port)
        .arg(seconds)
        .arg(round);
}

QByteArray noReply(const QString& port, const QByteArray& command, double seconds)
{
    // Same layout as each message below: port, quoted command, then what happened.
    return aboutCommand(port, command, QStringLiteral("got no reply within %1 s").arg(seconds));
}

QByteArray pastTheLimit(const QString& port, const QByteArray& command, std::int32_t limit, std::int64_t kept,
                        std::int64_t dropped)
{
    // With limit 1000, kept 1000 and dropped 512: "got a reply past the 1000-byte limit: after its
    // first 1000 bytes, a chunk of 512 was dropped, ...".
    return aboutCommand(port, command,
                        QStringLiteral("got a reply past the %1-byte limit: after its first %2 bytes, a chunk of %3 "
                                       "was dropped, as is each later one that does not fit")
                            .arg(limit)
                            .arg(kept)
                            .arg(dropped));
}

QByteArray partOfABlock(const QString& port, const QByteArray& command, std::int64_t received,
                        std::int64_t expected, double seconds)
{
    // Received 1200 of expected 2000 with 5 seconds gives "got 1200 of its 2000 bytes; the rest
    // did not come within 5 s".
    return aboutCommand(port, command, QStringLiteral("got %1 of its %2 bytes; the rest did not come within %3 s")
        .arg(received)
        .arg(expected)
        .arg(seconds));
}

QByteArray neverFellQuietPastTheLimit(const QString& port, const QByteArray& command, double seconds)
{
    return aboutCommand(port, command,
                        QStringLiteral("got a reply that went on past the limit: the line did not fall quiet within "
                                       "%1 s after it")
                            .arg(seconds));
}

QByteArray noClosingLineFeed(const QString& port, const QByteArray& command, double seconds)
{
    return aboutCommand(
        port, command,
        QStringLiteral("got a reply without its closing line feed; the rest did not come within %1 s").arg(seconds));
}

QByteArray notSentWhole(const QString& port, const QByteArray& command, std::int64_t sent, std::int64_t size)
{
    // `sent` below `size` is the case this names, such as 3 of 10 bytes.
    return aboutCommand(port, command, QStringLiteral("did not go out whole: %1 of its %2 bytes were sent")
        .arg(sent)
        .arg(size));
}

QByteArray shownCommand(const QByteArray& command)
{
    constexpr qsizetype kShownLength = 40;
    // Counts bytes: a command of 40 bytes or fewer is returned as is; a 50-byte one becomes its
    // first 40 bytes plus "...", 43 in all.
    return command.size() <= kShownLength ? command : command.left(kShownLength) + "...";
}

} // namespace capturemessages
