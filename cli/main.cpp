#include "cli/CliCommand.h"
#include "extract/WebEngineSetup.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <memory>

int main(int argc, char* argv[])
{
    // The import and the watch read pages in a headless browser, which needs a GUI
    // application (offscreen when there is no display); the rest do not.
    bool web = argc > 1 && (qstrcmp(argv[1], "import") == 0 || qstrcmp(argv[1], "watch") == 0);
    for (int i = 2; i < argc; ++i)
        if (qstrcmp(argv[i], "--help") == 0 || qstrcmp(argv[i], "-h") == 0 || qstrcmp(argv[i], "--version") == 0)
            web = false; // the help and the version need no browser and no display
    std::unique_ptr<QCoreApplication> app;
    if (web) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
            qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        prepareWebEngine(verboseRequested(argc, argv));
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    CliStreams streams{in, out, err};
    return runCli(QCoreApplication::arguments(), streams);
}
