// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FileAccess.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Both capabilities let root pass file permission checks, and both lie below bit 32, so only
// data[0] carries them.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Version 3 uses two data structs to cover 64 capability bits, and pid 0 in the header means the
// calling thread.
bool capabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool setCapabilities(__user_cap_data_struct (&data)[2])
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

EnforceFilePermissions::EnforceFilePermissions()
{
    __user_cap_data_struct data[2] = {};
    // Nothing is dropped, and the destructor restores nothing, unless at least one override is
    // effective.
    if (!capabilities(data) || !(data[0].effective & kOverrides))
        return;
    data[0].effective &= ~kOverrides;
    m_dropped = setCapabilities(data);
}

EnforceFilePermissions::~EnforceFilePermissions()
{
    __user_cap_data_struct data[2] = {};
    if (!m_dropped || !capabilities(data))
        return;
    // Only overrides still in the permitted set can become effective again.
    data[0].effective |= kOverrides & data[0].permitted;
    setCapabilities(data);
}
