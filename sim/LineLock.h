// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QLockFile>

#include <memory>
#include <string>
#include <vector>

namespace sim {

// The locks the simulator keeps on the device it answers on, as serial
// programs lock a line: LCK.. and the device's path below /dev ("/" as
// "_"), for its own name and for the device a link leads to. Before it
// takes them it refuses a line that a running program's lock holds, in
// either form in use (uucp's "%10d\n" and QLockFile's "PID\napp\nhost\n"),
// and removes an ended program's. The simulator stands apart from the
// program, so this is its own reading of the same convention.
class DeviceLocks {
public:
    // Takes the locks on `device`; the reason it may not, for the message
    // after "velmorit-sim: DEVICE: ", or empty when they are taken.
    std::string take(const std::string& device);

private:
    std::vector<std::unique_ptr<QLockFile>> m_locks;
};

} // namespace sim
