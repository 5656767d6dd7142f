#include "app/AppMain.h"
#include "extract/WebEngineSetup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QSettings>
#include <QTranslator>

int main(int argc, char* argv[])
{
    PrepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVISTA_VERSION));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Qt's own dialogs (file chooser, standard buttons) in Russian when the translations are installed.
    QTranslator qtRussian;
    if (qtRussian.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtRussian);
    return Main(app);
}
