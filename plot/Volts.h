// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"

#include <QString>

#include <vector>

// The GDS-1062's samples are 25 counts to a vertical division, counted from
// the screen's centre line, so a sample in volts is counts / 25 × the
// channel's volts per division (the ":CHANnelN:SCALe" setting the log holds
// before the block). The vertical position (OFFSet) and the other channel
// settings are not applied: the volts are relative to the centre line, as
// the scope's own screen shows them.
inline constexpr double kCountsPerDivision = 25;

// The unit the figures of every output are in.
enum class SampleUnit { Counts, Volts };

// `counts` in volts at `voltsPerDivision`, in exactly this order of
// operations, so that a reader who computes it from the definition gets the
// same double.
inline double countsToVolts(double counts, double voltsPerDivision)
{
    return counts / kCountsPerDivision * voltsPerDivision;
}

// Whether the block's samples can be given in `unit`: counts always, volts
// when the log gave its channel's scale before it.
bool hasUnit(const LoggedWaveform& waveform, SampleUnit unit);

// The block's samples in `unit`, which it must have (see hasUnit): its
// values where it has them (an average), otherwise its samples.
std::vector<double> sampleValues(const LoggedWaveform& waveform, SampleUnit unit);

// "counts" or "V", as column names and axes write it.
QString unitSymbol(SampleUnit unit);

// Why a block has no volts: it names the block and where its scale comes
// from.
QString missingScaleMessage(const LoggedWaveform& waveform);
