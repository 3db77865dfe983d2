// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformBlock.h"

#include <QByteArrayView>

#include <cstdint>

// What a command's reply looks like: which commands are answered, which
// are answered by a waveform block (laid out as format/WaveformBlock.h
// says), and when a reply has all of itself.

// The two commands whose replies are binary waveform blocks.
bool isWaveformCommand(QByteArrayView command);
// The command whose reply holds the settings, ";" between them.
bool isSettingsCommand(QByteArrayView command);
// The commands an instrument must answer: queries (ending in "?") and the
// two waveform commands.
bool isQuery(QByteArrayView command);

// The whole size of `reply` to `command`, closing line feed included, once
// its start tells it: a waveform block whose count has come. 0 otherwise.
std::int64_t expectedReplySize(QByteArrayView command, QByteArrayView reply);

// Whether `reply` to `command` has all of itself: a block all its counted
// bytes, any other reply its closing line feed as its last byte.
bool looksWhole(QByteArrayView command, QByteArrayView reply);
