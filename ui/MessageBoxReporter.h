// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/IErrorReporter.h"

#include <QString>

class QWidget;

// Shows a failure in a modal box over the window: the application title as
// caption, a stop icon, OK, and the message with a closing period. Timers
// and the port's polls go on while it is open.
class MessageBoxReporter : public IErrorReporter {
public:
    MessageBoxReporter(QWidget* owner, const QString& caption);
    void reportError(const QString& message) override;

private:
    QWidget* m_owner;
    QString m_caption;
};
