#include "Unit1.h"

#include "CommDrv.h"

TForm1::TForm1(QWidget* parent)
    : QWidget(parent)
    , CommPortDriver1(new TCommPortDriver(this))
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Velmorit - sends commands and captures output"));
    resize(465, 392);
}
