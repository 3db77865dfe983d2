// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Windows has no SIGHUP and no SIGTERM from outside: a console program is
// stopped by the console's control events, handled on a thread the system
// starts for each. Ctrl+C stands for SIGINT; Ctrl+Break, the one event a
// process manager can send to a group, for SIGTERM; the console closing,
// the user logging off or the system shutting down for SIGHUP.

#include "StandardOutput.h"
#include "StopSignals.h"

#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include <fcntl.h>
#include <io.h>

namespace cli {

namespace {

StopSignalSetup g_setup;
// StopSignalsHeld keeps the stops off by holding this shared, and a stop
// takes it whole: so stops are also handled one at a time, as holdOthers
// asks on POSIX systems.
std::shared_mutex g_held;

struct Relay {
    std::mutex lock;
    QPointer<QObject> receiver;
    std::function<void(int)> stop;
};
Relay g_relay;

int numberOf(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT: return kInterrupt;
    case CTRL_BREAK_EVENT: return kTerminate;
    default: return kHangUp;
    }
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (!g_setup.handler)
        return FALSE;
    const int number = numberOf(event);
    {
        const std::unique_lock held(g_held);
        g_setup.handler(number);
    }
    // The system ends the process as soon as a close, log-off or shutdown
    // event returns: the program is given the moments it has (a few
    // seconds) to end itself as the handler asked.
    if (number == kHangUp)
        ::Sleep(INFINITE);
    return TRUE;
}

} // namespace

const char* stopSignalName(int number)
{
    return number == kInterrupt ? "SIGINT" : number == kTerminate ? "SIGTERM" : "SIGHUP";
}

void installStopSignals(const StopSignalSetup& setup)
{
    // A call is not broken into on Windows: restartCalls has nothing to do.
    g_setup = setup;
    ::SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

namespace {

class RelayGuard : public QObject {
public:
    ~RelayGuard() override
    {
        const std::lock_guard lock(g_relay.lock);
        g_relay.receiver = nullptr;
        g_relay.stop = {};
    }
};

} // namespace

std::unique_ptr<QObject> relayStopSignalsTo(std::function<void(int number)> stop, QString*)
{
    auto guard = std::make_unique<RelayGuard>();
    const std::lock_guard lock(g_relay.lock);
    g_relay.receiver = guard.get();
    g_relay.stop = std::move(stop);
    return guard;
}

bool relayStopSignal(int number)
{
    // The console's thread is an ordinary one: it may post to the loop.
    const std::lock_guard lock(g_relay.lock);
    if (!g_relay.receiver)
        return false;
    QMetaObject::invokeMethod(
        g_relay.receiver.data(),
        [number] {
            std::function<void(int)> stop;
            {
                const std::lock_guard lock(g_relay.lock);
                stop = g_relay.stop;
            }
            if (stop)
                stop(number);
        },
        Qt::QueuedConnection);
    return true;
}

StopSignalsHeld::StopSignalsHeld()
{
    g_held.lock_shared();
}

StopSignalsHeld::~StopSignalsHeld()
{
    g_held.unlock_shared();
}

void takeWriteSignalsAsErrors(bool) {}

void binaryMode(int fd)
{
    ::_setmode(fd, _O_BINARY);
}

bool holdWithNull(int fd)
{
    const int null = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null < 0)
        return false;
    if (null == fd)
        return true;
    const bool held = ::_dup2(null, fd) == 0;
    ::_close(null);
    return held;
}

bool standardOutputOpen()
{
    return ::_get_osfhandle(1) != -1;
}

bool standardInputOpen()
{
    return ::_get_osfhandle(0) != -1;
}

} // namespace cli
