// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

// Why the last open found no open port.
struct PortOpenFailure {
    enum class Reason {
        None,
        NoDevice,    // the port index leads to no device
        NotFound,    // the device it leads to does not exist
        Permission,  // the user may not open the device
        InUse,       // another program holds it
        NotSerial,   // it is no serial device (a file, say)
        Locked,      // a lock file that cannot be taken for stale stands
        Other,
    };
    // What is wrong with the lock file, for Locked.
    enum class LockTrouble { None, Unreadable, NoProcess, Unremovable };
    Reason reason = Reason::None;
    QString device;
    // The system's own words, for Other and Locked.
    QString detail;
    // For InUse, the holder its lock file names, when it names one; for a
    // lock that cannot be removed, the ended process it names.
    qint64 holderPid = 0;
    QString holderName;
    // For Locked.
    QString lockFile;
    LockTrouble lockTrouble = LockTrouble::None;
};
