#pragma once

#include <QObject>

#include <functional>

class AdBrowser;
class QAction;
class QMenu;
class QMenuBar;
class QToolButton;
class QString;

// The main window's "База данных" menu: a new or another database, the ones
// opened last, the derived columns of every ad (advanced mode), the watch
// list and the exit.
class DatabaseMenu : public QObject
{
    Q_OBJECT
public:
    // grid: read again after a step over every ad; stopFill: shown beside the
    // progress while a fill runs. Neither is owned.
    DatabaseMenu(QMenuBar* bar, AdBrowser* grid, QToolButton* stopFill, QObject* parent = nullptr);

    // Wired by the window.
    QAction* watchAction() const { return m_watch; }
    QAction* exitAction() const { return m_exit; }
    // The commands over the derived columns show from now on.
    void showAdvancedCommands();
    // "Последние базы данных": one entry per file, a missing one disabled.
    QMenu* recentMenu() const { return m_recent; }
    // Opens path as every open does (checked first; a failure is reported
    // and the open database stays).
    void openDatabase(const QString& path);

private:
    void createNewDb();
    void openExistingDb();
    // Asks for a server's address (the password, when one is wanted, is
    // asked by the open) and opens the collection there.
    void connectToServer();
    void clearAnalysisFields();
    void fillAnalysisFields();
    void updateRecentList();
    // Asks question; on Yes runs work over every ad and refreshes the grid.
    void runOnAllAds(const QString& question, const std::function<void()>& work);

    AdBrowser* m_grid;
    QWidget* m_window = nullptr;
    QToolButton* m_stopFill;
    QMenu* m_recent = nullptr;
    QAction* m_clearFields = nullptr;
    QAction* m_fillFields = nullptr;
    QAction* m_watch = nullptr;
    QAction* m_exit = nullptr;
};
