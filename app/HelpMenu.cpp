#include "app/HelpMenu.h"

#include "analysis/KvError.h"
#include "app/AboutDialog.h"
#include "interaction/ErrorReporter.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>

bool pageLauncherAvailable()
{
    // Qt hands pages to xdg-open and reports success once it has started, even
    // when xdg-open then finds nothing to show the page with. So ask first what
    // xdg-open would use: the desktop's handler for HTML, $BROWSER, or the
    // system's default browser.
    if (QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty())
        return false;
    if (!qEnvironmentVariableIsEmpty("BROWSER"))
        return true;
    for (const char* browser : {"x-www-browser", "www-browser"}) // the Debian alternatives every browser provides
        if (!QStandardPaths::findExecutable(QString::fromLatin1(browser)).isEmpty())
            return true;
    const QString mime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (mime.isEmpty())
        return false;
    QProcess query;
    query.start(mime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

HelpMenu::HelpMenu(QMenuBar* bar, QWidget* window, std::function<QString()> helpPage,
                   std::function<void(const QUrl&)> showInProgram)
    : QObject(window), m_window(window), m_helpPage(std::move(helpPage)), m_showInProgram(std::move(showInProgram))
{
    m_openUrl = [](const QUrl& url) { return pageLauncherAvailable() && QDesktopServices::openUrl(url); };
    QMenu* help = bar->addMenu(tr("&?"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    QAction* topics = help->addAction(tr("Справка"));
    topics->setObjectName(QStringLiteral("mnuHelpTopics"));
    topics->setShortcut(QKeySequence(Qt::Key_F1));
    connect(topics, &QAction::triggered, this, &HelpMenu::showHelp);
    help->addSeparator();
    QAction* about = help->addAction(tr("&О программе"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    about->setShortcut(QKeySequence());
    connect(about, &QAction::triggered, this, &HelpMenu::showAbout);
}

void HelpMenu::showHelp()
{
    // The help reports nothing: at worst the page does not show.
    ignoringErrors([this] {
        const QUrl page = QUrl::fromLocalFile(m_helpPage());
        if (m_openUrl(page))
            return;
        // No launcher on this desktop (xdg-open missing or failing): the program's own browser shows it.
        m_showInProgram(page);
    });
}

void HelpMenu::showAbout()
{
    try {
        AboutDialog about(m_window);
        about.exec();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}
