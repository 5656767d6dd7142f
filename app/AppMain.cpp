#include "app/AppMain.h"

#include "analysis/KvError.h"
#include "app/Extractors.h"
#include "app/WindowUserIo.h"
#include "app/MainWindow.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/UserSettings.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"
#include "extract/PageFunctions.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

int runProgram(QApplication& app, const QString& database)
{
    MainWindow window;
    Extractors extractors(window);
    WindowUserIo io(&window, window.statusPanel(), window.databasePanel(), window.adBrowser());
    setUserIo(&io);
    const int code = startUp(window, database) ? app.exec() : 1;
    setUserIo(nullptr);
    return code;
}

QString startDatabasePath(const QString& programFolder)
{
    UserSettings& settings = UserSettings::instance();
    const QString remembered = settings.get(UserSettings::Key::CurrentDb);
    if (!remembered.isEmpty() && !QFileInfo(remembered).isFile()) {
        // Opening nothing would leave the user without a way back: the demo
        // copy is opened instead (made again from the shipped file when gone).
        userIo().notify(QStringLiteral("Не найден файл БД ") + QDir::toNativeSeparators(remembered) +
                        QStringLiteral(". Открывается демонстрационная БД."));
        settings.set(UserSettings::Key::CurrentDb, QString());
    }
    return defaultDatabasePath(programFolder);
}

bool startUp(MainWindow& window, const QString& database)
{
    try {
        window.load();
        if (!database.isEmpty()) {
            // Checked as every open is; when it fails the last database opens as usual.
            QString given = database;
            try {
                Db().connectToDb(given);
            } catch (const std::exception& e) {
                showError(QStringLiteral("Main"), e);
            }
        }
        if (!Db().isOpen()) {
            QString path = startDatabasePath(window.programFolder());
            try {
                Db().connectToDb(path);
            } catch (const std::exception& e) {
                // Ending here would lock the user out for good: the same file is tried at every start.
                showError(QStringLiteral("Main"), e);
            }
        }
        window.show();
        // Opening ran before the window was visible and left its message on the line.
        if (userIo().statusText().startsWith(QStringLiteral("Открываем")))
            showStatus(QStringLiteral("Готово"));
        return true;
    } catch (const std::exception& e) {
        showError(QStringLiteral("Main"), e);
        endProgram();
        return false;
    }
}

void endProgram()
{
    // Shutting down goes on whatever the closing says.
    ignoringErrors([] { Db().closeConnection(); });
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        QWidget* w = *it;
        if (w->isVisible() && !qobject_cast<MainWindow*>(w))
            w->close();
    }
    const QString page = tempPagePath();
    if (QFileInfo::exists(page))
        QFile::remove(page);
}

QString shippedFile(const QString& name)
{
    const QDir folder(QCoreApplication::applicationDirPath());
    QString beside = folder.filePath(name);
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = folder.filePath(QStringLiteral("../share/karvista/") + name);
    if (QFileInfo::exists(installed))
        return QDir::cleanPath(installed);
    return beside;
}

QString tempPagePath()
{
    return tempHtmlPath();
}
