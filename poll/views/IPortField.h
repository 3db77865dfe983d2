// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QString>

// The port number field. Text set from here does not run the field's
// change handler: whoever sets it runs the handler itself.
class IPortField {
public:
    virtual ~IPortField() = default;
    virtual QString portText() const = 0;
    virtual void setPortText(const QString& text) = 0;
};
