// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "cli/StopSignals.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// SIGINT, SIGTERM and SIGHUP in velmorit-plot: each ends the program with
// status 128 + its number (130, 143, 129), at any moment. A SIGHUP that
// was ignored when the program started (nohup) stays ignored.
//
// Until the live view's event loop takes them over, a signal ends the
// program at once, from its handler: whatever the program is doing (a read
// that never ends, an open that waits for a writer, the drawing of a
// page), nothing of an output that is not finished stays behind. A
// regular file being replaced is written beside it (see OutputFile): the
// handler removes that temporary file, so the old file stays as it was.
// What was written before the signal stays, and a line names it
// ("stopped by SIGINT (written before it: out-1.png, out-2.png)").

// Installs the handlers. Called first thing in main().
void installStopSignals();

// From now on a signal is handed to `stop`, with its number, on the thread
// of the returned object's event loop; with the object gone it ends the
// program at once again. Needs a QCoreApplication.
std::unique_ptr<QObject> stopSignalsOnEventLoop(std::function<void(int signalNumber)> stop);

// 128 + the number, the status a stop by that signal ends with.
int stopStatus(int signalNumber);

// What OutputFile tells the handler. A file written beside its target
// while it is written (the descriptor `fd`; nothing is kept when the
// system gives it no name, as Linux's O_TMPFILE); the returned token
// releases it once it is renamed into place or removed (0: nothing kept).
int holdUnfinishedOutput(int fd);
void releaseUnfinishedOutput(int token);
// An output in place: named when a signal stops the run after it.
void outputWritten(const QString& name);
// Removes the files written beside their targets that are not finished:
// for outputs left running when the program ends (an export the live view
// does not wait for).
void removeUnfinishedOutputs();

// Keeps SIGINT, SIGTERM and SIGHUP from this thread while it lives: for
// the moments in which the handler would find the files it removes half
// made or half renamed.
using StopSignalsHeld = cli::StopSignalsHeld;
