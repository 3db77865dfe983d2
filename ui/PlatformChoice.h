// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>

#include <utility>

// What the program sets in its own environment before Qt starts, from the
// environment it was started with; a variable the user set is kept.
//
// - The window is placed at a fixed spot on the screen, and a Wayland
//   client cannot place its windows: in a Wayland session that also offers
//   X11 (XWayland) the X11 platform is used.
// - The window scales itself with the text height (FormScale) and keeps its
//   place in screen pixels. Qt's own scaling would scale the place as well,
//   and its fractional pixels cannot meet an outer size exactly, so it is
//   turned off. Qt 6 has no setting in code for this; the variable is the
//   only switch.
QList<std::pair<QByteArray, QByteArray>> startupEnvironment(const QProcessEnvironment& started);

// Sets startupEnvironment() in this process; call before the application
// object exists.
void prepareStartupEnvironment();
