// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <cstdint>

// How the stop handler removes a file written beside its target, one file
// per system: on POSIX systems by the name the system keeps for the
// descriptor; on Windows, where an open file cannot be deleted, by closing
// the handle first.
struct UnfinishedFile {
    std::intptr_t handle = -1;
    // The file's name, as each system gives it (UTF-16 on Windows).
    alignas(8) char path[4096] = {};
};

// Keeps in `file` what removeUnfinished() needs of the file open as `fd`;
// false when there is nothing to keep (a file with no name) or the system
// does not say.
bool noteUnfinished(int fd, UnfinishedFile& file);
// Removes the file; only what a signal handler may do. On Windows the
// descriptor is closed with it: for a program about to end.
void removeUnfinished(const UnfinishedFile& file);
