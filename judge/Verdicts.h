// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "Limits.h"
#include "Measurements.h"

#include <QString>

#include <optional>
#include <vector>

// One figure of a block against its limit.
struct FigureCheck {
    const Limit* limit = nullptr;
    std::optional<double> value;  // none: the block has no such figure, which fails

    bool passed() const { return value && limit->holds(*value); }
    // "frequency_hz 507.3 > 505", "duty_cycle 0.4 < 0.45", "frequency_hz
    // empty (limit 495 .. 505)"; for a pass "frequency_hz 500 in 495 .. 505".
    QString text() const;
};

// A block's verdict: its channel's limits, each checked. A block whose
// channel has none is not judged.
struct BlockVerdict {
    int block = 0;
    int channel = 0;
    std::vector<FigureCheck> checks;

    bool judged() const { return !checks.empty(); }
    bool passed() const;
    // "block 12 channel 1: FAIL frequency_hz 507.3 > 505", "block 3 channel
    // 1: PASS", "block 4 channel 2: no limits".
    QString line() const;
};

// The exit status of a run in which some block failed its limits, the
// same for velmorit-plot and velmorit-capture.
constexpr int kLimitsFailedStatus = 6;

// Pure: the same for whatever judges a block's figures.
BlockVerdict judgeBlock(const Limits& limits, int block, int channel, const Measurements& figures);

// The verdicts of a run so far, counted the same way by both programs for
// their summary and their exit status.
struct VerdictTally {
    int passed = 0;
    int failed = 0;
    int unjudged = 0;  // blocks of a channel without limits

    void count(const BlockVerdict& verdict);
    // "12 blocks: 11 passed, 1 failed" (", 2 without limits" where some
    // were not judged).
    QString summary() const;
};
