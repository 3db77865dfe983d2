// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
// Starts either the program's window or a minimal Qt window and exits as
// soon as it is on the screen, for timing start-up from the outside.

#include "ui/AppIdentity.h"
#include "ui/Unit1.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool minimal = argc > 1 && std::strcmp(argv[1], "minimal") == 0;
    std::unique_ptr<QWidget> window;
    if (minimal) {
        window = std::make_unique<QWidget>();
        window->resize(465, 392);
    } else {
        applyApplicationIdentity();
        window = std::make_unique<TForm1>();
    }
    window->show();
    // Quits on the first pass of the loop after the window was shown and
    // painted.
    QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
