// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
//
// Preloaded into a program under test (LD_PRELOAD) to catch it in the
// middle of writing a file, in the folder VELMORIT_STOP_FOLDER names:
// - it refuses O_TMPFILE there, as vfat, exFAT or an older NFS do, so that
//   a temporary file is made under a name of its own, as it is on those;
// - at the first write to the VELMORIT_STOP_AT-th file written there (1
//   unless given), the program stops itself (SIGSTOP), for the test to
//   look at the folder and send it a signal before it goes on (SIGCONT).
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* folder()
{
    static const char* const named = std::getenv("VELMORIT_STOP_FOLDER");
    return named && *named ? named : nullptr;
}

bool inFolder(const char* path)
{
    const char* const dir = folder();
    if (!dir || !path)
        return false;
    const std::size_t length = std::strlen(dir);
    return std::strncmp(path, dir, length) == 0 && (path[length] == '/' || path[length] == '\0');
}

// Relative names are the working folder's.
bool opensInFolder(const char* path)
{
    if (path && path[0] != '/') {
        char here[4096];
        return ::getcwd(here, sizeof here) && inFolder(here);
    }
    return inFolder(path);
}

bool refused(const char* path, int flags)
{
#ifdef O_TMPFILE
    if ((flags & O_TMPFILE) == O_TMPFILE && opensInFolder(path)) {
        errno = EOPNOTSUPP;
        return true;
    }
#endif
    return false;
}

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Whether this write is the one to stop at: the first to the chosen file.
bool stopsHere(int fd)
{
    static ino_t last = 0;
    static int files = 0;
    static bool stopped = false;
    static const int at = std::getenv("VELMORIT_STOP_AT") ? std::atoi(std::getenv("VELMORIT_STOP_AT")) : 1;
    if (stopped || !folder())
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, path, sizeof path - 1);
    if (length <= 0)
        return false;
    path[length] = '\0';
    if (!inFolder(path) || info.st_ino == last)
        return false;
    last = info.st_ino;
    stopped = ++files == at;
    return stopped;
}

} // namespace

extern "C" {

int open(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (refused(path, flags))
        return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    if (refused(path, flags))
        return -1;
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    return real(path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size)
{
    if (stopsHere(fd))
        ::raise(SIGSTOP);
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

} // extern "C"
