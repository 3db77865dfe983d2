// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "Volts.h"

bool hasUnit(const LoggedWaveform& waveform, SampleUnit unit)
{
    return unit == SampleUnit::Counts || waveform.voltsPerDivision.has_value();
}

std::vector<double> sampleValues(const LoggedWaveform& waveform, SampleUnit unit)
{
    std::vector<double> values = !waveform.values.empty() ? waveform.values
                                                          : std::vector<double>(waveform.samples.begin(), waveform.samples.end());
    if (unit == SampleUnit::Volts) {
        const double scale = waveform.voltsPerDivision.value();
        for (double& value : values)
            value = countsToVolts(value, scale);
    }
    return values;
}

QString unitSymbol(SampleUnit unit)
{
    return unit == SampleUnit::Volts ? QStringLiteral("V") : QStringLiteral("counts");
}

QString missingScaleMessage(const LoggedWaveform& waveform)
{
    return QStringLiteral("block %1 (channel %2) has no volts per division; a \"*lrn?\" reply logged before it "
                          "gives the scale (:CHANnel%2:SCALe)")
        .arg(waveform.number)
        .arg(waveform.channel);
}
