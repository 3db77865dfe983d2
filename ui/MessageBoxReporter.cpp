// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "MessageBoxReporter.h"

#include <QMessageBox>

MessageBoxReporter::MessageBoxReporter(QWidget* owner, const QString& caption)
    : m_owner(owner)
    , m_caption(caption)
{
}

void MessageBoxReporter::reportError(const QString& message)
{
    // Callers pass the message without its closing period; it is added here.
    QMessageBox box(QMessageBox::Critical, m_caption,
                    message + QLatin1Char('.'), QMessageBox::Ok, m_owner);
    // A fixed name, so the open box can be found among the owner's children.
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}
