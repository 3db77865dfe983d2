#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The editable drop-down list of commands: items (empty ones allowed), the
// selected index (-1 for none) and the text in its edit field, all 8-bit.
class ICommandList {
public:
    virtual ~ICommandList() = default;
    virtual void Clear() = 0;
    virtual void Add(QByteArrayView item) = 0;
    virtual int Count() const = 0;
    virtual QByteArray Item(int index) const = 0;
    virtual int ItemIndex() const = 0;
    // Selects `index`, or nothing when it is not an item's index.
    virtual void SetItemIndex(int index) = 0;
    virtual QByteArray EditText() const = 0;
    virtual void SetEditText(QByteArrayView text) = 0;

    // The selected item, empty when none is.
    QByteArray SelectedItem() const
    {
        const int index = ItemIndex();
        return index >= 0 && index < Count() ? Item(index) : QByteArray();
    }
};
