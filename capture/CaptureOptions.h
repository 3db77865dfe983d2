// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "comm/PortSettings.h"
#include "judge/Limits.h"
#include "poll/session/PollEngine.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// What one run of velmorit-capture is asked to do.
struct CaptureOptions {
    // The longest --every and --timeout, in seconds (some 115 days): the
    // run's timers count milliseconds in 64 bits, with room to add them.
    static constexpr double kLongestSeconds = 1e7;

    // A port number (1-based) or a device path; empty: the number the
    // window stored.
    QString port;
    TComPortBaudRate speed = PollEngine::kDefaultSpeed;
    QList<QByteArray> commands;
    // Empty: standard output.
    QString output;
    // 0: until interrupted.
    int repeat = 1;
    double everySeconds = 0;
    double timeoutSeconds = 3;
    bool quiet = false;
    // --limits, read: each waveform is judged as it is logged.
    std::optional<Limits> limits;
    bool stopOnFail = false;
};

// The command line: the options, or why they cannot be taken.
struct CaptureCommandLine {
    CaptureOptions options;
    // A usage error, one line; empty when the line was understood.
    QString error;
    // Lines to show on standard error, the run going on.
    QStringList warnings;
    bool helpRequested = false;
    bool versionRequested = false;
    bool listPortsRequested = false;
    QString helpText;
};

// `arguments` as the program got them, its own name first, each byte of
// them one Latin-1 character: commands go out byte for byte, as typed, and
// file names come back to the system's own bytes. The commands file, if
// any, is read here; `-` names standard input, which the program found
// closed at its start when `standardInputOpen` is false.
CaptureCommandLine parseCaptureCommandLine(const QStringList& arguments, bool standardInputOpen = true);
