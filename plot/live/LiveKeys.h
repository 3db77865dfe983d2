// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QKeyCombination>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

class QKeyEvent;

// What a key of the live view asks for.
enum class LiveAction {
    StepBack,
    StepForward,
    Follow,
    Volts,
    Spectra,
    TimeCursors,
    LevelCursors,
    OtherCursor,
    Left,
    Right,
    FarLeft,
    FarRight,
    Up,
    Down,
    FarUp,
    FarDown,
    SavePicture,
    ExportTable,
    Help,
    Quit,
};

// One row of the live view's keys: the key handling, the help overlay,
// --help (and so the man page) and the README's list all read the table in
// LiveKeys.cpp, so a new key is a row there.
struct LiveKey {
    QKeyCombination keys[2];  // the second is Qt::Key_unknown where there is one key
    LiveAction action;
    const char* what;  // "steps back a block"

    // "Left", "? or F1", as the help writes the keys.
    QString keysText() const;
};

std::span<const LiveKey> liveKeys();

// The action the key pressed asks for; none for another key.
std::optional<LiveAction> liveActionOf(const QKeyEvent& event);

// "Left: moves ...; End: follows ...", for --help.
QString liveKeysForHelp();
// The rows as the README lists them: "- Left: moves ...".
QStringList liveKeysForReadme();
