/*
 * Builds the database menu and turns its commands into calls on the shared Db() object. A path
 * picked from the recent list, given by the server dialog or handed in by the window goes through
 * openDatabase(); the two commands over the derived columns share runOnAllAds(). The recent list
 * follows the CurrentDb setting rather than the menu's own commands, so whatever changes that
 * setting gets listed. A fill lets events through, so commands can be chosen in the middle of one;
 * those that test fillRunning() then do nothing.
 */
#include "app/DatabaseMenu.h"

#include "app/RecentDatabases.h"
#include "app/ServerDialog.h"

#include "browser/widgets/AdBrowser.h"
#include "db/AdDatabase.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"
#include "db/ServerAddress.h"
#include "db/UserSettings.h"
#include "upkeep/AdFill.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

DatabaseMenu::DatabaseMenu(QMenuBar* bar, AdBrowser* grid, QToolButton* stopFill, QObject* parent)
    : QObject(parent), m_grid(grid), m_stopFill(stopFill)
{
    QMenu* db = bar->addMenu(tr("&База данных"));
    db->setObjectName(QStringLiteral("mnuDb"));
    // A null slot leaves the action unconnected; that is the case for the watch list and the exit,
    // which the window connects through watchAction() and exitAction().
    auto add = [this, db](const QString& name, const QString& text, void (DatabaseMenu::*slot)(),
                          const QKeySequence& keys = {}) {
        QAction* action = db->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(QStringLiteral("mnuCreateDb"), tr("Создать новую БД"), &DatabaseMenu::createNewDb,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    add(QStringLiteral("mnuOpenDb"), tr("Открыть существующую БД"), &DatabaseMenu::openExistingDb,
        QKeySequence(Qt::CTRL | Qt::Key_O));
    add(QStringLiteral("mnuConnectServer"), tr("Подключиться к серверу..."), &DatabaseMenu::connectToServer);
    m_recent = db->addMenu(tr("Последние базы данных"));
    m_recent->setObjectName(QStringLiteral("mnuRecentDb"));
    // A file may come or go while the program runs: the list is checked each time it opens.
    connect(m_recent, &QMenu::aboutToShow, this, &DatabaseMenu::updateRecentList);
    // The signal comes for other settings too, hence the test. The list is rebuilt at once, not
    // just when it opens, because updateRecentList() also decides whether the submenu can be
    // opened at all.
    connect(&UserSettings::instance(), &UserSettings::changed, this, [this](UserSettings::Key key) {
        if (key != UserSettings::Key::CurrentDb)
            return;
        RecentDatabases::add(UserSettings::instance().get(UserSettings::Key::CurrentDb));
        updateRecentList();
    });
    // A disabled submenu never opens and so never sends aboutToShow: its first state has to be set
    // here.
    updateRecentList();
    m_clearFields =
        add(QStringLiteral("mnuClearFields"), tr("Очистить вычисляемые поля"), &DatabaseMenu::clearAnalysisFields);
    m_fillFields =
        add(QStringLiteral("mnuFillFields"), tr("Заполнить вычисляемые поля"), &DatabaseMenu::fillAnalysisFields);
    // Made now to keep their place in the menu, and hidden until showAdvancedCommands().
    m_clearFields->setVisible(false);
    m_fillFields->setVisible(false);
    db->addSeparator();
    m_watch = add(QStringLiteral("mnuWatch"), tr("Наблюдение за страницами..."), nullptr);
    db->addSeparator();
    m_exit = add(QStringLiteral("mnuExit"), tr("Выход"), nullptr, QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void DatabaseMenu::showAdvancedCommands()
{
    m_clearFields->setVisible(true);
    m_fillFields->setVisible(true);
}

// A new database takes its structure from the open one, so with nothing open the user is told to
// open one first.
void DatabaseMenu::createNewDb()
{
    try {
        if (Db().isOpen())
            Db().createNewDb();
        else
            userIo().notify(
                QStringLiteral("Новая БД создается на основе структуры текущей БД,") +
                QStringLiteral(" поэтому Вы не можете создать новую БД не имея соединения с какой-либо БД.") +
                QStringLiteral(" Вам надо сначала открыть какую-либо Вашу БД или демо-БД."));
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void DatabaseMenu::openExistingDb()
{
    try {
        QString path;
        Db().connectToDb(path);
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void DatabaseMenu::connectToServer()
{
    // Tested before the dialog, so that nobody types an address in vain; openDatabase() makes the
    // same test for its other callers.
    if (Db().fillRunning())
        return;
    ServerDialog dialog(m_grid ? m_grid->window() : nullptr);
    if (dialog.exec() != QDialog::Accepted || dialog.address().isEmpty())
        return;
    openDatabase(dialog.address());
}

// Throws the old entries away and makes them anew from RecentDatabases::list(), so that each
// reflects whether its file exists now.
void DatabaseMenu::updateRecentList()
{
    m_recent->clear();
    const QStringList paths = RecentDatabases::list();
    for (int i = 0; i < paths.size(); ++i) {
        const QString shown = QDir::toNativeSeparators(paths[i]);
        QString text = shown;
        // In a menu text a single & marks the access key, so "R&D.sqlite" has to be given as
        // "R&&D.sqlite". The mark before the number is added afterwards and stays single: the
        // first entry begins with "&1 ".
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = m_recent->addAction(QStringLiteral("&%1 ").arg(i + 1) + text);
        action->setObjectName(QStringLiteral("mnuRecentDb%1").arg(i + 1));
        action->setData(paths[i]);
        // A server address has no file to look for, so its entry stays enabled; any other path
        // must name an existing regular file.
        const bool server = isServerAddress(paths[i]);
        const bool there = server || QFileInfo(paths[i]).isFile();
        action->setEnabled(there);
        action->setToolTip(server  ? tr("Сервер: ") + serverDisplayName(paths[i])
                           : there ? shown
                                   : tr("Файл не найден: ") + shown);
        // The path is captured by value: paths is a local variable and gone by the time an entry
        // is clicked.
        connect(action, &QAction::triggered, this, [this, path = paths[i]] { openDatabase(path); });
    }
    m_recent->menuAction()->setEnabled(!paths.isEmpty());
}

void DatabaseMenu::openDatabase(const QString& path)
{
    if (Db().fillRunning())
        return;
    try {
        // The parameter is const, so connectToDb() gets a variable of its own to work on.
        QString file = path;
        Db().connectToDb(file);
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void DatabaseMenu::clearAnalysisFields()
{
    runOnAllAds(QStringLiteral("Все вычисляемые поля будут очищены. Продолжить?"),
                [] { AdFill(Db()).clear(QString()); });
}

void DatabaseMenu::fillAnalysisFields()
{
    // The lambda below runs before runOnAllAds() returns, so it may hold this local by reference.
    // It notes the status text before the grid's refresh can replace it.
    QString stopped;
    runOnAllAds(QStringLiteral("Все вычисляемые поля будут обновлены. Продолжить?"), [this, &stopped] {
        m_stopFill->setVisible(true);
        // Catches everything just to hide the Stop button again; the exception goes on to
        // runOnAllAds(), which reports it.
        try {
            if (AdFill(Db()).run(QString()).stopped)
                stopped = userIo().statusText();
        } catch (...) {
            m_stopFill->setVisible(false);
            throw;
        }
        m_stopFill->setVisible(false);
    });
    // How far a stopped fill got stays on the line after the grid's refresh.
    if (!stopped.isEmpty())
        showStatus(stopped);
}

void DatabaseMenu::runOnAllAds(const QString& question, const std::function<void()>& work)
{
    // The events run during a fill and the market pass: a second one is
    // not started inside them.
    if (Db().fillRunning())
        return;
    // Question, work and refresh share one try: when work() throws, the grid is not read again and
    // the error is shown instead.
    try {
        if (!userIo().ask(question, true))
            return;
        work();
        m_grid->refresh();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}
