// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StandardError.h"

#include <cstdio>

void sayOnStandardError(const QString& message)
{
    std::fprintf(stderr, "velmorit: %s\n", qPrintable(message));
}
