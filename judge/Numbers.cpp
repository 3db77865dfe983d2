// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Numbers.h"

QString shortestNumber(double value)
{
    QByteArray text;
    appendShortestNumber(text, value);
    return QString::fromLatin1(text);
}
