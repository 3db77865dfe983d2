// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AppIdentity.h"
#include "PlatformChoice.h"
#include "Unit1.h"
#include "WindowCommandLine.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    if (const auto status = answerWindowCommandLine(argc, argv))
        return *status;
    prepareStartupEnvironment();
    QApplication app(argc, argv);
    applyApplicationIdentity();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
