// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

#include <cstddef>

// The words velmorit-plot uses in more than one place, the batch's and the
// live view's alike, and the one way its messages go out. A log's warnings
// are worded by format/'s warningText().

// "velmorit-plot: MESSAGE", a line on standard error.
void note(const QString& message);

// "1 block", "2 blocks".
QString plural(qsizetype count, const char* word);

// "1234 of 4000 samples": how many of a block's samples arrived.
QString samplesArrived(std::size_t samples);

// The log read when none is named: "scope.csv" in the current folder.
QString defaultLogName();

// What standard input is called in messages and titles.
QString standardInputName();

// "cannot read standard input: Bad file descriptor": "-" with descriptor 0 closed.
QString closedStandardInputMessage();
