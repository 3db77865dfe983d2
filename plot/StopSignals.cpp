// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StopSignals.h"

#include "UnfinishedFile.h"

#include <QStringList>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

// The handler reads these and nothing else: it may run at any moment, on
// any thread, so what it reads is made whole before it is published.
struct Unfinished {
    std::atomic<bool> used{false};
    UnfinishedFile file;
};
// More than the outputs a run has open at once (one, or one an export).
Unfinished g_unfinished[8];

// The list of what was written, in two copies: a new list is made in the
// one the handler does not read, then published.
std::string g_writtenText[2];
std::atomic<int> g_writtenShown{-1};
QStringList g_written;

std::mutex g_lock;  // for those who publish; the handler takes no lock

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler reads these");

void say(const char* text)
{
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, std::strlen(text));
}

void onStopSignal(int signalNumber)
{
    if (cli::relayStopSignal(signalNumber))
        return;
    for (Unfinished& unfinished : g_unfinished) {
        if (unfinished.used.load())
            removeUnfinished(unfinished.file);
    }
    const int shown = g_writtenShown.load();
    if (shown >= 0) {
        say("velmorit-plot: stopped by ");
        say(cli::stopSignalName(signalNumber));
        say(" (written before it: ");
        say(g_writtenText[shown].c_str());
        say(")\n");
    }
    ::_exit(stopStatus(signalNumber));
}

} // namespace

int stopStatus(int signalNumber)
{
    return 128 + signalNumber;
}

void installStopSignals()
{
    cli::installStopSignals({.handler = onStopSignal, .restartCalls = true, .holdOthers = true});
}

std::unique_ptr<QObject> stopSignalsOnEventLoop(std::function<void(int signalNumber)> stop)
{
    // With no descriptor left for it, a signal still ends the program, at once.
    return cli::relayStopSignalsTo(std::move(stop));
}

int holdUnfinishedOutput(int fd)
{
    const std::lock_guard lock(g_lock);
    for (std::size_t i = 0; i < std::size(g_unfinished); ++i) {
        Unfinished& unfinished = g_unfinished[i];
        if (unfinished.used.load())
            continue;
        if (!noteUnfinished(fd, unfinished.file))
            return 0;
        unfinished.used = true;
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
    for (Unfinished& unfinished : g_unfinished) {
        if (unfinished.used.load())
            removeUnfinished(unfinished.file);
        unfinished.used = false;
    }
}
