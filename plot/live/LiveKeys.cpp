// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "LiveKeys.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <array>

namespace {

using A = LiveAction;
constexpr QKeyCombination kNone(Qt::Key_unknown);
constexpr QKeyCombination shift(Qt::Key key) { return QKeyCombination(Qt::ShiftModifier, key); }
constexpr QKeyCombination ctrl(Qt::Key key) { return QKeyCombination(Qt::ControlModifier, key); }

// In the order the help lists them.
const std::array kKeys{
    LiveKey{{Qt::Key_Left, kNone}, A::Left,
            "steps back a block, or, while the time cursors are shown, moves the selected one a pixel column left"},
    LiveKey{{Qt::Key_Right, kNone}, A::Right,
            "steps forward a block, or, while the time cursors are shown, moves the selected one a pixel column "
            "right"},
    LiveKey{{Qt::Key_PageUp, kNone}, A::StepBack, "steps back a block, cursors or not"},
    LiveKey{{Qt::Key_PageDown, kNone}, A::StepForward, "steps forward a block, cursors or not"},
    LiveKey{{Qt::Key_End, kNone}, A::Follow, "follows the newest block again"},
    LiveKey{{Qt::Key_C, kNone}, A::TimeCursors, "shows or hides two time cursors (frequency cursors on the spectrum)"},
    LiveKey{{shift(Qt::Key_C), kNone}, A::LevelCursors, "shows or hides two level cursors (dB cursors on the spectrum)"},
    LiveKey{{Qt::Key_Tab, kNone}, A::OtherCursor, "selects the other cursor of each pair"},
    LiveKey{{shift(Qt::Key_Left), kNone}, A::FarLeft, "moves the selected time cursor ten pixel columns left"},
    LiveKey{{shift(Qt::Key_Right), kNone}, A::FarRight, "moves the selected time cursor ten pixel columns right"},
    LiveKey{{Qt::Key_Up, kNone}, A::Up, "moves the selected level cursor a pixel row up"},
    LiveKey{{Qt::Key_Down, kNone}, A::Down, "moves the selected level cursor a pixel row down"},
    LiveKey{{shift(Qt::Key_Up), kNone}, A::FarUp, "moves the selected level cursor ten pixel rows up"},
    LiveKey{{shift(Qt::Key_Down), kNone}, A::FarDown, "moves the selected level cursor ten pixel rows down"},
    LiveKey{{Qt::Key_V, kNone}, A::Volts, "toggles volts, where the log gives the scale (as for --volts)"},
    LiveKey{{Qt::Key_F, kNone}, A::Spectra,
            "toggles the spectrum (as --spectrum's, Hann window, dB against frequency)"},
    LiveKey{{ctrl(Qt::Key_S), kNone}, A::SavePicture, "saves the screen as a picture"},
    LiveKey{{ctrl(Qt::Key_E), kNone}, A::ExportTable,
            "saves the shown blocks, or their spectra, as a table (in volts with V), and the "
            "cursors' values beside it"},
    LiveKey{{Qt::Key_Question, Qt::Key_F1}, A::Help, "shows or hides the list of keys over the screen"},
    LiveKey{{ctrl(Qt::Key_Q), kNone}, A::Quit, "quits"},
};

QString keyText(QKeyCombination key)
{
    return QKeySequence(key).toString(QKeySequence::PortableText);
}

} // namespace

QString LiveKey::keysText() const
{
    QString text = keyText(keys[0]);
    if (keys[1].key() != Qt::Key_unknown)
        text += QStringLiteral(" or ") + keyText(keys[1]);
    return text;
}

std::span<const LiveKey> liveKeys()
{
    return kKeys;
}

std::optional<LiveAction> liveActionOf(const QKeyEvent& event)
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    const auto key = Qt::Key(event.key());
    for (const LiveKey& row : kKeys) {
        for (const QKeyCombination wanted : row.keys) {
            if (wanted.key() != key || wanted.key() == Qt::Key_unknown)
                continue;
            if (wanted.keyboardModifiers() == modifiers)
                return row.action;
            // A sign such as "?" takes Shift on most layouts: the sign is what counts.
            const bool sign = key < Qt::Key_A || (key > Qt::Key_Z && key < 0x80);
            if (sign && key != Qt::Key_Space && wanted.keyboardModifiers() == Qt::NoModifier
                && modifiers == Qt::ShiftModifier)
                return row.action;
        }
    }
    return std::nullopt;
}

QString liveKeysForHelp()
{
    QStringList parts;
    for (const LiveKey& row : kKeys)
        parts << row.keysText() + QStringLiteral(" ") + QLatin1String(row.what);
    return parts.join(QStringLiteral("; "));
}

QStringList liveKeysForReadme()
{
    QStringList lines;
    for (const LiveKey& row : kKeys)
        lines << QStringLiteral("- %1: %2").arg(row.keysText(), QLatin1String(row.what));
    return lines;
}
