// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "OutputFormats.h"
#include "judge/Verdicts.h"

#include <memory>

// The writers of --stats and of --limits, for the rows of the format table.
enum class ReportForm {
    Text,   // the verdict lines and the summary (--limits alone)
    Csv,    // the statistics in the measurement table's conventions
    JsonLines,
    JUnit,
};

// --stats: the statistics table (see FigureStatistics.h), as CSV or JSON Lines.
std::unique_ptr<BlockWriter> statisticsWriter(const WriterSettings& settings, ReportForm form);
// --limits: the verdicts, as lines, JSON Lines or JUnit XML. Its status
// is kLimitsFailedStatus when a block failed.
std::unique_ptr<BlockWriter> verdictWriter(const WriterSettings& settings, ReportForm form);
