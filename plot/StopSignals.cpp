// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StopSignals.h"

#include <QSocketNotifier>
#include <QStringList>

#include <atomic>
#include <climits>
#include <cstring>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler reads these and nothing else: it may run at any moment, on
// any thread, so what it reads is made whole before it is published.
struct Unfinished {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};
// More than the outputs a run has open at once (one, or one an export).
Unfinished g_unfinished[8];

// The list of what was written, in two copies: a new list is made in the
// one the handler does not read, then published.
std::string g_writtenText[2];
std::atomic<int> g_writtenShown{-1};
QStringList g_written;

std::mutex g_lock;  // for those who publish; the handler takes no lock

std::atomic<bool> g_toEventLoop{false};
int g_wake[2] = {-1, -1};

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads these");

void say(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void onStopSignal(int signalNumber)
{
    if (g_toEventLoop.load()) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(g_wake[1], &number, 1);
        return;
    }
    for (Unfinished& file : g_unfinished) {
        if (file.used.load())
            ::unlink(file.path);
    }
    const int shown = g_writtenShown.load();
    if (shown >= 0) {
        say("velmorit-plot: stopped by ");
        say(signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        say(" (written before it: ");
        say(g_writtenText[shown].c_str());
        say(")\n");
    }
    ::_exit(stopStatus(signalNumber));
}

// Where the descriptor's file is, by the name the system keeps for it.
bool pathOf(int fd, char (&path)[PATH_MAX])
{
#if defined(F_GETPATH)
    return ::fcntl(fd, F_GETPATH, path) == 0;
#else
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    return true;
#endif
}

// Hands the signals to the event loop while it lives.
class StopNotifier : public QSocketNotifier {
public:
    StopNotifier(int fd)
        : QSocketNotifier(fd, QSocketNotifier::Read)
    {
        g_toEventLoop = true;
    }
    ~StopNotifier() override { g_toEventLoop = false; }
};

} // namespace

int stopStatus(int signalNumber)
{
    return 128 + signalNumber;
}

void installStopSignals()
{
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignals)
        sigaddset(&action.sa_mask, number);
    action.sa_flags = SA_RESTART;
    for (const int number : kStopSignals) {
        struct sigaction inherited {};
        ::sigaction(number, nullptr, &inherited);
        // nohup, or a parent that wants the program to outlive its terminal.
        if (number == SIGHUP && inherited.sa_handler == SIG_IGN)
            continue;
        ::sigaction(number, &action, nullptr);
    }
}

std::unique_ptr<QSocketNotifier> stopSignalsOnEventLoop(std::function<void(int signalNumber)> stop)
{
    // Made once and kept: a handler may still be writing to it.
    if (g_wake[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_wake) != 0) {
        g_wake[0] = g_wake[1] = -1;
        // No descriptor left: a signal still ends the program, at once.
        return nullptr;
    }
    auto notifier = std::make_unique<StopNotifier>(g_wake[0]);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [stop = std::move(stop)] {
        unsigned char number = 0;
        while (::read(g_wake[0], &number, 1) == 1)
            stop(number);
    });
    return notifier;
}

int holdUnfinishedOutput(int fd)
{
    struct stat info {};
    // A file with no name (O_TMPFILE) goes with the process.
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0)
        return 0;
    const std::lock_guard lock(g_lock);
    for (std::size_t i = 0; i < std::size(g_unfinished); ++i) {
        Unfinished& file = g_unfinished[i];
        if (file.used.load())
            continue;
        if (!pathOf(fd, file.path))
            return 0;
        file.used = true;
        return int(i) + 1;
    }
    return 0;
}

void releaseUnfinishedOutput(int token)
{
    if (token <= 0)
        return;
    const std::lock_guard lock(g_lock);
    g_unfinished[token - 1].used = false;
}

void outputWritten(const QString& name)
{
    const std::lock_guard lock(g_lock);
    g_written << name;
    const int next = g_writtenShown.load() == 0 ? 1 : 0;
    g_writtenText[std::size_t(next)] = g_written.join(QStringLiteral(", ")).toLocal8Bit().toStdString();
    g_writtenShown = next;
}

void removeUnfinishedOutputs()
{
    const std::lock_guard lock(g_lock);
    for (Unfinished& file : g_unfinished) {
        if (file.used.load())
            ::unlink(file.path);
        file.used = false;
    }
}

StopSignalsHeld::StopSignalsHeld()
{
    sigset_t held;
    sigemptyset(&held);
    for (const int number : kStopSignals)
        sigaddset(&held, number);
    pthread_sigmask(SIG_BLOCK, &held, &m_previous);
}

StopSignalsHeld::~StopSignalsHeld()
{
    pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
}
