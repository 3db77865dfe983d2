// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>

// The log is 8-bit text, but a text widget turns CR and some other bytes
// into something else. These map every byte to a character of its own, so
// that what the widget holds converts back to exactly the bytes that went
// in: CR LF becomes the widget's line break, other control bytes their
// visible control pictures (U+2400...), bytes 0x80-0x9F private-use
// characters, and the rest the Latin-1 character of the same value.

// `lineBreak` is the character that stands for CR LF.
QString logBytesToDisplay(QByteArrayView bytes, QChar lineBreak = QChar::ParagraphSeparator);

// The inverse; characters that no byte maps to (typed by the user) become
// "?", and every kind of line break CR LF.
QByteArray logDisplayToBytes(QStringView text);

// True for the characters that end a line in the widget.
bool isLogLineBreak(QChar c);
