#include "extract/WebEngineSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstring>
#include <unistd.h>

namespace {

QtMessageHandler s_previous = nullptr;

// Qt's and QtWebEngine's own warnings (no graphics backend, the sandbox, the
// runtime folder, ...) are for whoever asked for them; errors still show.
void quietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg)
        return;
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

bool verboseRequested(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--verbose") == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("KARVISTA_VERBOSE");
}

void prepareWebEngine(bool verbose)
{
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (verbose || !qEnvironmentVariableIsEmpty("KARVISTA_VERBOSE"))
        return;
    // Chromium writes its own log straight to stderr; only fatal errors stay.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level"))
        flags += (flags.isEmpty() ? "" : " ") + QByteArray("--log-level=3");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webengine*=false\njs=false\njs.*=false"));
    // Logging rules of the user's own say what shows.
    if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES"))
        s_previous = qInstallMessageHandler(quietMessages);
}
