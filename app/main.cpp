#include "extract/WebEngineSetup.h"
#include "app/frmMain.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    frmMain window;
    window.show();
    return app.exec();
}
