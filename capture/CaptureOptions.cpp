// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CaptureOptions.h"

#include "Messages.h"
#include "poll/files/CommandListFile.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

namespace {

namespace say = capturemessages;

// Gives the C library's text for an errno value, decoded from the local 8-bit encoding.
QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Joins the table's rates in table order, for the --baud help and for the message about an unknown
// rate.
QString speedList()
{
    QStringList speeds;
    for (const std::uint32_t speed : kComPortSpeedTable)
        speeds << QString::number(speed);
    return speeds.join(QStringLiteral(", "));
}

// Accepts from 0 up to kLongestSeconds; zero only when `zeroAllowed` is set, which is the case for
// --every and not for --timeout. `!(value >= 0)` also refuses NaN, for which every comparison is
// false, and an infinite value fails the upper bound. On failure `seconds` is left as it was.
bool parseSeconds(const QString& text, double& seconds, bool zeroAllowed)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !(value >= 0) || (!zeroAllowed && value == 0) || value > CaptureOptions::kLongestSeconds)
        return false;
    seconds = value;
    return true;
}

// True when `path` names the file open as `fd`, by any name or link.
bool sameFile(int fd, const QString& path)
{
    // Compares device and inode, so a hard link or a symbolic link (stat follows it) to the opened
    // file matches. An empty path, which means standard output, never matches, and a path that
    // cannot be stat'ed, such as an output not yet created, gives false.
    struct stat opened {};
    struct stat named {};
    return !path.isEmpty() && ::fstat(fd, &opened) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

// Builds the parser and the full help text, then checks the options in a fixed order and returns
// at the first problem with `error` set. When --help, --version or --list-ports is given, the line
// returns before any other option is checked. `standardInputOpen` says whether descriptor 0 may be
// read for "-c -".
CaptureCommandLine parseCaptureCommandLine(const QStringList& arguments, bool standardInputOpen)
{
    CaptureCommandLine line;
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Send command lines to a GDS-1062 oscilloscope on a serial port and write each reply to a log, exactly as "
        "the Velmorit window logs it (the same bytes it saves as scope.csv)."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The port: a number from 1 (COM1, named and pinned as in the window) "
                                                 "or a device path. Default: the number the window stored, else 1. "
                                                 "Only this port is opened."),
                                  QStringLiteral("port"));
    // Shown and defaulted in bits per second, derived from the engine's default speed, not as the
    // table index.
    const QString defaultSpeed = QString::number(comPortBitsPerSecond(PollEngine::kDefaultSpeed));
    const QCommandLineOption baud({QStringLiteral("b"), QStringLiteral("baud")},
                                  QStringLiteral("The line's speed in bit/s, one of %1. Default: %2.")
                                      .arg(speedList(), defaultSpeed),
                                  QStringLiteral("rate"), defaultSpeed);
    const QCommandLineOption commands({QStringLiteral("c"), QStringLiteral("commands")},
                                      QStringLiteral("Also send the commands in <file> (- for standard input), one "
                                                     "a line, after those given as arguments; an empty line sends a "
                                                     "bare line feed."),
                                      QStringLiteral("file"));
    const QCommandLineOption output({QStringLiteral("o"), QStringLiteral("output")},
                                    QStringLiteral("Write the log to <file>, created or replaced; each reply is "
                                                   "written as soon as it is complete. Nothing is written there, "
                                                   "or to standard output, before the first reply is in (or the "
                                                   "run succeeds): a run that ends before writes nothing and leaves "
                                                   "an earlier file as it was. Default (or -): standard output."),
                                    QStringLiteral("file"));
    const QCommandLineOption repeat(QStringLiteral("repeat"),
                                    QStringLiteral("Send the commands <n> times; 0 repeats until interrupted. "
                                                   "Default: 1."),
                                    QStringLiteral("n"), QStringLiteral("1"));
    // Printed with no decimal places, for the limit given in the --every and --timeout help.
    const QString longest = QString::number(CaptureOptions::kLongestSeconds, 'f', 0);
    const QCommandLineOption every(QStringLiteral("every"),
                                   QStringLiteral("Start each round <seconds> after the previous one started (at "
                                                  "once when it took longer), at most %1. Default: right "
                                                  "after it.")
                                       .arg(longest),
                                   QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("How long to wait for a reply to begin, for a reply that "
                                                    "stalled to go on, and for the line to fall quiet: before the "
                                                    "first command, after the next round is due while bytes come "
                                                    "unasked, and after a reply passed the limit. At most "
                                                    "%1. Default: 3.")
                                         .arg(longest),
                                     QStringLiteral("seconds"), QStringLiteral("3"));
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Show no progress on standard error."));
    const QCommandLineOption listPorts(
        QStringLiteral("list-ports"),
        QStringLiteral("List the port numbers as the window and this program count them, one a line: the number, "
                       "its device, the device's stable /dev/serial/by-id name where it has one, whether "
                       "ports.ini pins it, and whether you may open it (and if not, why); then exit. Nothing is "
                       "sent to any device."));
    const QCommandLineOption limits(
        QStringLiteral("limits"),
        QStringLiteral("Judge each waveform block as it is logged against the limits in <file>, as velmorit-plot "
                       "--limits does (its help and the README give the file's form and the figures), in counts, "
                       "and say its verdict line on standard error (\"block 3 channel 1: FAIL peak_to_peak 160 > "
                       "150\"), then a summary at the end. The run ends with status 6 when any block failed. A "
                       "file that cannot be used is refused before the port is opened, naming its line."),
        QStringLiteral("file"));
    const QCommandLineOption stopOnFail(QStringLiteral("stop-on-fail"),
                                        QStringLiteral("With --limits, end the run at the first block that fails, "
                                                       "its reply logged, with status 6."));
    parser.addOptions({port, baud, commands, output, repeat, every, timeout, quiet, limits, stopOnFail, listPorts});
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("Command lines to send, in order."),
                                 QStringLiteral("[COMMAND...]"));
    // Kept in `helpText` for the caller, with the exit statuses appended after Qt's own option
    // listing.
    line.helpText = parser.helpText() + QStringLiteral(
        "\nExit status:\n"
        "  0        every command sent, every query answered\n"
        "  1        the command line cannot be used, the run cannot be set up, or\n"
        "           --help or --version cannot be written\n"
        "  2        the port cannot be opened, went away during the run, or did not\n"
        "           fall quiet within the timeout (before the first command, between\n"
        "           rounds, or after a reply passed the limit)\n"
        "  3        a query (ending in \"?\", or a waveform command) got no reply,\n"
        "           or one that stopped short of its end; or a reply passed the\n"
        "           10000-byte limit\n"
        "  4        the log or the port listing cannot be written (standard output\n"
        "           closed, a full disk, its reader gone)\n"
        "  5        a command did not go out whole (the line took only part of it)\n"
        "  6        with --limits, a waveform block failed its limits, all else done\n"
        "  129, 130, 143\n"
        "           stopped by SIGHUP, SIGINT or SIGTERM, at any moment; the completed\n"
        "           replies are kept. A SIGHUP ignored at start (nohup) stays ignored\n");

    // An unknown option or a missing value ends here, before even --help is looked at.
    if (!parser.parse(arguments)) {
        line.error = parser.errorText();
        return line;
    }
    line.helpRequested = parser.isSet(QStringLiteral("help"));
    line.versionRequested = parser.isSet(QStringLiteral("version"));
    line.listPortsRequested = parser.isSet(listPorts);
    if (line.helpRequested || line.versionRequested || line.listPortsRequested)
        return line;

    CaptureOptions& options = line.options;
    // Takes the option's text as Latin-1 bytes and decodes them with Qt's file-name encoding.
    auto fileName = [&parser](const QCommandLineOption& option) {
        return QFile::decodeName(parser.value(option).toLatin1());
    };
    options.port = fileName(port);
    options.output = fileName(output);
    options.quiet = parser.isSet(quiet);
    // An empty text would quietly mean the default: the stored port (or
    // the first device), standard output.
    if (parser.isSet(port) && options.port.isEmpty()) {
        line.error = say::emptyPort();
        return line;
    }
    if (parser.isSet(output) && options.output.isEmpty()) {
        line.error = say::emptyOutput();
        return line;
    }
    // Both checks for empty text above come first, so `-o ''` is refused while `-o -` is accepted
    // and treated like no --output at all.
    if (options.output == QLatin1String("-"))
        options.output.clear();

    bool ok = false;
    // A rate with anything after the digits, or one that is not in the table, is refused. The
    // position of the match is cast to TComPortBaudRate, so the table's order must follow that
    // enum's.
    const uint rate = parser.value(baud).toUInt(&ok);
    const auto speed = std::find(kComPortSpeedTable.begin(), kComPortSpeedTable.end(), rate);
    if (!ok || speed == kComPortSpeedTable.end()) {
        line.error = say::notASpeed(parser.value(baud), speedList());
        return line;
    }
    options.speed = TComPortBaudRate(speed - kComPortSpeedTable.begin());

    // Zero is accepted here and means repeating until interrupted; a negative or non-integer count
    // is refused.
    options.repeat = parser.value(repeat).toInt(&ok);
    if (!ok || options.repeat < 0) {
        line.error = say::badRepeat(parser.value(repeat));
        return line;
    }
    // --every may be 0 (its default, the next round at once); --timeout must be above 0.
    if (!parseSeconds(parser.value(every), options.everySeconds, true)) {
        line.error = say::badEvery(parser.value(every), CaptureOptions::kLongestSeconds);
        return line;
    }
    if (!parseSeconds(parser.value(timeout), options.timeoutSeconds, false)) {
        line.error = say::badTimeout(parser.value(timeout), CaptureOptions::kLongestSeconds);
        return line;
    }

    options.stopOnFail = parser.isSet(stopOnFail);
    // --stop-on-fail has no meaning without a limits file, so it is refused alone rather than
    // ignored.
    if (options.stopOnFail && !parser.isSet(limits)) {
        line.error = say::stopOnFailWithoutLimits();
        return line;
    }
    // Before the port: a wrong limit is the file's fault, said with its line.
    if (parser.isSet(limits)) {
        QString wrong;
        // Read in counts; a null result means the file was refused, with the reason left in
        // `wrong`.
        options.limits = Limits::read(fileName(limits), SampleUnit::Counts, wrong);
        if (!options.limits) {
            line.error = wrong;
            return line;
        }
    }

    // Positional commands go first, as Latin-1 bytes; those from the --commands file are appended
    // after them.
    for (const QString& command : parser.positionalArguments())
        options.commands << command.toLatin1();
    if (parser.isSet(commands)) {
        const QString name = fileName(commands);
        const bool standardInput = name == QLatin1String("-");
        // For standard input the QFile gets no name and is opened on `stdin` below.
        QFile file(standardInput ? QString() : name);
        const QString shownName = standardInput ? QStringLiteral("standard input") : name;
        // Its place is held by another descriptor, which is not to be read.
        if (standardInput && !standardInputOpen) {
            line.error = say::unreadableCommands(shownName, systemReason(EBADF));
            return line;
        }
        // Qt has words of its own for a folder; the system's are the ones
        // this program gives for every other file.
        if (!standardInput && QFileInfo(name).isDir()) {
            line.error = say::unreadableCommands(shownName, systemReason(EISDIR));
            return line;
        }
        // The error is checked after readAll as well, so a read that fails after a successful open
        // is still reported, with Qt's text.
        const bool opened = standardInput ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
        const QByteArray bytes = opened ? file.readAll() : QByteArray();
        if (!opened || file.error() != QFileDevice::NoError) {
            line.error = say::unreadableCommands(shownName, file.errorString());
            return line;
        }
        // The list keeps the window's rules, which send such a mark as typed;
        // an editor may have put it there unseen.
        if (bytes.startsWith("\xEF\xBB\xBF"))
            line.warnings << say::commandsStartWithMark(shownName);
        options.commands << parseCommandList(bytes);
        // Done while `file` is still open, so for "-c -" the handle is standard input's
        // descriptor. An output that is the same file, by any name, is refused, because the log
        // would be written over the commands being read.
        if (sameFile(file.handle(), options.output)) {
            line.error = say::logOverCommands(shownName);
            return line;
        }
    }
    // Reached even when neither positional arguments nor the file gave a command; an empty file
    // counts as none, and the filled options are returned with the error.
    if (options.commands.isEmpty())
        line.error = say::noCommand();
    return line;
}
