// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WindowCommandLine.h"

#include "StandardError.h"
#include "cli/StandardOutput.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace {

// Writes the answer whole, or says why not (in velmorit-capture's words
// when there is no standard output at all).
int answer(const QByteArray& text, bool standardOutputOpen)
{
    if (!standardOutputOpen) {
        sayOnStandardError(cli::standardOutputClosed());
        return 1;
    }
    cli::binaryMode(STDOUT_FILENO);
    errno = 0;
    if (std::fwrite(text.constData(), 1, size_t(text.size()), stdout) == size_t(text.size())
        && std::fflush(stdout) == 0)
        return 0;
    const int error = errno ? errno : EIO;
    sayOnStandardError(QStringLiteral("cannot write standard output: ") + QString::fromLocal8Bit(std::strerror(error)));
    return 1;
}

} // namespace

std::optional<int> answerWindowCommandLine(int argc, char* argv[])
{
    // A start from the menu has no arguments: nothing to answer, and no
    // second application object to pay for.
    if (argc < 2)
        return std::nullopt;
    // Before the application below opens its first descriptor, which would
    // take a closed one's number.
    const bool standardOutputOpen = cli::standardOutputOpen();

    // A core application for the parser's program name and its decoding of
    // the arguments; it loads no platform plugin, so it needs no display.
    // Copies, since Qt may take arguments out of what it is given, and the
    // window's application must see them all.
    int coreArgc = argc;
    std::vector<char*> coreArgv(argv, argv + argc + 1);
    QCoreApplication core(coreArgc, coreArgv.data());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Poll a GDS-1062 oscilloscope over a serial port in a window, and log its replies.\n"
        "The window reads and writes its files in the folder it is started from."));
    // Not addHelpOption(): its --help-all would list only the options of a
    // program without a window.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    parser.addOptions({help, version});
    // Qt's own options are not known here; they are Qt's to judge.
    parser.parse(QCoreApplication::arguments());
    if (parser.isSet(help))
        return answer(parser.helpText().toLocal8Bit(), standardOutputOpen);
    if (parser.isSet(version))
        return answer(QByteArrayLiteral("velmorit " VELMORIT_VERSION "\n"), standardOutputOpen);
    return std::nullopt;
}
