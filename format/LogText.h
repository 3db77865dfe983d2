// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The log's append rule. A line counts up to its first zero byte. A log
// that is empty or ends with CR LF gets the line and CR LF (no CR LF when
// the line held a zero byte); otherwise its last line has characters, and
// CR LF goes before the line instead. Only the end of the log decides, so
// the cost does not grow with the log.

// The bytes that appending `line` adds; `atLineStart` tells whether the log
// is empty or ends with CR LF.
QByteArray logAppendBytes(bool atLineStart, QByteArrayView line);

// Appends to `out` the bytes that appending `line` adds to a log in the
// state `atLineStart`, and returns the log's state after them.
bool appendLogBytes(QByteArray& out, bool atLineStart, QByteArrayView line);

// Appends to `out` the bytes that appending each line of `joined` in turn
// adds, the lines given joined by CR LF (none empty, none holding a zero
// byte or a CR LF of its own), and returns the log's state after them. Such
// lines keep the state, so the joins stay as given: one copy for them all.
bool appendLogLines(QByteArray& out, bool atLineStart, QByteArrayView joined);

// True when the log text is empty or ends with CR LF.
bool logAtLineStart(QByteArrayView text);

// Appends `line` to the log text `text` by the rule.
void appendLogLine(QByteArray& text, QByteArrayView line);
