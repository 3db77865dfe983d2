#include "AppIdentity.h"
#include "PlatformChoice.h"
#include "Unit1.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    prepareStartupEnvironment();
    QApplication app(argc, argv);
    applyApplicationIdentity();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
