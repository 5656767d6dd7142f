/*
 * Sorts the arguments into flags, one database path and one error text, in a single pass from
 * argv[1] on. Nothing is printed or opened: the caller gets the struct and decides. The scan goes
 * on after a mistake, so in "a.sqlite b.sqlite --help" both the error and help are set.
 */
#include "app/CommandLine.h"

#include <QStringList>

namespace {

// The options QGuiApplication and QApplication take from the command line,
// with one dash or two; the first group takes a value (also as NAME=VALUE).
const QStringList QtValueOptions = {QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
                                    QStringLiteral("platformtheme"), QStringLiteral("plugin"),
                                    QStringLiteral("style"),         QStringLiteral("stylesheet"),
                                    QStringLiteral("session"),       QStringLiteral("qwindowgeometry"),
                                    QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
                                    QStringLiteral("display"),       QStringLiteral("geometry"),
                                    QStringLiteral("title"),         QStringLiteral("name"),
                                    QStringLiteral("icon"),          QStringLiteral("fontengine"),
                                    QStringLiteral("qmljsdebugger")};
// These stand alone. A name moved from here to the list above would swallow the argument after it
// as its value.
const QStringList QtFlagOptions = {
    QStringLiteral("reverse"),     QStringLiteral("nograb"),      QStringLiteral("dograb"), QStringLiteral("sync"),
    QStringLiteral("widgetcount"), QStringLiteral("testability"), QStringLiteral("visual")};

} // namespace

WindowCommandLine parseWindowCommandLine(int argc, const char* const* argv)
{
    WindowCommandLine line;
    const QString hint = QStringLiteral(" (справка: karvista --help)");
    // Cleared by the first "--"; after it "-old.sqlite" is taken as a file name.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (options && a == QLatin1String("--")) {
            options = false;
            continue;
        }
        // A lone "-" is too short to be an option and goes on as a database name.
        if (options && a.size() > 1 && a.startsWith(QLatin1Char('-'))) {
            if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
                line.help = true;
                continue;
            }
            if (a == QLatin1String("--version")) {
                line.version = true;
                continue;
            }
            if (a == QLatin1String("--verbose")) {
                line.verbose = true;
                continue;
            }
            // Cuts the dashes and all from the first "=" on: "--style=fusion" and "-style" both
            // give "style".
            const QString name = a.mid(a.startsWith(QLatin1String("--")) ? 2 : 1).section(QLatin1Char('='), 0, 0);
            if (QtFlagOptions.contains(name))
                continue;
            if (QtValueOptions.contains(name)) {
                if (!a.contains(QLatin1Char('='))) {
                    if (i + 1 >= argc) {
                        if (line.error.isEmpty())
                            line.error = QStringLiteral("karvista: не указано значение параметра «") + a +
                                         QStringLiteral("»") + hint;
                        break;
                    }
                    // The value is an argument of its own and is skipped, so that in "-platform
                    // offscreen a.sqlite" the word offscreen is not taken for the database.
                    ++i;
                }
                continue;
            }
            if (line.error.isEmpty())
                line.error = QStringLiteral("karvista: неизвестный параметр «") + a + QStringLiteral("»") + hint;
            continue;
        }
        // An empty argument leaves database empty, so a file named after it is still accepted.
        if (!line.database.isEmpty()) {
            if (line.error.isEmpty())
                line.error = QStringLiteral("karvista: открыть можно только одну базу данных, лишний аргумент «") + a +
                             QStringLiteral("»") + hint;
            continue;
        }
        line.database = a;
    }
    return line;
}
