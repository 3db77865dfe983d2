// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/IPortField.h"

#include <QLineEdit>

// The port number field. Its textChanged serves what the user types; text
// the program sets goes in without it, and the program runs the change
// handler itself.
class PortEdit : public QLineEdit, public IPortField {
    Q_OBJECT

public:
    explicit PortEdit(QWidget* parent = nullptr);

    QString portText() const override;
    void setPortText(const QString& text) override;
};
