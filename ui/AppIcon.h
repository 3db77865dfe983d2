// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QRgb>

// The standard 16-colour palette, in its usual order.
QList<QRgb> standardPalette16();

// The program's icon: a dish antenna on a stand at the lower left, tilted
// to the upper right, with a feed arm and a white receiver tip, on a
// background split diagonally (bright blue above, navy below) inside a
// bright red frame. 32 x 32, 16 colours, fully opaque.
QImage appIconImage();
QIcon appIcon();
