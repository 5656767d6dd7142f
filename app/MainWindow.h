#pragma once

#include "db/AdStore.h"
#include "db/AdDatabase.h"

#include "extract/ExtractorHost.h"

#include <QMainWindow>

#include <array>
#include <functional>

class BrowserTab;
class DatabaseMenu;
class Extractor;
class HelpMenu;
class AdBrowser;
class StatusPanel;
class Notifier;
class WatchScheduler;
class QAction;
class QComboBox;
class QLabel;
class QTabWidget;
class QToolButton;
class QWebEngineView;

// The program's one main window: four tabs (the two newspaper sites, any
// page, the ad browser), the status line and the database panel, the menus.
// Each browser tab hands its page events and Start button to its tab's
// extractor; the window keeps its placement between runs, and on closing
// compacts the database when needed and ends the program.
class MainWindow : public QMainWindow, public ExtractorHost
{
    Q_OBJECT
public:
    // Tab indexes of tabWidget.
    enum Tab { TabIzruk = 0, TabChance = 1, TabUrl = 2, TabAnalysis = 3 };

    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The loading steps: blank the browsers, fill the any-page list from
    // UrlList.txt in the program's folder, restore the placement, select the
    // first tab. Errors are reported with "frmMain.Form_Load" and skip the rest.
    void load();
    // Lays the window out again (the database panel changed its width).
    void relayout();

    // The extractor of a tab ("Izruk", "Chance", "URL"; not owned; null for none).
    void setExtractor(const QString& tab, Extractor* extractor);

    // ExtractorHost
    void setStartButtonStyle(const QString& tab, int buttonStyle, bool enabled) override;
    bool isStartMode(const QString& tab) const override;
    void setStartButtonEnabled(const QString& tab, bool enabled) override;
    void setTabsEnabled(bool enabled) override;
    QWebEnginePage* page(const QString& tab) const override;
    void refreshGrid() override;
    QString addressText(const QString& tab) const override;
    QString urlTextFile() const override;
    AdStore& adStore() override { return m_adStore; }

    StatusPanel* statusPanel() const { return m_status1; }
    StatusPanel* databasePanel() const { return m_status2; }
    QToolButton* stopFillButton() const { return m_stopFill; }
    AdBrowser* adBrowser() const { return m_grid; }
    QTabWidget* tabWidget() const { return m_tabs; }
    QWebEngineView* web(const QString& tab) const;
    QComboBox* addressBox(const QString& tab) const;
    bool isAdvancedMode() const { return m_advanced; }
    // The background runs of the watch list.
    WatchScheduler* watchScheduler() const { return m_watches; }
    // Replaces how the watches tell the user (tests give a scripted one; not owned).
    void setNotifier(Notifier* notifier);
    // The address and title of the page the any-page tab shows, for the watch
    // list; an empty address for none (a blank page, a converted text file).
    std::pair<QString, QString> currentUrlPage() const;
    // A notification was clicked: the window comes up on the "АНАЛИЗ" tab.
    void showNewAds();
    void showWatchDialog();
    // After a watch stored ads: the grid is read again when it is in view and
    // no cell of it is being edited; otherwise once the user comes to it.
    void refreshAfterWatch();

    // The folder of the shipped files (UrlList.txt, the help page); the
    // executable's folder unless set.
    void setProgramFolder(const QString& folder) { m_programFolder = folder; }
    QString programFolder() const { return m_programFolder; }
    // How the help page and links are handed to the desktop (tests replace it);
    // false when no launcher could open it.
    void setUrlOpener(std::function<bool(const QUrl&)> opener);
    DatabaseMenu* databaseMenu() const { return m_dbMenu; }
    // A file dropped on the window: a database opens (checked as every open
    // is), a text or html file goes to the "ЛЮБОЙ URL" tab as if its path had
    // been typed there; anything else is refused with a message.
    void openDroppedFile(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    BrowserTab* browserTab(const QString& name) const;
    void buildMenus();
    int tabIndex(const QString& name) const;
    // A shipped file from the program's folder, else from where an installed program keeps it.
    QString shippedPath(const QString& name) const;

    void tabSwitched(int index);
    bool keyPressed(QKeyEvent* event);
    // A drag over or a drop on widget (of this window) that carries a local file.
    bool dragged(QWidget* widget, QEvent* event);
    void switchToAdvancedMode();

    // Opens the page an ad was read from in the any-page tab.
    void openAdPage(const QUrl& url);
    // The ad browser's menu commands are enabled on the "АНАЛИЗ" tab only.
    void updateGridActions(int tab);
    // Switches the commands that write to the open database off (with a
    // tooltip saying why) for a file opened for reading only, on otherwise.
    void enableWritingCommands(bool readOnly);

    QTabWidget* m_tabs = nullptr;
    std::array<BrowserTab*, 3> m_browsers{};
    AdBrowser* m_grid = nullptr;
    StatusPanel* m_status1 = nullptr;
    StatusPanel* m_status2 = nullptr;
    DatabaseMenu* m_dbMenu = nullptr;
    HelpMenu* m_help = nullptr;
    QList<QAction*> m_gridActions;
    QToolButton* m_stopFill = nullptr; // beside the progress while a fill runs
    QString m_programFolder;
    bool m_advanced = false;
    bool m_tabsEnabled = true;
    int m_shownTab = -1; // the tab shown before the current one
    Notifier* m_notifier = nullptr;
    WatchScheduler* m_watches = nullptr;
    bool m_gridStale = false; // a watch stored ads the grid does not show yet
    AdStore m_adStore{Db()};  // where the extractors store, on the program's database
};
