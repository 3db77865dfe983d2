#include "PortEdit.h"

PortEdit::PortEdit(QWidget* parent)
    : QLineEdit(parent)
{
}

QString PortEdit::Text() const
{
    return text();
}

void PortEdit::SetText(const QString& newText)
{
    setText(newText);
}
