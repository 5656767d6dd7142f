/*
 * Tries two Russian catalogues in Qt's own translations folder; a missing one is skipped, not an
 * error.
 */
#include "app/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

int installRussianTranslations(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    int found = 0;
    for (const char* name : {"qtbase_ru", "qtwebengine_ru"}) {
        // The application owns an installed translator, which must outlive its use.
        auto* translator = new QTranslator(&app);
        if (translator->load(QLatin1String(name), folder)) {
            QCoreApplication::installTranslator(translator);
            ++found;
        } else {
            delete translator;
        }
    }
    return found;
}
