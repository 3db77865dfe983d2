// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QString>

#include <cerrno>
#include <functional>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

// Who judges a case meant for an ordinary user: root passes every
// permission check, so a test run as root hands the work to a child
// process that has become "nobody"; anyone else does it in this process.
namespace asOrdinaryUser {

constexpr uid_t kNobody = 65534;

inline bool isRoot()
{
    return ::geteuid() == 0;
}

// The user the work runs as.
inline uid_t user()
{
    return isRoot() ? kNobody : ::geteuid();
}

// Runs `work` as that user and returns what it returned; on failure, an
// empty result and the reason in `error`.
inline QByteArray run(const std::function<QByteArray()>& work, QString& error)
{
    if (!isRoot())
        return work();
    int out[2];
    if (::pipe(out) != 0) {
        error = QStringLiteral("cannot make a pipe");
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(3);
        const QByteArray result = work();
        qsizetype at = 0;
        while (at < result.size()) {
            const ssize_t put = ::write(out[1], result.constData() + at, size_t(result.size() - at));
            if (put <= 0)
                ::_exit(4);
            at += put;
        }
        // No exit handlers: they belong to the test, not to this child.
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray result;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0)
            result.append(buffer, got);
    }
    ::close(out[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = QStringLiteral("the work as user %1 failed (status %2)").arg(kNobody).arg(status);
        return {};
    }
    return result;
}

} // namespace asOrdinaryUser
