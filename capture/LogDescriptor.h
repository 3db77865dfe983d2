// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>

// How LogOutput opens and waits on the log's descriptor: the part of it
// that differs between systems, one file each.

// Opens `path` (encoded) for writing, created when missing, never cut
// short, bytes unchanged, and kept from the programs this one starts. It
// does not wait for a FIFO's reader: with none, -1 and ENXIO. Else as
// open(2): the descriptor, or -1 with errno set.
int openLogDescriptor(const QByteArray& path);
// Writes to `fd` wait for the reader again, after an open that did not.
void writesWait(int fd);
// Waits until `fd` takes bytes again, after a write that gave EAGAIN.
void waitUntilWritable(int fd);
// Whether `path` names a FIFO.
bool isFifo(const QByteArray& path);
