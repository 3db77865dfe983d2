// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QByteArray>

#include <vector>

namespace replay {

// A reply as the instrument sent it, rebuilt from its place in a log.
struct RecordedReply {
    // The command it answered, as logged; "*lrn?" for the settings, which
    // the log gives without their command.
    QByteArray command;
    QByteArray bytes;
    int line = 0;  // 1-based line of the banner it starts at
};

struct RecordedLog {
    std::vector<RecordedReply> replies;  // in the log's order
    // Blocks that cannot be sent as they came, with the reason, in line
    // order: damaged ones (the plot reader's warnings) and those whose
    // bytes the log does not keep.
    std::vector<LogWarning> warnings;
};

// Every reply a saved log (the window's scope.csv or velmorit-capture's
// log) recorded. A reply logged twice, its first part after a stall and
// then whole, is one reply.
RecordedLog readRecordedLog(const QByteArray& log);

} // namespace replay
