// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StreamReader.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace {

constexpr qint64 kChunk = 1 << 16;
// What is there, up to a slice: a fast writer then costs one frame a
// slice, not one a chunk, and still cannot keep the window from drawing.
constexpr qint64 kSliceNs = 8'000'000;
constexpr qint64 kSliceBytes = 2 << 20;

} // namespace

struct StreamReader::Waiting {
    explicit Waiting(int descriptor)
        : notifier(descriptor, QSocketNotifier::Read)
    {
    }
    QSocketNotifier notifier;
};

StreamReader::StreamReader(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
{
}

StreamReader::~StreamReader() = default;

void StreamReader::start()
{
    m_waiting = std::make_unique<Waiting>(m_descriptor);
    connect(&m_waiting->notifier, &QSocketNotifier::activated, this, [this] {
        QElapsedTimer slice;
        slice.start();
        for (qint64 taken = 0; taken < kSliceBytes && slice.nsecsElapsed() < kSliceNs;) {
            QByteArray chunk(kChunk, Qt::Uninitialized);
            const ssize_t got = ::read(m_descriptor, chunk.data(), std::size_t(chunk.size()));
            if (got > 0) {
                chunk.resize(qsizetype(got));
                taken += got;
                emit arrived(chunk);
                continue;
            }
            const int error = errno;
            if (got < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
                return;
            m_waiting->notifier.setEnabled(false);
            emit ended(got == 0 ? QString() : QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
    });
}
