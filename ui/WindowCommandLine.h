// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <optional>

// The window's own command line: --help and --version are answered on
// standard output before any window, or any display, is asked for. Gives
// the exit status when the program is to end at once; nothing when the
// window is to start. Everything else on the line is left to Qt (its
// -platform, -display, ...), which reads it when the window starts.
// Call before the application object exists.
std::optional<int> answerWindowCommandLine(int argc, char* argv[]);
