#pragma once

#include "IPortEdit.h"

#include <QLineEdit>

// The port number field; every change of its text, typed or set, is
// announced by textChanged before SetText returns.
class PortEdit : public QLineEdit, public IPortEdit {
    Q_OBJECT

public:
    explicit PortEdit(QWidget* parent = nullptr);

    QString Text() const override;
    void SetText(const QString& text) override;
};
