// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QObject>

#include <functional>
#include <memory>

// How the command-line programs are stopped from outside: SIGINT, SIGTERM
// and SIGHUP on POSIX systems; on Windows the console's Ctrl+C, Ctrl+Break
// and its closing (or the user's logging off), taken as those three. Each
// program ends with 128 + the number, on every system.
namespace cli {

// The numbers the statuses are made of: POSIX's.
inline constexpr int kHangUp = 1;
inline constexpr int kInterrupt = 2;
inline constexpr int kTerminate = 15;

// The signal's own name ("SIGINT").
const char* stopSignalName(int number);

struct StopSignalSetup {
    // Called with the number, in a signal handler (on Windows on a thread of
    // the console's): only what a signal handler may do.
    void (*handler)(int number) = nullptr;
    // A call the signal breaks into is taken up again (SA_RESTART), rather
    // than failing with EINTR.
    bool restartCalls = false;
    // While one stop is handled, the others wait.
    bool holdOthers = false;
};

// Installs `setup.handler` for the three. A SIGHUP that was ignored when
// the program started (nohup) stays ignored. Call it first thing in main().
void installStopSignals(const StopSignalSetup& setup);

// Hands a stop over to the event loop of the thread that called
// relayStopSignalsTo(), while the returned object lives: `stop` is then
// called there with the number. Null when the system could not set that
// up, `error` saying why.
std::unique_ptr<QObject> relayStopSignalsTo(std::function<void(int number)> stop, QString* error = nullptr);
// For the handler: true when a relay took the stop.
bool relayStopSignal(int number);

// Keeps the stops from the handler while it lives, on this thread: for the
// moments in which it would find the files it removes half made.
class StopSignalsHeld {
public:
    StopSignalsHeld();
    ~StopSignalsHeld();
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    // The system's record of what was held before (a sigset_t).
    alignas(8) unsigned char m_previous[128];
};

} // namespace cli
