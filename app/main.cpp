#include "app/AppMain.h"
#include "extract/WebEngineSetup.h"

#include <QApplication>
#include <QSettings>

int main(int argc, char* argv[])
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVISTA_VERSION));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    return Main(app);
}
