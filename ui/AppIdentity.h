// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

// The name the desktop knows the window by. The desktop entry, the
// metainfo and the icon are installed under it, and the running window
// carries it as its class (WM_CLASS on X11) and its desktop file name (the
// application id on Wayland), so the menu and the task bar group the
// window under its entry. The build gives it once, for the install rules
// and this program alike.
extern const char kApplicationId[];

// Gives the application its name, desktop file name and icon; call once
// the application object exists, before any window is made.
void applyApplicationIdentity();
