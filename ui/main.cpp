#include "AppIcon.h"
#include "PlatformChoice.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    prepareStartupEnvironment();
    QApplication app(argc, argv);
    // The name, not the display name: Qt would append a display name to
    // every window caption.
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setWindowIcon(appIcon());
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
