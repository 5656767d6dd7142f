#include "KarvistaVersion.h"
#include "app/AppMain.h"
#include "app/Translations.h"
#include "extract/WebEngineSetup.h"

#include <QApplication>
#include <QSettings>

#include <cstdio>
#include <cstring>

namespace {

const char* const Help = "Использование: karvista [параметры]\n"
                         "Karvista: частные объявления о продаже подержанных автомобилей с веб-страниц,\n"
                         "их анализ и просмотр в таблице. Открывает окно программы с последней открытой\n"
                         "базой данных (при первом запуске — с демонстрационной).\n"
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
    // Answered before any window system is touched: these work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(Help, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::fputs("karvista " KARVISTA_VERSION "\n", stdout);
            return 0;
        }
    }
    // The web pages' own texts (error pages, form hints) in the window's language too.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--lang"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags + (flags.isEmpty() ? "" : " ") + "--lang=ru");
    prepareWebEngine(verboseRequested(argc, argv));
    QApplication app(argc, argv);
    // Qt has taken its own options (-platform, -style, ...); anything else left is a mistake.
    const QStringList rest = QCoreApplication::arguments().mid(1);
    for (const QString& a : rest) {
        if (a != QLatin1String("--verbose")) {
            std::fprintf(stderr, "karvista: неизвестный параметр «%s» (справка: karvista --help)\n",
                         a.toLocal8Bit().constData());
            return 2;
        }
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KARVISTA_VERSION));
    // The desktop shows the installed launcher's icon and name for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral(KARVISTA_APP_ID));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    installRussianTranslations(app);
    return runProgram(app);
}
