// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// Makes file permissions count for this process while it lives, even when
// the tests run as root (which reads and writes any file otherwise).
class EnforceFilePermissions {
public:
    EnforceFilePermissions();
    ~EnforceFilePermissions();
    EnforceFilePermissions(const EnforceFilePermissions&) = delete;
    EnforceFilePermissions& operator=(const EnforceFilePermissions&) = delete;

private:
    bool m_dropped = false;
};
