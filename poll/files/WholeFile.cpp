// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "WholeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>

#ifdef Q_OS_UNIX
#include <cerrno>

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX
// A FIFO or a device (or a link to one) is written through, as cp does:
// renaming over it would put a regular file in its place and leave its
// reader waiting. Empty when the name is a regular file or is not there.
std::optional<QString> writeThrough(const QString& fileName, QByteArrayView bytes)
{
    const QByteArray name = QFile::encodeName(fileName);
    struct stat target {};
    // stat() follows links, so a link to a FIFO counts as the FIFO.
    if (::stat(name.constData(), &target) != 0 || S_ISREG(target.st_mode) || S_ISDIR(target.st_mode))
        return std::nullopt;
    const QString cannotCreate = QStringLiteral("Cannot create file ") + fileName;
    // Without O_NONBLOCK a FIFO nobody reads would hold the window in open();
    // with it, that FIFO fails at once (ENXIO) and is said so.
    int fd = -1;
    do
        fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return cannotCreate;
    // Once a reader is there, the bytes go out at its pace, but a reader
    // that stops taking them for kStallMs fails the save rather than hold
    // the window for good. A reader that goes away makes the write fail with
    // EPIPE; its SIGPIPE would end the window, so it is held for the write
    // and taken back after.
    constexpr int kStallMs = 2000;
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool pipeWasPending = sigismember(&pending, SIGPIPE) == 1;
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, std::size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd room{fd, POLLOUT, 0};
            int ready = 0;
            do
                ready = ::poll(&room, 1, kStallMs);
            while (ready < 0 && errno == EINTR);
            if (ready <= 0)
                break;
            continue;
        }
        if (n <= 0)
            break;
        done += n;
    }
    const bool closed = ::close(fd) == 0;
    if (!pipeWasPending) {
        const timespec now {};
        while (sigtimedwait(&pipeSignal, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return done == bytes.size() && closed ? QString() : QStringLiteral("Stream write error");
}
#endif

} // namespace

QString writeWholeFile(const QString& fileName, QByteArrayView bytes)
{
#ifdef Q_OS_UNIX
    if (const std::optional<QString> error = writeThrough(fileName, bytes))
        return *error;
#endif
    const QString cannotCreate = QStringLiteral("Cannot create file ") + fileName;
    QSaveFile file(fileName);
    file.setDirectWriteFallback(true);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::WriteOnly))
        return cannotCreate;
    if (file.write(bytes.data(), bytes.size()) != bytes.size())
        return QStringLiteral("Stream write error");
    if (!file.commit())
        return file.error() == QFileDevice::RenameError ? cannotCreate : QStringLiteral("Stream write error");
    return {};
}
