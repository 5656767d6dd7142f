#pragma once

#include "db/AdDatabase.h"
#include "db/AdStore.h"
#include "extract/ExtractorHost.h"

#include <QMainWindow>

#include <array>
#include <functional>

class Extractor;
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

// Whether the desktop has something that shows a web page handed to it (the
// help, the About box's links); without one they open in the program itself.
bool pageLauncherAvailable();

// The program's one main window: four tabs (the two newspaper sites, any
// page, the ad browser), the status line and the database panel, the menus.
// It routes the browsers' events and the Start buttons to the extractor of
// each tab, keeps its placement between runs, and on closing compacts the
// database when needed and ends the program.
class MainWindow : public QMainWindow, public ExtractorHost
{
    Q_OBJECT
public:
    // Tab indexes of sstMain.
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
    void setStartButtonStyle(const QString& sCurrentTab, int buttonStyle, bool bEnabled) override;
    bool isStartMode(const QString& sCurrentTab) const override;
    void setStartButtonEnabled(const QString& sCurrentTab, bool enabled) override;
    void setTabsEnabled(bool bValue) override;
    QWebEnginePage* page(const QString& sCurrentTab) const override;
    void refreshGrid() override;
    QString addressText(const QString& sCurrentTab) const override;
    QString urlTextFile() const override { return m_urlTextFile; }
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
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_openUrl = std::move(opener); }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct BrowserTab
    {
        QString name; // "Izruk", "Chance", "URL"
        QLabel* caption = nullptr;
        QComboBox* address = nullptr;
        QToolButton* go = nullptr;
        QToolButton* start = nullptr;
        QWebEngineView* web = nullptr;
        Extractor* extractor = nullptr;
    };

    QWidget* buildBrowserTab(int index, const QString& name, const QString& caption);
    void buildMenus();
    int tabIndex(const QString& name) const;
    // A shipped file from the program's folder, else from where an installed program keeps it.
    QString shippedFile(const QString& name) const;

    void goClicked(int index);
    void startClicked(int index);
    void downloadBegins(int index);
    void documentComplete(int index, bool ok);
    void tabSwitched(int index);
    void callExtractor(int index, bool tabWasClicked);
    bool keyPressed(QKeyEvent* event);
    void switchToAdvancedMode();

    void createNewDb();
    void openExistingDb();
    void clearAnalysisFields();
    void fillAnalysisFields();
    // Asks question; on Yes runs work over every ad and refreshes the grid.
    void runOnAllAds(const QString& question, const std::function<void()>& work);
    // Opens the page an ad was read from in the any-page tab.
    void openAdPage(const QUrl& url);
    void showHelp();
    void showAbout();
    // The ad browser's menu commands are enabled on the "АНАЛИЗ" tab only.
    void updateGridActions(int tab);

    void restorePlacement();
    // 85 % of the screen, centred: the normal size under a maximised window.
    void setFirstStartGeometry();
    void savePlacement();

    QTabWidget* m_tabs = nullptr;
    std::array<BrowserTab, 3> m_browsers;
    AdBrowser* m_grid = nullptr;
    StatusPanel* m_status1 = nullptr;
    StatusPanel* m_status2 = nullptr;
    QAction* m_clearFields = nullptr;
    QAction* m_fillFields = nullptr;
    QList<QAction*> m_gridActions;
    std::function<bool(const QUrl&)> m_openUrl;
    QToolButton* m_stopFill = nullptr; // beside the progress while a fill runs
    QString m_programFolder;
    QString m_urlTextFile;
    AdStore m_adStore{Db()}; // where the extractors store, on the program's database
    bool m_advanced = false;
    bool m_tabsEnabled = true;
    int m_shownTab = -1; // the tab shown before the current one
    Notifier* m_notifier = nullptr;
    WatchScheduler* m_watches = nullptr;
    bool m_gridStale = false; // a watch stored ads the grid does not show yet
};
