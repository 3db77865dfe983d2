// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "PortEdit.h"

#include <QSignalBlocker>

PortEdit::PortEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

QString PortEdit::portText() const
{
    return text();
}

void PortEdit::setPortText(const QString& newText)
{
    // The blocker lasts until return and drops every signal the field emits meanwhile, not only
    // textChanged.
    const QSignalBlocker quiet(this);
    setText(newText);
}
