// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "UnfinishedFile.h"

#include <climits>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool noteUnfinished(int fd, UnfinishedFile& file)
{
    struct stat info {};
    // A file with no name (O_TMPFILE) goes with the process.
    if (::fstat(fd, &info) != 0 || info.st_nlink == 0)
        return false;
    static_assert(sizeof file.path >= PATH_MAX);
#if defined(F_GETPATH)
    return ::fcntl(fd, F_GETPATH, file.path) == 0;
#else
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), file.path, sizeof file.path - 1);
    if (length <= 0)
        return false;
    file.path[length] = '\0';
    return true;
#endif
}

void removeUnfinished(const UnfinishedFile& file)
{
    ::unlink(file.path);
}
