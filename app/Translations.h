#pragma once

class QCoreApplication;

// Installs Qt's and QtWebEngine's Russian translations (Debian's
// qt6-translations-l10n), so that Qt's dialogs, standard buttons and the web
// page's context menu ("Назад", "Вперед", ...) speak the window's language.
// Returns how many of the two catalogues were found.
int installRussianTranslations(QCoreApplication& app);
