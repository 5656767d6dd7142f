#include "KarvistaVersion.h"
#include "app/AppMain.h"
#include "app/CommandLine.h"
#include "app/Translations.h"
#include "extract/WebEngineSetup.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>

namespace {

const char* const Help = "Использование: karvista [параметры] [ФАЙЛ]\n"
                         "Karvista: частные объявления о продаже подержанных автомобилей с веб-страниц,\n"
                         "их анализ и просмотр в таблице. Открывает окно программы с последней открытой\n"
                         "базой данных (при первом запуске — с демонстрационной) или с базой данных\n"
                         "ФАЙЛ, когда он указан.\n"
                         "\n"
                         "Параметры:\n"
                         "  -h, --help     Показать эту справку и выйти.\n"
                         "  --version      Показать номер версии и выйти.\n"
                         "  --verbose      Показывать в терминале сообщения встроенного браузера\n"
                         "                 (то же делает переменная окружения KARVISTA_VERBOSE=1).\n"
                         "\n"
                         "Коды выхода:\n"
                         "  0  программа закрыта как обычно\n"
                         "  1  ошибка при запуске\n"
                         "  2  неверный вызов\n"
                         "\n"
                         "Работа без окна: karvista-cli --help.\n";

} // namespace

int main(int argc, char* argv[])
{
    // Read before any window system is touched: the help, the version and a
    // wrong call work without a display.
    const WindowCommandLine line = parseWindowCommandLine(argc, argv);
    if (line.help) {
        std::fputs(Help, stdout);
        return 0;
    }
    if (line.version) {
        std::fputs("karvista " KARVISTA_VERSION "\n" KARVISTA_LICENSE_NOTICE, stdout);
        return 0;
    }
    if (!line.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", line.error.toLocal8Bit().constData());
        return 2;
    }
    // The web pages' own texts (error pages, form hints) in the window's language too.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--lang=ru");
    // The window's class names the installed launcher, so that the desktop ties the two together.
    if (qEnvironmentVariableIsEmpty("RESOURCE_NAME"))
        qputenv("RESOURCE_NAME", KARVISTA_APP_ID);
    prepareWebEngine(line.verbose);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVISTA_VERSION));
    // The desktop shows the installed launcher's icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(KARVISTA_APP_ID));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    installRussianTranslations(app);
    return runProgram(app, line.database);
}
