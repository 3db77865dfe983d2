// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// QSaveFile opens the file beside its target with no sharing and without
// the right to delete it through the handle: the handler closes the
// handle, then deletes the file by its name.
#include "UnfinishedFile.h"

#include <windows.h>

#include <io.h>

namespace {

wchar_t* widePath(UnfinishedFile& file)
{
    return reinterpret_cast<wchar_t*>(file.path);
}

constexpr DWORD kWideSize = sizeof UnfinishedFile::path / sizeof(wchar_t);

} // namespace

bool noteUnfinished(int fd, UnfinishedFile& file)
{
    file.handle = ::_get_osfhandle(fd);
    if (file.handle == -1)
        return false;
    const DWORD length = ::GetFinalPathNameByHandleW(HANDLE(file.handle), widePath(file), kWideSize, FILE_NAME_NORMALIZED);
    return length > 0 && length < kWideSize;
}

void removeUnfinished(const UnfinishedFile& file)
{
    ::CloseHandle(HANDLE(file.handle));
    ::DeleteFileW(reinterpret_cast<const wchar_t*>(file.path));
}
