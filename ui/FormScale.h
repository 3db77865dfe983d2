// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The window was laid out at 96 pixels per inch, where its text is 13
// pixels high. At another resolution the text height follows the
// resolution, and when it is no longer 13 every position, size and font
// follows the text height.
class FormScale {
public:
    static constexpr int kDesignTextHeight = 13;
    static constexpr int kDesignDpi = 96;

    explicit FormScale(double logicalDpi = kDesignDpi);

    int operator()(int designPixels) const;
    int textHeight() const { return m_textHeight; }

private:
    int m_textHeight;
};
