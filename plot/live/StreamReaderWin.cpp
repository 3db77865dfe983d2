// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Windows' event loop watches sockets alone: a pipe or a console is read by
// a thread that waits in ReadFile. It reads through a handle of its own, so
// that the owner may close the descriptor while a read still waits, and it
// is left waiting when the reader goes: the program's end takes it.
#include "StreamReader.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <io.h>

namespace {

constexpr DWORD kChunk = 1 << 16;

// What the thread and the reader share; the thread keeps it past the reader.
struct Shared {
    std::mutex lock;
    std::condition_variable taken;
    bool chunkOut = false;  // a chunk handed over, not yet taken
    bool gone = false;      // the reader is gone: hand nothing more over
};

} // namespace

struct StreamReader::Waiting {
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

StreamReader::StreamReader(int descriptor, QObject* parent)
    : QObject(parent)
    , m_descriptor(descriptor)
{
}

StreamReader::~StreamReader()
{
    if (!m_waiting)
        return;
    const std::lock_guard lock(m_waiting->shared->lock);
    m_waiting->shared->gone = true;
    m_waiting->shared->taken.notify_all();
}

void StreamReader::start()
{
    m_waiting = std::make_unique<Waiting>();
    HANDLE own = nullptr;
    const intptr_t handle = ::_get_osfhandle(m_descriptor);
    if (handle == -1
        || !::DuplicateHandle(::GetCurrentProcess(), HANDLE(handle), ::GetCurrentProcess(), &own, 0, FALSE,
                              DUPLICATE_SAME_ACCESS)) {
        const QString reason = qt_error_string(handle == -1 ? ERROR_INVALID_HANDLE : int(::GetLastError()));
        QMetaObject::invokeMethod(this, [this, reason] { emit ended(reason); }, Qt::QueuedConnection);
        return;
    }
    std::thread([own, shared = m_waiting->shared, self = this] {
        for (;;) {
            QByteArray chunk(kChunk, Qt::Uninitialized);
            DWORD got = 0;
            const bool read = ::ReadFile(own, chunk.data(), kChunk, &got, nullptr);
            const DWORD error = read ? ERROR_SUCCESS : ::GetLastError();
            // While the reader is not gone it is alive: its destructor marks it
            // gone under this lock, and Qt drops a call to a reader since gone.
            std::unique_lock lock(shared->lock);
            if (shared->gone)
                break;
            // The writer's end closed, or the end of a file: the stream's end.
            const bool atEnd = (read && got == 0) || error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF;
            if (!read && !atEnd) {
                const QString reason = qt_error_string(int(error));
                QMetaObject::invokeMethod(self, [self, reason] { emit self->ended(reason); }, Qt::QueuedConnection);
                break;
            }
            if (atEnd) {
                QMetaObject::invokeMethod(self, [self] { emit self->ended(QString()); }, Qt::QueuedConnection);
                break;
            }
            chunk.resize(qsizetype(got));
            shared->chunkOut = true;
            QMetaObject::invokeMethod(
                self,
                [self, shared, chunk] {
                    emit self->arrived(chunk);
                    const std::lock_guard taken(shared->lock);
                    shared->chunkOut = false;
                    shared->taken.notify_all();
                },
                Qt::QueuedConnection);
            shared->taken.wait(lock, [&] { return !shared->chunkOut || shared->gone; });
            if (shared->gone)
                break;
        }
        ::CloseHandle(own);
    }).detach();
}
