// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StandardOutput.h"
#include "StopSignals.h"

#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

// The header's numbers make the exit statuses, so they must equal the POSIX signals for 128 +
// number to match either way.
static_assert(cli::kHangUp == SIGHUP && cli::kInterrupt == SIGINT && cli::kTerminate == SIGTERM);

namespace cli {

namespace {

// The three stops, in the order each loop below walks; also the set StopSignalsHeld blocks.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Made once and kept: a handler may still be writing to it.
int g_wake[2] = {-1, -1};
// True only while a StopNotifier lives; the handler reads it to choose between relaying a stop and
// ending the program at once.
std::atomic<bool> g_relaying{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler reads it");

bool isOpen(int fd)
{
    // Only EBADF counts as closed; any other failure of fcntl leaves the descriptor taken as open.
    return !(::fcntl(fd, F_GETFD) == -1 && errno == EBADF);
}

// Hands the stops to the event loop while it lives.
class StopNotifier : public QSocketNotifier {
public:
    StopNotifier(int fd, std::function<void(int)> stop)
        : QSocketNotifier(fd, QSocketNotifier::Read)
    {
        connect(this, &QSocketNotifier::activated, this, [stop = std::move(stop)] {
            unsigned char number = 0;
            // The socket is non-blocking, so this drains every queued byte and stops when none is
            // left: stops that came close together each reach `stop`, in order.
            while (::read(g_wake[0], &number, 1) == 1)
                stop(number);
        });
        g_relaying = true;
    }
    ~StopNotifier() override { g_relaying = false; }
};

} // namespace

const char* stopSignalName(int number)
{
    // Any number other than SIGINT or SIGTERM is named SIGHUP.
    return number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
}

void installStopSignals(const StopSignalSetup& setup)
{
    struct sigaction action {};
    action.sa_handler = setup.handler;
    sigemptyset(&action.sa_mask);
    if (setup.holdOthers) {
        for (const int number : kStopSignals)
            sigaddset(&action.sa_mask, number);
    }
    // Without SA_RESTART a read or write the signal breaks into fails with EINTR.
    action.sa_flags = setup.restartCalls ? SA_RESTART : 0;
    for (const int number : kStopSignals) {
        struct sigaction inherited {};
        ::sigaction(number, nullptr, &inherited);
        // nohup, or a parent that wants the program to outlive its terminal.
        if (number == SIGHUP && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

std::unique_ptr<QObject> relayStopSignalsTo(std::function<void(int number)> stop, QString* error)
{
    // The pair is made on the first call and then reused; a failure resets both ends to -1 so that
    // a later call tries again.
    if (g_wake[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wake) != 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        g_wake[0] = g_wake[1] = -1;
        return nullptr;
    }
    return std::make_unique<StopNotifier>(g_wake[0], std::move(stop));
}

bool relayStopSignal(int number)
{
    if (!g_relaying.load())
        return false;
    const unsigned char byte = static_cast<unsigned char>(number);
    // With the socket non-blocking, a full buffer drops the byte rather than stalling the handler;
    // true still tells it a relay took the stop.
    [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &byte, 1);
    return true;
}

// m_previous is raw bytes holding a sigset_t, so one must fit in it at its alignment.
static_assert(sizeof(sigset_t) <= sizeof(StopSignalsHeld) && alignof(sigset_t) <= 8);

StopSignalsHeld::StopSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int number : kStopSignals)
        sigaddset(&held, number);
    // Blocks the stops on this thread only; the mask from before is kept for the destructor to put
    // back.
    pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(m_previous));
}

StopSignalsHeld::~StopSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(m_previous), nullptr);
}

void takeWriteSignalsAsErrors(bool fileSizeLimitToo)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (fileSizeLimitToo)
        std::signal(SIGXFSZ, SIG_IGN);
}

void binaryMode(int) {}

bool holdWithNull(int fd)
{
    const int null = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null < 0)
        return false;
    // With the descriptor closed, open may itself land on it: stdin closed, open returns 0, and
    // nothing needs duplicating.
    if (null == fd)
        return true;
    const bool held = ::dup2(null, fd) == fd;
    ::close(null);
    return held;
}

bool standardOutputOpen()
{
    return isOpen(STDOUT_FILENO);
}

bool standardInputOpen()
{
    return isOpen(STDIN_FILENO);
}

} // namespace cli
