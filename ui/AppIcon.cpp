// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AppIcon.h"

#include <QPixmap>

#include <cmath>

namespace {

enum Colour : uchar {
    Black, Maroon, Green, Olive, Navy, Purple, Teal, Silver,
    Grey, Red, Lime, Yellow, Blue, Fuchsia, Aqua, White
};

constexpr int kSide = 32;

// The dish: its centre, half its width across the face, its depth.
constexpr double kDishX = 11.0;
constexpr double kDishY = 20.0;
constexpr double kDishHalfWidth = 9.5;
constexpr double kDishDepth = 4.5;
constexpr double kFeedLength = 9.0;

} // namespace

QList<QRgb> standardPalette16()
{
    return {qRgb(0x00, 0x00, 0x00), qRgb(0x80, 0x00, 0x00), qRgb(0x00, 0x80, 0x00), qRgb(0x80, 0x80, 0x00),
            qRgb(0x00, 0x00, 0x80), qRgb(0x80, 0x00, 0x80), qRgb(0x00, 0x80, 0x80), qRgb(0xC0, 0xC0, 0xC0),
            qRgb(0x80, 0x80, 0x80), qRgb(0xFF, 0x00, 0x00), qRgb(0x00, 0xFF, 0x00), qRgb(0xFF, 0xFF, 0x00),
            qRgb(0x00, 0x00, 0xFF), qRgb(0xFF, 0x00, 0xFF), qRgb(0x00, 0xFF, 0xFF), qRgb(0xFF, 0xFF, 0xFF)};
}

QImage appIconImage()
{
    QImage image(kSide, kSide, QImage::Format_Indexed8);
    image.setColorTable(standardPalette16());

    const double root = std::sqrt(0.5);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const double px = x + 0.5 - kDishX;
            const double py = y + 0.5 - kDishY;
            // Along the dish's face, and out of it towards the upper right.
            const double along = (px + py) * root;
            const double out = (px - py) * root;
            const double bowl = (along / kDishHalfWidth) * (along / kDishHalfWidth)
                + (out / kDishDepth) * (out / kDishDepth);

            Colour colour = x + y < kSide - 1 ? Blue : Navy;
            // The stand: a post under the dish and a foot on the ground.
            if ((x == 9 || x == 10) && y >= 22 && y <= 27)
                colour = Grey;
            if (y >= 27 && y <= 28 && x >= 4 && x <= 15)
                colour = y == 27 ? Silver : Grey;
            if (out <= 0.0 && bowl <= 1.0)
                colour = bowl > 0.6 ? Grey : Silver;
            if (std::abs(out) < 0.75 && std::abs(along) <= kDishHalfWidth)
                colour = White;
            // The feed arm from the dish's centre, and the receiver at its end.
            if (std::abs(along) < 0.75 && out > 0.0 && out <= kFeedLength)
                colour = Silver;
            if (std::abs(along) < 1.5 && out > kFeedLength - 0.5 && out <= kFeedLength + 1.5)
                colour = White;
            if (x == 0 || y == 0 || x == kSide - 1 || y == kSide - 1)
                colour = Red;
            image.setPixel(x, y, colour);
        }
    }
    return image;
}

QIcon appIcon()
{
    return QIcon(QPixmap::fromImage(appIconImage()));
}
