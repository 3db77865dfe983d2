// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "StandardOutput.h"

namespace cli {

QString standardOutputClosed()
{
    return QStringLiteral("cannot write standard output: it is closed");
}

} // namespace cli
