// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright the Velmorit authors
#include "AppIdentity.h"
#include "DisplayCheck.h"
#include "PlatformChoice.h"
#include "StandardError.h"
#include "Unit1.h"
#include "WindowCommandLine.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    // A value means --help or --version was answered; it is the exit status.
    if (const auto status = answerWindowCommandLine(argc, argv))
        return *status;
    // Before QApplication below, which reads these variables when it starts.
    prepareStartupEnvironment();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // A non-empty text is why no window can open: it is said on standard error, and the exit
    // status is 1.
    if (const QString problem = windowDisplayProblem(arguments, QProcessEnvironment::systemEnvironment());
        !problem.isEmpty()) {
        sayOnStandardError(problem);
        return 1;
    }
    QApplication app(argc, argv);
    applyApplicationIdentity();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
