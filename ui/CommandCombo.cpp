// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "CommandCombo.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

// The edit field, which knows when the user is typing into it (keys,
// input methods, pastes and drops): the limit on length is on typing
// only. Text the program sets may be longer, and is shown and sent whole;
// a maximum length would cut that too.
class CommandField : public QLineEdit {
public:
    CommandField(int typingLimit, QWidget* parent)
        : QLineEdit(parent)
        , m_typingLimit(typingLimit)
    {
        setValidator(new Limit(*this));
    }

protected:
    void keyPressEvent(QKeyEvent* event) override { typing([&] { QLineEdit::keyPressEvent(event); }); }
    void inputMethodEvent(QInputMethodEvent* event) override { typing([&] { QLineEdit::inputMethodEvent(event); }); }
    void dropEvent(QDropEvent* event) override { typing([&] { QLineEdit::dropEvent(event); }); }
    // The middle button's paste, and the context menu's.
    void mouseReleaseEvent(QMouseEvent* event) override { typing([&] { QLineEdit::mouseReleaseEvent(event); }); }
    void contextMenuEvent(QContextMenuEvent* event) override { typing([&] { QLineEdit::contextMenuEvent(event); }); }

private:
    class Limit : public QValidator {
    public:
        explicit Limit(CommandField& field)
            : QValidator(&field)
            , m_field(field)
        {
        }
        State validate(QString& input, int& pos) const override
        {
            // What was typed or pasted ends at the cursor: as much of it is
            // kept as fits. A text already past the limit may be
            // shortened, not lengthened.
            const qsizetype excess = input.size() - m_field.m_allowed;
            if (!m_field.m_typing || excess <= 0)
                return Acceptable;
            if (pos < excess)
                return Invalid;
            input.remove(pos - excess, excess);
            pos -= int(excess);
            return Acceptable;
        }

    private:
        const CommandField& m_field;
    };

    template <typename Base>
    void typing(Base base)
    {
        m_typing = true;
        m_allowed = std::max<qsizetype>(m_typingLimit, text().size());
        base();
        m_typing = false;
    }

    const int m_typingLimit;
    bool m_typing = false;
    qsizetype m_allowed = 0;
};

} // namespace

CommandCombo::CommandCombo(QWidget* parent)
    : QComboBox(parent)
{
    // An editable combo moves its current index to an item whose text
    // matches the field when editing finishes (focus out, Enter). Typing
    // selects nothing here, so what was current before is put back: noted
    // by a slot connected ahead of the combo's own, restored by one after.
    auto* field = new CommandField(kMaxTypedLength, this);
    connect(field, &QLineEdit::editingFinished, this, [this] { m_beforeEditingFinished = {currentIndex(), currentText()}; });
    setLineEdit(field);
    connect(field, &QLineEdit::editingFinished, this, [this] {
        if (currentIndex() != m_beforeEditingFinished.index) {
            setCurrentIndex(m_beforeEditingFinished.index);
            setEditText(m_beforeEditingFinished.text);
        }
    });
    setInsertPolicy(QComboBox::NoInsert);
    // What is typed is sent as typed: no completion from the items.
    setCompleter(nullptr);
    setMaxVisibleItems(kMaxVisibleItems);
    // Only the edit field's double-clicks count, not the arrow's.
    lineEdit()->installEventFilter(this);
}

void CommandCombo::clearItems()
{
    const QString text = currentText();
    clear();
    setEditText(text);
}

void CommandCombo::appendItem(QByteArrayView item)
{
    // The first item of an empty list would otherwise become the current one.
    const int index = currentIndex();
    const QString text = currentText();
    addItem(QString::fromLatin1(item.data(), item.size()));
    if (currentIndex() != index) {
        setCurrentIndex(index);
        setEditText(text);
    }
}

int CommandCombo::itemCount() const
{
    return count();
}

QByteArray CommandCombo::itemAt(int index) const
{
    return itemText(index).toLatin1();
}

int CommandCombo::selectedIndex() const
{
    return currentIndex();
}

void CommandCombo::selectIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}

QByteArray CommandCombo::fieldText() const
{
    return currentText().toLatin1();
}

void CommandCombo::setFieldText(QByteArrayView text)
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
