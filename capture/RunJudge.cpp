// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "RunJudge.h"

#include "judge/Figures.h"

RunJudge::RunJudge(Limits limits, OnVerdict onVerdict)
    : m_limits(std::move(limits))
    , m_onVerdict(std::move(onVerdict))
{
}

void RunJudge::waveform(LoggedWaveform&& waveform)
{
    // The block is measured in raw counts and judged under its own number and channel; the tally
    // counts it before the callback sees the verdict.
    const BlockVerdict verdict =
        judgeBlock(m_limits, waveform.number, waveform.channel, measureWaveform(waveform, SampleUnit::Counts));
    m_tally.count(verdict);
    m_onVerdict(verdict);
}
