// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "format/LogForms.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

#include <functional>

using Clock = std::function<QDateTime()>;

// The separator a locale's date or time format puts between its first two
// fields, when that is one character other than a space; "/" and ":"
// otherwise.
DateTimeSeparators separatorsFromFormats(QStringView dateFormat, QStringView timeFormat);

// Makes the time-stamp lines of the log from the local clock and the
// separators of the system's locale as last read.
class TimeStamper {
public:
    explicit TimeStamper(Clock clock = {});

    QByteArray line() const;
    void setClock(Clock clock);

    // Reads the separators from the system's locale again.
    void readSystemSeparators();
    void setSeparators(DateTimeSeparators separators) { m_separators = separators; }
    DateTimeSeparators separators() const { return m_separators; }

private:
    Clock m_clock;
    DateTimeSeparators m_separators;
};
