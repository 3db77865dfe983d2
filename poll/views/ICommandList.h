// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The editable list of commands: items (empty ones allowed), the selected
// index (-1 for none) and the text in its edit field, all 8-bit.
class ICommandList {
public:
    virtual ~ICommandList() = default;
    // Empties the list; the field keeps its text.
    virtual void clearItems() = 0;
    // Adds an item at the end; what is selected stays selected.
    virtual void appendItem(QByteArrayView item) = 0;
    virtual int itemCount() const = 0;
    virtual QByteArray itemAt(int index) const = 0;
    virtual int selectedIndex() const = 0;
    // Selects `index`, or nothing when it is not an item's index.
    virtual void selectIndex(int index) = 0;
    virtual QByteArray fieldText() const = 0;
    virtual void setFieldText(QByteArrayView text) = 0;

    // The selected item, empty when none is.
    QByteArray selectedItem() const
    {
        const int index = selectedIndex();
        return index >= 0 && index < itemCount() ? itemAt(index) : QByteArray();
    }
};
