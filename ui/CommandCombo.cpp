#include "CommandCombo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>

CommandCombo::CommandCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // What is typed is sent as typed: no completion from the items.
    setCompleter(nullptr);
    setMaxVisibleItems(kMaxVisibleItems);
    lineEdit()->setMaxLength(kMaxTypedLength);
    // Only the edit field's double-clicks count, not the arrow's.
    lineEdit()->installEventFilter(this);
}

void CommandCombo::Clear()
{
    clear();
}

void CommandCombo::Add(QByteArrayView item)
{
    addItem(QString::fromLatin1(item.data(), item.size()));
}

int CommandCombo::Count() const
{
    return count();
}

QByteArray CommandCombo::Item(int index) const
{
    return itemText(index).toLatin1();
}

int CommandCombo::ItemIndex() const
{
    return currentIndex();
}

void CommandCombo::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QByteArray CommandCombo::EditText() const
{
    return currentText().toLatin1();
}

void CommandCombo::SetEditText(QByteArrayView text)
{
    setEditText(QString::fromLatin1(text.data(), text.size()));
}

void CommandCombo::showPopup()
{
    emit dropDown();
    QComboBox::showPopup();
}

bool CommandCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonDblClick)
        emit editDoubleClicked();
    return QComboBox::eventFilter(watched, event);
}

void CommandCombo::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    // Leaving counts only for another control of this window: not for the
    // list opening, not for another application taking the focus.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    const QWidget* now = QApplication::focusWidget();
    if (now && now != this && !isAncestorOf(now) && now->window() == window())
        emit exited();
}
