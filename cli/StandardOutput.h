// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

namespace cli {

// Whether standard output (standard input) was given to the program at
// all. Asked first thing in main(), before anything opens a file that would
// take a closed one's place.
bool standardOutputOpen();
bool standardInputOpen();

// Gives the closed standard stream `fd` (0, 1 or 2) the null device, so
// that the next file opened does not take its place; false when it cannot.
bool holdWithNull(int fd);

// A reader that went away shows as a failed write with its reason rather
// than a signal that ends the program (SIGPIPE), and so, when asked, does a
// file size limit (SIGXFSZ); Windows has neither.
void takeWriteSignalsAsErrors(bool fileSizeLimitToo);

// Bytes pass through descriptor `fd` unchanged. Windows' C library turns
// LF into CR LF on the way out, and back on the way in, unless told not
// to; POSIX systems never do, and this does nothing there.
void binaryMode(int fd);

// What every program says when it has an answer and standard output was
// closed at start.
QString standardOutputClosed();

} // namespace cli
