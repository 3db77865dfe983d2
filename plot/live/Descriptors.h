// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QtGlobal>

// The live view's calls on a log's descriptor that differ between systems,
// one file each. Each fails as the POSIX call does: -1 with errno set.

// Up to `size` bytes from `offset`, whatever the descriptor's own position,
// so that two threads may read one file.
qint64 readAt(int fd, char* data, qint64 size, qint64 offset);
// Opens `path` (encoded) for reading, bytes unchanged, kept from the
// programs this one starts, without waiting for a FIFO's writer.
int openForReading(const QByteArray& path);
// Reads of `fd` return at once when nothing is there; the flags to give
// back to restoreFlags() when done (-1: nothing to give back).
int readsReturnAtOnce(int fd);
void restoreFlags(int fd, int flags);
// A descriptor of its own for the same file, kept from child programs.
int duplicateDescriptor(int fd);
