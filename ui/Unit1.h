#pragma once

#include <QWidget>

class TCommPortDriver;

// The program's one window.
class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);

private:
    TCommPortDriver* CommPortDriver1;
};
