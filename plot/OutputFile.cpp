// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "OutputFile.h"

#include "StopSignals.h"
#include "cli/StandardOutput.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Windows' C library names the flag that keeps a descriptor from the
// programs this one starts its own way.
#if !defined(O_CLOEXEC) && defined(O_NOINHERIT)
#define O_CLOEXEC O_NOINHERIT
#endif

OutputFormat formatOfName(const QString& path)
{
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        return OutputFormat::Csv;
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive))
        return OutputFormat::Svg;
    if (path.endsWith(QLatin1String(".sr"), Qt::CaseInsensitive))
        return OutputFormat::Sr;
    return OutputFormat::Png;
}

QString formatEnding(OutputFormat format)
{
    switch (format) {
    case OutputFormat::Csv:
        return QStringLiteral(".csv");
    case OutputFormat::Svg:
        return QStringLiteral(".svg");
    case OutputFormat::Sr:
        return QStringLiteral(".sr");
    case OutputFormat::Png:
        break;
    }
    return QStringLiteral(".png");
}

bool isSameFile(const QString& a, const QString& b)
{
    struct stat first {};
    struct stat second {};
    if (::stat(QFile::encodeName(a).constData(), &first) == 0 && ::stat(QFile::encodeName(b).constData(), &second) == 0)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

OutputFile::OutputFile(const QString& path)
    : m_path(path)
{
}

OutputFile::~OutputFile()
{
    if (m_ownFd && m_fd >= 0)
        ::close(m_fd);
    // The temporary file goes with its QSaveFile first, then the handler's
    // note of it.
    m_replaced.reset();
    releaseUnfinishedOutput(m_unfinished);
}

bool OutputFile::fail(int error)
{
    if (m_reason.isEmpty())
        m_reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

bool OutputFile::open(OpenMode mode)
{
    if (m_path == QLatin1String("-")) {
        m_fd = STDOUT_FILENO;
        cli::binaryMode(m_fd);
        return QIODevice::open(mode);
    }
    const QByteArray name = QFile::encodeName(m_path);
    struct stat target {};
    // stat() follows links: a link to a device is written through too.
    if (::stat(name.constData(), &target) == 0 && !S_ISREG(target.st_mode)) {
        do
            m_fd = ::open(name.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0)
            return fail(errno);
        cli::binaryMode(m_fd);
        m_ownFd = true;
        return QIODevice::open(mode);
    }
    m_replaced = std::make_unique<QSaveFile>(m_path);
    // The temporary file is named for the signal handler before a signal
    // can end the program with it there.
    const StopSignalsHeld held;
    if (!m_replaced->open(QIODevice::WriteOnly)) {
        m_reason = m_replaced->errorString();
        return false;
    }
    m_fd = m_replaced->handle();
    cli::binaryMode(m_fd);
    m_unfinished = holdUnfinishedOutput(m_fd);
    return QIODevice::open(mode);
}

qint64 OutputFile::writeData(const char* data, qint64 size)
{
    if (!m_reason.isEmpty())
        return -1;
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, data + done, std::size_t(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            fail(errno);
            if (m_replaced)
                m_replaced->cancelWriting();
            return -1;
        }
        done += n;
    }
    return done;
}

bool OutputFile::commit()
{
    if (!m_reason.isEmpty())
        return false;
    if (m_replaced) {
        // The bytes went past QSaveFile's buffer, so the rename is all its
        // commit has left to do; its close is checked there. A signal waits
        // for it: the handler then finds the file either still beside its
        // target or in place, and named as written.
        const StopSignalsHeld held;
        const bool committed = m_replaced->commit();
        releaseUnfinishedOutput(m_unfinished);
        m_unfinished = 0;
        if (!committed) {
            m_reason = m_replaced->errorString();
            return false;
        }
        outputWritten(m_path);
        QIODevice::close();
        return true;
    }
    if (m_ownFd) {
        const int fd = m_fd;
        m_fd = -1;
        m_ownFd = false;
        if (::close(fd) != 0 && errno != EINTR)
            return fail(errno);
        outputWritten(m_path);
    }
    QIODevice::close();
    return true;
}

QString OutputFile::message() const
{
    const QString name = m_path == QLatin1String("-") ? QStringLiteral("standard output") : m_path;
    return QStringLiteral("cannot write %1: %2").arg(name, m_reason.isEmpty() ? QStringLiteral("the write failed") : m_reason);
}
