// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "FormScale.h"

#include <cmath>

namespace {

// a * b / c, rounded to the nearest whole number.
int mulDiv(int a, int b, int c)
{
    return int(std::lround(double(a) * b / c));
}

} // namespace

FormScale::FormScale(double logicalDpi)
    : m_textHeight(int(std::lround(kDesignTextHeight * logicalDpi / kDesignDpi)))
{
    if (m_textHeight <= 0)
        m_textHeight = kDesignTextHeight;
}

int FormScale::operator()(int designPixels) const
{
    return mulDiv(designPixels, m_textHeight, kDesignTextHeight);
}
