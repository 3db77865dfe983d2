// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include "poll/views/ICommandList.h"

#include <QComboBox>

// The editable command list. Besides the list itself it tells when its list
// is about to open, when its edit field is double-clicked, and when the
// focus leaves it for another control of the same window.
class CommandCombo : public QComboBox, public ICommandList {
    Q_OBJECT

public:
    static constexpr int kMaxVisibleItems = 8;
    static constexpr int kMaxTypedLength = 255;

    explicit CommandCombo(QWidget* parent = nullptr);

    void clearItems() override;
    void appendItem(QByteArrayView item) override;
    int itemCount() const override;
    QByteArray itemAt(int index) const override;
    int selectedIndex() const override;
    void selectIndex(int index) override;
    QByteArray fieldText() const override;
    void setFieldText(QByteArrayView text) override;

    void showPopup() override;

signals:
    void dropDown();
    void editDoubleClicked();
    void exited();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Current {
        int index = -1;
        QString text;
    };

    Current m_beforeEditingFinished;
};
