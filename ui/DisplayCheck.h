// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Why the window cannot start on the display it was given, in words for
// standard error; empty when it can, or when only Qt can tell (another
// platform named, Wayland to try, a list of platforms to fall back on).
// Qt's X plug-in ends the program with an abort and a core dump when it
// cannot connect, so the X display is tried here first. `arguments` are the
// program's own (Qt's -platform and -display count), `environment` the one
// Qt will start with.
QString windowDisplayProblem(const QStringList& arguments, const QProcessEnvironment& environment);
