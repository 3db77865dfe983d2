// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/WaveformLog.h"
#include "judge/Limits.h"
#include "judge/Verdicts.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

// --limits in a capture: reads the log as it is written, through the
// reader of saved logs, and judges each waveform block with the code
// velmorit-plot judges it with, so that the run's verdicts are those of
// velmorit-plot --limits on its log.
class RunJudge : private WaveformLogSink {
public:
    using OnVerdict = std::function<void(const BlockVerdict& verdict)>;

    RunJudge(Limits limits, OnVerdict onVerdict);

    void logWritten(QByteArrayView bytes) { m_parser.feed(bytes); }

    int failed() const { return m_tally.failed; }
    // "12 blocks: 11 passed, 1 failed".
    QString summary() const { return m_tally.summary(); }

private:
    void waveform(LoggedWaveform&& waveform) override;
    void warning(LogWarning&&) override {}

    Limits m_limits;
    OnVerdict m_onVerdict;
    WaveformLogParser m_parser{*this};
    VerdictTally m_tally;
};
