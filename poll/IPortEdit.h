#pragma once

#include <QString>

// The port number field. Setting a text other than the current one runs
// the field's change handler before SetText returns.
class IPortEdit {
public:
    virtual ~IPortEdit() = default;
    virtual QString Text() const = 0;
    virtual void SetText(const QString& text) = 0;
};
