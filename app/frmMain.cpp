/*
 * Builds the main window: three tabs with an address box, a web view and a start button, a fourth
 * with the ad grid, two status panels and the menus. Go loads a page; the view's loadStarted and
 * loadFinished signals lead to downloadBegins and documentComplete, which hands the finished page
 * to the tab's extractor. The status line also carries state, as several handlers read its text
 * before they act. m_tabsEnabled is false while a run holds the tabs, and m_gridStale tells that
 * stored ads await a refresh. load() comes after the constructor and starts the watches.
 */
#include "app/MainWindow.h"

#include "analysis/KvError.h"
#include "app/AppMain.h"
#include "app/StatusPanel.h"
#include "app/DesktopNotifier.h"
#include "watch/WatchScheduler.h"
#include "watch/WatchDialog.h"
#include "app/Sites.h"
#include "app/AboutDialog.h"
#include "browser/widgets/AdBrowser.h"
#include "db/AdDatabase.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "db/UserSettings.h"
#include "interaction/UserIo.h"
#include "extract/Extractor.h"
#include "extract/PageFunctions.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QStandardPaths>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

namespace {

// The two tips double as the button's state: isStartMode and startClicked compare the tooltip with
// them, so a tip set elsewhere breaks both.
const QString StartTip = QStringLiteral("Начать извлечение");
const QString StopTip = QStringLiteral("Остановить");
// Compared as well as shown: documentComplete replaces the line with Ready while it still equals
// Going.
const QString Going = QStringLiteral("Переходим...");
const QString Ready = QStringLiteral("Готово");

bool isRealAddress(const QString& address)
{
    return !address.isEmpty() && address != QLatin1String("about:blank") && address != QLatin1String("http:///");
}

QString twipsText(int px, double dpi)
{
    return QString::number(qRound(px * 1440.0 / dpi));
}

} // namespace

// Looks for a handler from the cheapest test to the dearest and stops at the first answer. The
// last test starts a process and can hold the caller for about four seconds, three for the reply
// and one after the kill.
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
    // False also when xdg-mime could not be started. A process still running is killed and waited
    // for, so that query is not destroyed while it runs.
    if (!query.waitForFinished(3000)) {
        query.kill();
        query.waitForFinished(1000);
        return false;
    }
    // Success with blank output means no handler is set, so the exit code alone does not decide.
    return query.exitCode() == 0 && !query.readAllStandardOutput().trimmed().isEmpty();
}

// The pictures live in the app library's resources, which a static library
// has to register itself (outside any namespace, as the macro declares a function).
static void initResources()
{
    Q_INIT_RESOURCE(app);
}

// The order matters: the tabs exist before buildMenus, which reads the current tab, and
// currentChanged is connected to tabSwitched after the tabs are added, so that building the window
// does not count as a switch. The tabs must be added in the order of TabIzruk, TabChance, TabUrl
// and TabAnalysis, as the code uses these numbers as tab positions.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Karvista — объявления о продаже автомобилей"));
    setWindowIcon(QIcon(QStringLiteral(":/karvista/karvista.png")));
    m_programFolder = QCoreApplication::applicationDirPath();
    m_openUrl = [](const QUrl& url) { return pageLauncherAvailable() && QDesktopServices::openUrl(url); };

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("sstMain"));
    m_tabs->setAccessibleName(tr("Вкладки"));
    const QString izruk = Sites::izrukRoot();
    const QString chance = Sites::chanceRoot();
    m_tabs->addTab(buildBrowserTab(TabIzruk, QStringLiteral("Izruk"),
                                   tr("Извлечение объявлений с сервера ") + Sites::displayAddress(izruk)),
                   Sites::hostName(izruk).toUpper());
    m_tabs->addTab(buildBrowserTab(TabChance, QStringLiteral("Chance"),
                                   tr("Извлечение объявлений с сервера ") + Sites::displayAddress(chance)),
                   Sites::hostName(chance).toUpper());
    m_tabs->addTab(buildBrowserTab(TabUrl, QStringLiteral("URL"), tr("Извлечение объявлений с любой html-страницы")),
                   tr("ЛЮБОЙ URL"));
    // Three address boxes and browsers: a screen reader tells them apart by their tab.
    for (int i = TabIzruk; i <= TabUrl; ++i) {
        BrowserTab& tab = m_browsers[static_cast<size_t>(i)];
        tab.address->setAccessibleName(tr("Адрес, вкладка ") + m_tabs->tabText(i));
        tab.web->setAccessibleName(tr("Страница, вкладка ") + m_tabs->tabText(i));
    }
    m_grid = new AdBrowser(m_tabs);
    m_tabs->addTab(m_grid, tr("АНАЛИЗ"));
    layout->addWidget(m_tabs, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setSpacing(5);
    m_status1 = new StatusPanel(central);
    m_status1->setObjectName(QStringLiteral("MyStatusBar1"));
    m_status1->setAccessibleName(tr("Строка состояния"));
    // Its design width; the layout gives it whatever the database panel leaves.
    m_status1->setPanelWidth(m_status1->twipsToPx(8055));
    m_status2 = new StatusPanel(central);
    m_status2->setObjectName(QStringLiteral("MyStatusBar2"));
    m_status2->setAccessibleName(tr("Открытая база данных"));
    m_status2->setPanelWidth(m_status2->twipsToPx(StandardDbPanelTwips));
    m_status2->setAutoSize(true);
    // A long database path widens this panel, and the layout must then share out the row again.
    connect(m_status2, &StatusPanel::autoSized, this, &MainWindow::relayout);
    m_stopFill = new QToolButton(central);
    m_stopFill->setObjectName(QStringLiteral("cmdStopFill"));
    m_stopFill->setIcon(QIcon(QStringLiteral(":/karvista/stop.png")));
    m_stopFill->setToolTip(tr("Остановить заполнение (Esc)"));
    m_stopFill->setAccessibleName(m_stopFill->toolTip());
    m_stopFill->setVisible(false);
    connect(m_stopFill, &QToolButton::clicked, this, [] { Db().stopFill(); });
    bottom->addWidget(m_status1, 1);
    bottom->addWidget(m_stopFill, 0);
    bottom->addWidget(m_status2, 0);
    layout->addLayout(bottom);
    setCentralWidget(central);

    buildMenus();
    connect(m_grid, &AdBrowser::adPageRequested, this, &MainWindow::openAdPage);
    // buildMenus has already connected updateGridActions to the same signal, and slots run in the
    // order they were connected, so the menu is up to date before the tab's work begins.
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabSwitched);

    auto* notifier = new DesktopNotifier(this);
    m_watches = new WatchScheduler(notifier, this);
    setNotifier(notifier);
    // Three things count as the user being busy: locked tabs, a fill under way, or an extractor
    // whose run state is above 0 in one of the browser tabs.
    m_watches->setUserBusy([this] {
        if (!m_tabsEnabled || Db().fillRunning())
            return true;
        for (const BrowserTab& tab : m_browsers)
            if (tab.extractor && tab.extractor->runState() > 0)
                return true;
        return false;
    });
    connect(m_watches, &WatchScheduler::adsStored, this, &MainWindow::refreshAfterWatch);
    qApp->installEventFilter(this);
    resize(m_status1->twipsToPx(11385), m_status1->twipsToPx(7995));
}

MainWindow::~MainWindow()
{
    qApp->removeEventFilter(this);
}

// Fills the BrowserTab record and returns its page. The name goes in first because
// setStartButtonStyle looks the button up by it. Object names are put together from it, so "Izruk"
// gives "cboIzrukAddress", "cmdIzrukGo" and "cmdIzrukStart"; setStartButtonStyle relies on the
// last form.
QWidget* MainWindow::buildBrowserTab(int index, const QString& name, const QString& caption)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    tab.name = name;
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tab") + name);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8);

    tab.caption = new QLabel(caption, page);
    tab.caption->setObjectName(QStringLiteral("Label%1").arg(index + 1));
    QFont bold = tab.caption->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() + 1);
    tab.caption->setFont(bold);
    layout->addWidget(tab.caption);

    auto* row = new QHBoxLayout;
    auto* label = new QLabel(tr("Адрес:"), page);
    label->setObjectName(QStringLiteral("lbl") + name + QStringLiteral("Address"));
    tab.address = new QComboBox(page);
    tab.address->setObjectName(QStringLiteral("cbo") + name + QStringLiteral("Address"));
    tab.address->setEditable(true);
    // Without this the box would add an address typed and confirmed with Enter to its list.
    tab.address->setInsertPolicy(QComboBox::NoInsert);
    tab.address->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    label->setBuddy(tab.address);
    tab.go = new QToolButton(page);
    tab.go->setObjectName(QStringLiteral("cmd") + name + QStringLiteral("Go"));
    tab.go->setIcon(QIcon(QStringLiteral(":/karvista/go.png")));
    tab.go->setIconSize(QSize(24, 24));
    tab.go->setToolTip(tr("Переход"));
    tab.go->setAccessibleName(tab.go->toolTip());
    row->addWidget(label);
    row->addWidget(tab.address, 1);
    row->addWidget(tab.go);
    layout->addLayout(row);

    tab.web = new QWebEngineView(page);
    tab.web->setObjectName(QStringLiteral("web") + name);
    layout->addWidget(tab.web, 1);

    auto* startRow = new QHBoxLayout;
    tab.start = new QToolButton(page);
    tab.start->setObjectName(QStringLiteral("cmd") + name + QStringLiteral("Start"));
    tab.start->setIconSize(QSize(24, 24));
    tab.start->setEnabled(false);
    startRow->addWidget(tab.start);
    startRow->addStretch(1);
    layout->addLayout(startRow);
    setStartButtonStyle(name, 1, false);

    connect(tab.go, &QToolButton::clicked, this, [this, index] { goClicked(index); });
    connect(tab.address->lineEdit(), &QLineEdit::returnPressed, this, [this, index] { goClicked(index); });
    connect(tab.start, &QToolButton::clicked, this, [this, index] { startClicked(index); });
    connect(tab.web, &QWebEngineView::loadStarted, this, [this, index] { downloadBegins(index); });
    connect(tab.web, &QWebEngineView::loadFinished, this, [this, index](bool ok) { documentComplete(index, ok); });

    if (index == TabIzruk) {
        tab.address->addItem(Sites::izrukStartPage());
    } else if (index == TabChance) {
        // The caption after the first space is for the reader; goClicked cuts it off before
        // loading.
        tab.address->addItem(Sites::chanceForm(QStringLiteral("06-211")) +
                             QStringLiteral(" (Отечественные легковые а\\м)"));
        tab.address->addItem(Sites::chanceForm(QStringLiteral("06-212")) +
                             QStringLiteral(" (Импортные легковые а\\м)"));
    }
    if (index != TabUrl)
        tab.address->setCurrentIndex(0);
    return page;
}

void MainWindow::buildMenus()
{
    QMenu* db = menuBar()->addMenu(tr("&База данных"));
    db->setObjectName(QStringLiteral("mnuDb"));
    auto add = [this](QMenu* menu, const QString& name, const QString& text, void (MainWindow::*slot)(),
                      const QKeySequence& keys = {}) {
        QAction* action = menu->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(db, QStringLiteral("mnuCreateDb"), tr("Создать новую БД"), &MainWindow::createNewDb,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    add(db, QStringLiteral("mnuOpenDb"), tr("Открыть существующую БД"), &MainWindow::openExistingDb,
        QKeySequence(Qt::CTRL | Qt::Key_O));
    m_clearFields = add(db, QStringLiteral("mnuClearFields"), tr("Очистить вычисляемые поля"),
                        &MainWindow::clearAnalysisFields);
    m_fillFields = add(db, QStringLiteral("mnuFillFields"), tr("Заполнить вычисляемые поля"),
                       &MainWindow::fillAnalysisFields);
    m_clearFields->setVisible(false);
    m_fillFields->setVisible(false);
    db->addSeparator();
    add(db, QStringLiteral("mnuWatch"), tr("Наблюдение за страницами..."), &MainWindow::showWatchDialog);
    db->addSeparator();
    QAction* exit = db->addAction(tr("Выход"));
    exit->setObjectName(QStringLiteral("mnuExit"));
    exit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(exit, &QAction::triggered, this, [this] { close(); });

    // The ad browser's commands, where a desktop user looks for them; they
    // work on the "АНАЛИЗ" tab only, so that the keys reach the web pages elsewhere.
    QMenu* ads = menuBar()->addMenu(tr("&Объявления"));
    ads->setObjectName(QStringLiteral("mnuAds"));
    auto gridCommand = [this, ads](const QString& name, const QString& text, int command, const QKeySequence& keys) {
        QAction* action = ads->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
        // The tab is tested again here, although updateGridActions disables the actions elsewhere.
        // Errors are caught in the slot, as Qt does not support exceptions that pass through a
        // signal.
        connect(action, &QAction::triggered, this, [this, command] {
            try {
                if (m_tabs->currentIndex() == TabAnalysis)
                    m_grid->runCommand(command);
            } catch (const std::exception& e) {
                showError(QString(), e);
            }
        });
        m_gridActions << action;
    };
    gridCommand(QStringLiteral("mnuRefresh"), tr("Обновить"), AdBrowser::CmdRefresh, QKeySequence(Qt::Key_F5));
    gridCommand(QStringLiteral("mnuFind"), tr("Найти..."), AdBrowser::CmdFind, QKeySequence(Qt::CTRL | Qt::Key_F));
    ads->addSeparator();
    gridCommand(QStringLiteral("mnuPrint"), tr("Печать..."), AdBrowser::CmdPrint, QKeySequence(Qt::CTRL | Qt::Key_P));
    gridCommand(QStringLiteral("mnuExport"), tr("Экспорт..."), AdBrowser::CmdExport, {});
    ads->addSeparator();
    gridCommand(QStringLiteral("mnuBelowMarket"), tr("Ниже рынка"), AdBrowser::CmdBelowMarket, {});
    gridCommand(QStringLiteral("mnuChart"), tr("График..."), AdBrowser::CmdChart, {});
    // currentChanged reports changes only, so the state for the tab shown now is set by hand.
    updateGridActions(m_tabs->currentIndex());
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::updateGridActions);

    QMenu* help = menuBar()->addMenu(tr("&?"));
    help->setObjectName(QStringLiteral("mnuHelp"));
    add(help, QStringLiteral("mnuHelpTopics"), tr("Справка"), &MainWindow::showHelp, QKeySequence(Qt::Key_F1));
    help->addSeparator();
    add(help, QStringLiteral("mnuAbout"), tr("&О программе"), &MainWindow::showAbout);
}

void MainWindow::updateGridActions(int tab)
{
    for (QAction* action : std::as_const(m_gridActions))
        action->setEnabled(tab == TabAnalysis);
}

// Compares without regard to case; -1 for a name no browser tab has, which includes the analysis
// tab. Callers must test it before the cast to size_t, where -1 would become a huge index.
int MainWindow::tabIndex(const QString& name) const
{
    for (size_t i = 0; i < m_browsers.size(); ++i)
        if (m_browsers[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// Runs after construction. The steps share one try block, so a failure, such as an empty
// UrlList.txt or an unreadable placement, is shown and skips the steps after it, the start of the
// watches included.
void MainWindow::load()
{
    try {
        // The blank page is not a real address for downloadBegins and documentComplete, so no
        // extractor is called for it.
        for (const BrowserTab& tab : m_browsers)
            tab.web->setUrl(QUrl(QStringLiteral("about:blank")));
        const QStringList urls = readLines(shippedFile(QStringLiteral("UrlList.txt")));
        if (urls.isEmpty())
            throw KvError(QStringLiteral("Файл UrlList.txt пуст"));
        m_browsers[TabUrl].address->addItems(urls);
        // addItems selects the first entry of an empty box; index -1 and the cleared text leave
        // the user with an empty address.
        m_browsers[TabUrl].address->setCurrentIndex(-1);
        m_browsers[TabUrl].address->setEditText(QString());
        restorePlacement();
        m_tabs->setCurrentIndex(TabIzruk);
        // Called by hand because setCurrentIndex emits nothing when the first tab is already
        // current.
        tabSwitched(TabIzruk);
        m_watches->start();
    } catch (const std::exception& e) {
        showError(QStringLiteral("frmMain.Form_Load"), e);
    }
}

QString MainWindow::shippedFile(const QString& name) const
{
    const QString own = QDir(m_programFolder).filePath(name);
    return QFileInfo::exists(own) ? own : shippedFile(name);
}

void MainWindow::relayout()
{
    if (QLayout* layout = centralWidget()->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

// Reads back what savePlacement stored. "0 1500 750 12000 9000" is a normal window with its corner
// at 1500, 750 twips and a size of 12000 by 9000; at 15 twips a pixel that is 100, 50 and 800 by
// 600. It uses m_status1 for the conversion, so the panels must exist.
void MainWindow::restorePlacement()
{
    const QString value = UserSettings::instance().get(UserSettings::Key::WindowPlacement);
    const QStringList items = value.split(QLatin1Char(' '));
    if (items.value(0) == QLatin1String("1")) {
        // Nothing stored (the default "1") or maximised last time: the size to
        // fall back to when the window is restored, or when nothing maximises it.
        setFirstStartGeometry();
        setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    // Five items are the flag and four numbers; fewer would make items[i + 1] run past the end.
    if (items.size() < 5)
        throw KvError(QStringLiteral("Неверное значение положения окна: ") + value);
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = items[i + 1].toInt(&ok);
        if (!ok)
            throw KvError(QStringLiteral("Неверное значение положения окна: ") + value);
    }
    const auto px = [this](int twips) { return m_status1->twipsToPx(twips); };
    setWindowState(windowState() & ~Qt::WindowMaximized);
    move(px(numbers[0]), px(numbers[1]));
    // Keeps a stored width or height of zero or less from giving an empty window.
    resize(qMax(px(numbers[2]), 1), qMax(px(numbers[3]), 1));
}

void MainWindow::setFirstStartGeometry()
{
    // Maximised is asked for next; a desktop without a window manager (or one
    // that ignores it) still shows a window that fills most of the screen.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize size(area.width() * 85 / 100, area.height() * 85 / 100);
    resize(size);
    // The area's origin counts as well: 2560x1440 at 0, 0 gives 2176x1224 placed at 192, 108, and
    // on a second screen such offsets are added to its corner.
    move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
}

void MainWindow::savePlacement()
{
    if (isMinimized())
        return;
    const double dpi = logicalDpiX();
    // pos() and size() are the counterparts of move() and resize() in restorePlacement: the first
    // with the window frame, the second without.
    const QRect g = isMaximized() ? geometry() : QRect(pos(), size());
    const QString value = QString(isMaximized() ? QStringLiteral("1 ") : QStringLiteral("0 ")) +
                          twipsText(g.x(), dpi) + QLatin1Char(' ') + twipsText(g.y(), dpi) + QLatin1Char(' ') +
                          twipsText(g.width(), dpi) + QLatin1Char(' ') + twipsText(g.height(), dpi);
    UserSettings::instance().set(UserSettings::Key::WindowPlacement, value);
}

// An unknown tab name is ignored. A null extractor is allowed, as the users of the field test it
// first.
void MainWindow::setExtractor(const QString& tab, Extractor* extractor)
{
    const int i = tabIndex(tab);
    if (i >= 0)
        m_browsers[static_cast<size_t>(i)].extractor = extractor;
}

// Style 1 makes the button Start and 2 makes it Stop; other values leave its look and change the
// enabled state alone.
void MainWindow::setStartButtonStyle(const QString& sCurrentTab, int buttonStyle, bool bEnabled)
{
    auto* button = findChild<QToolButton*>(QStringLiteral("cmd") + sCurrentTab + QStringLiteral("Start"));
    // Falls back to the tab record, whose name lookup ignores case, while findChild needs the
    // exact object name.
    if (!button) {
        const int i = tabIndex(sCurrentTab);
        if (i < 0)
            return;
        button = m_browsers[static_cast<size_t>(i)].start;
    }
    if (buttonStyle == 1 || buttonStyle == 2) {
        const bool start = buttonStyle == 1;
        button->setToolTip(start ? StartTip : StopTip);
        button->setAccessibleName(button->toolTip());
        button->setIcon(QIcon(start ? QStringLiteral(":/karvista/start.png") : QStringLiteral(":/karvista/stop.png")));
    }
    button->setEnabled(bEnabled);
}

bool MainWindow::isStartMode(const QString& sCurrentTab) const
{
    const int i = tabIndex(sCurrentTab);
    return i >= 0 && m_browsers[static_cast<size_t>(i)].start->toolTip() == StartTip;
}

void MainWindow::setStartButtonEnabled(const QString& sCurrentTab, bool enabled)
{
    const int i = tabIndex(sCurrentTab);
    if (i >= 0)
        m_browsers[static_cast<size_t>(i)].start->setEnabled(enabled);
}

void MainWindow::setTabsEnabled(bool bValue)
{
    // The tab headers only: the controls of the current tab, Stop above all, stay usable.
    m_tabsEnabled = bValue;
    // This stops clicks on the headers, but setCurrentIndex still works; showHelp and showNewAds
    // therefore test m_tabsEnabled before they switch.
    m_tabs->tabBar()->setEnabled(bValue);
    // The user's run comes first: a watch under way waits for its end.
    if (!bValue && m_watches)
        m_watches->userRunBegins();
}

QWebEnginePage* MainWindow::page(const QString& sCurrentTab) const
{
    QWebEngineView* view = web(sCurrentTab);
    return view ? view->page() : nullptr;
}

void MainWindow::refreshGrid()
{
    m_grid->refresh();
}

QString MainWindow::addressText(const QString& sCurrentTab) const
{
    QComboBox* box = addressBox(sCurrentTab);
    return box ? box->currentText() : QString();
}

QWebEngineView* MainWindow::web(const QString& tab) const
{
    const int i = tabIndex(tab);
    return i < 0 ? nullptr : m_browsers[static_cast<size_t>(i)].web;
}

QComboBox* MainWindow::addressBox(const QString& tab) const
{
    const int i = tabIndex(tab);
    return i < 0 ? nullptr : m_browsers[static_cast<size_t>(i)].address;
}

// Starts the load and returns; the result arrives through documentComplete. The first tab loads
// the text as typed, the second its part before the first space, and the third also accepts a text
// file, which is converted to an html page beforehand.
void MainWindow::goClicked(int index)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    try {
        m_tabs->setFocus();
        // An empty box would give an invalid URL; the blank page loads instead and is passed over
        // by documentComplete.
        if (tab.address->currentText().trimmed().isEmpty())
            tab.address->setEditText(QStringLiteral("about:blank"));
        showStatus(Going, index == TabChance ? 0 : 1);
        const QString text = tab.address->currentText();
        if (index == TabIzruk) {
            tab.web->load(QUrl::fromUserInput(text));
        } else if (index == TabChance) {
            // A list entry is the form's address, a space and a caption; section 0 up to the space
            // is the address, and a text without a space passes whole.
            tab.web->load(QUrl::fromUserInput(text.section(QLatin1Char(' '), 0, 0)));
        } else if (!text.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive)) {
            tab.web->load(QUrl::fromUserInput(text));
        } else {
            showStatus(QStringLiteral("Конвертируем текстовый файл в html..."), 2);
            // The converter takes a path, so a "file:" URL is turned into one; other text counts
            // as a path already.
            const QString textFile = text.startsWith(QStringLiteral("file:"), Qt::CaseInsensitive)
                                         ? QUrl(text).toLocalFile()
                                         : text;
            const QString page = textFileToHtml(textFile);
            showStatus(QStringLiteral("Переходим к конвертированному файлу ") + QDir::toNativeSeparators(page) +
                           QStringLiteral("..."),
                       3);
            m_urlTextFile = textFile;
            tab.address->setProperty("tag", textFile);
            tab.web->load(QUrl::fromLocalFile(page));
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// One button serves both actions, told apart by its tooltip. The question defaults to "yes"; a
// "no" leaves the run as it is.
void MainWindow::startClicked(int index)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    try {
        if (index != TabUrl)
            m_tabs->setFocus();
        if (tab.start->toolTip() == StartTip) {
            if (tab.extractor)
                tab.extractor->startExtraction();
        } else if (tab.start->toolTip() == StopTip) {
            if (!userIo().ask(QStringLiteral("Остановить извлечение объявлений?"), true))
                return;
            // The run ends before the load is stopped: a stopped load can come back to
            // documentComplete as failed, and a run still active would get loadFailed().
            if (tab.extractor)
                tab.extractor->endExtraction();
            tab.web->stop();
            // documentComplete on the first tab looks for the first word of this text, so change
            // both together.
            showStatus(QStringLiteral("Остановлено. Вычисляемые поля не были заполнены. Чтобы заполнить их "
                                      "вручную, нажмите Shift+F2."),
                       3);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Puts the loading text on the line unless it would hide a more useful one: the first tab keeps a
// text that begins with "Переходим", the second its prompt to fill in the form.
void MainWindow::downloadBegins(int index)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    try {
        if (!isRealAddress(tab.web->url().toString()))
            return;
        const QString status = userIo().statusText();
        if (index == TabIzruk) {
            if (!status.startsWith(QStringLiteral("Переходим"), Qt::CaseInsensitive))
                showStatus(Going, 1);
        } else if (index == TabChance) {
            if (!status.startsWith(QStringLiteral("Заполните форму"), Qt::CaseInsensitive))
                showStatus(Going);
        } else {
            if (tab.extractor)
                tab.extractor->setExtractionComplete(false);
            showStatus(Going);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Sends a finished page to the tab's extractor and tidies the status line. A failed load is dealt
// with first, for the three tabs alike, and reaches the extractor solely through loadFailed()
// during a run. Ready replaces the line when it equals Going, so that other messages survive.
void MainWindow::documentComplete(int index, bool ok)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    try {
        const QString address = tab.web->url().toString();
        if (!ok) {
            // Unless another load has taken its place, the line should not keep saying it is on its way;
            // a run under way ends (outside a run a failed page goes to no extractor).
            if (tab.web->page()->isLoading())
                return;
            if (userIo().statusText() == Going)
                showStatus(Ready);
            if (tab.extractor && tab.extractor->runState() > 0)
                tab.extractor->loadFailed();
            return;
        }
        if (index == TabIzruk) {
            // After a stop, a page still finishing must not reach the extractor again; Go writes a
            // new status and so lifts this.
            if (userIo().statusText().startsWith(QStringLiteral("Остановлено"), Qt::CaseInsensitive))
                return;
            if (isRealAddress(address)) {
                tab.address->setEditText(address);
                if (tab.extractor)
                    tab.extractor->documentComplete(false);
            }
            if (userIo().statusText() == Going)
                showStatus(Ready);
        } else if (index == TabChance) {
            // Pages outside the second site, such as one reached by a link, are shown but not
            // extracted.
            if (isRealAddress(address) && address.startsWith(Sites::chanceRoot(), Qt::CaseInsensitive)) {
                tab.address->setEditText(address);
                if (tab.extractor)
                    tab.extractor->documentComplete(false);
            }
            if (!tab.web->page()->isLoading() && userIo().statusText() == Going)
                showStatus(Ready);
        } else {
            if (isRealAddress(address)) {
                tab.address->setEditText(address);
                if (tab.extractor)
                    tab.extractor->documentComplete(false);
            }
            if (userIo().statusText() == Going)
                showStatus(Ready);
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Offers the page already shown to the extractor, for a tab switch or the space bar. While a page
// is loading it does not, because documentComplete will do so at the end. The second tab's
// extractor alone is told of a click on its tab.
void MainWindow::callExtractor(int index, bool tabWasClicked)
{
    BrowserTab& tab = m_browsers[static_cast<size_t>(index)];
    if (tab.web->page()->isLoading())
        showStatus(Going);
    else if (tab.extractor)
        tab.extractor->documentComplete(index == TabChance && tabWasClicked);
}

// Runs for a click on a header and for setCurrentIndex alike. m_shownTab remembers the tab before,
// since the signal brings the new index alone.
void MainWindow::tabSwitched(int index)
{
    // Leaving the analysis tab: what it listed counts as seen.
    const int left = std::exchange(m_shownTab, index);
    if (left == TabAnalysis && index != TabAnalysis) {
        // A failure to mark the ads must not keep the new tab from opening, hence the separate
        // try.
        try {
            m_grid->markLooked();
        } catch (...) {
        }
    }
    try {
        // The notice is held back while a database is being opened, which the status line tells,
        // and while the window is not visible, as when load() runs before it is shown.
        if (!Db().isOpen() &&
            !userIo().statusText().startsWith(QStringLiteral("Открываем"), Qt::CaseInsensitive) && isVisible()) {
            userIo().notify(QStringLiteral("Остутствует соединение с БД. Вам надо сначала открыть какую-либо Вашу "
                                           "БД или демо-БД."));
            m_grid->enableControls(false);
            return;
        }
        if (index >= TabIzruk && index <= TabUrl) {
            callExtractor(index, true);
        } else if (index == TabAnalysis) {
            // A filled grid is listed again when a watch has stored ads meanwhile; otherwise the
            // rows on hand are kept.
            if (!m_grid->hasRows() || m_gridStale) {
                m_gridStale = false;
                userIo().processEvents();
                m_grid->refresh();
            } else {
                showStatus(Ready);
            }
            if (QTableView* grid = m_grid->adGrid())
                grid->setFocus();
        }
    } catch (...) {
        // The tab switch reports nothing.
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    // Keys are previewed for the whole window: handle each press once, at the
    // widget it is delivered to first (the focus widget, or the window itself).
    auto* widget = qobject_cast<QWidget*>(watched);
    // Leaves out dialogs and other top-level windows, whose keys must not drive this one.
    if (!widget || widget->window() != this)
        return false;
    QWidget* first = focusWidget() ? focusWidget() : this;
    if (widget != first)
        return false;
    try {
        return keyPressed(static_cast<QKeyEvent*>(event));
    } catch (const std::exception& e) {
        showError(QString(), e);
        return true;
    }
}

bool MainWindow::keyPressed(QKeyEvent* event)
{
    // The keypad flag is masked out, so the modifiers can be compared with ==.
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int tab = m_tabs->currentIndex();
    switch (event->key()) {
    case Qt::Key_Escape:
        // A fill under way stops after the batch it is writing.
        if (Db().fillRunning()) {
            Db().stopFill();
            return true;
        }
        return false;
    case Qt::Key_F2:
        if (mods == Qt::ShiftModifier || mods == Qt::ControlModifier) {
            switchToAdvancedMode();
            return true;
        }
        return false;
    case Qt::Key_F:
        if (mods == Qt::ControlModifier && tab == TabAnalysis) {
            m_grid->runCommand(AdBrowser::CmdFind);
            return true;
        }
        return false;
    case Qt::Key_F5:
        if (tab == TabAnalysis) {
            m_grid->refresh();
            return true;
        }
        return false;
    case Qt::Key_Space:
        if (tab >= TabIzruk && tab <= TabUrl)
            callExtractor(tab, false);
        return false; // the key goes on to the focused control
    // Without Ctrl these keys pass as usual, so Tab still moves the focus during a run.
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // While a run is under way the tabs stay where they are.
        return !m_tabsEnabled && (mods & Qt::ControlModifier);
    default:
        return false;
    }
}

// Reveals the two menu commands that work on computed fields and moves the grid's current cell to
// column 0 of the same row, or of row 0 when none is current.
void MainWindow::switchToAdvancedMode()
{
    m_advanced = true;
    m_clearFields->setVisible(true);
    m_fillFields->setVisible(true);
    userIo().notify(QStringLiteral("Включен продвинутый режим. В меню \"База данных\" Вы найдете новые пункты."));
    if (QTableView* grid = m_grid->adGrid()) {
        if (QAbstractItemModel* model = grid->model()) {
            const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            if (model->rowCount() > 0)
                grid->setCurrentIndex(model->index(row, 0));
        }
    }
}

void MainWindow::createNewDb()
{
    try {
        if (Db().isOpen())
            Db().createNewDb();
        else
            userIo().notify(QStringLiteral("Новая БД создается на основе структуры текущей БД,") +
                            QStringLiteral(" поэтому Вы не можете создать новую БД не имея соединения с какой-либо БД.") +
                            QStringLiteral(" Вам надо сначала открыть какую-либо Вашу БД или демо-БД."));
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void MainWindow::openExistingDb()
{
    try {
        QString path;
        Db().connectToDb(path);
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void MainWindow::clearAnalysisFields()
{
    runOnAllAds(QStringLiteral("Все вычисляемые поля будут очищены. Продолжить?"),
                [] { Db().ClearAnalysisFields(QString()); });
}

void MainWindow::fillAnalysisFields()
{
    QString stopped;
    runOnAllAds(QStringLiteral("Все вычисляемые поля будут обновлены. Продолжить?"), [this, &stopped] {
        m_stopFill->setVisible(true);
        try {
            if (Db().UpdateAnalysisFields(QString()).stopped)
                stopped = userIo().statusText();
        } catch (...) {
            // Hidden on failure too; runOnAllAds then shows the error.
            m_stopFill->setVisible(false);
            throw;
        }
        m_stopFill->setVisible(false);
    });
    // How far a stopped fill got stays on the line after the grid's refresh.
    if (!stopped.isEmpty())
        showStatus(stopped);
}

// Asks first, then runs work and lists the grid anew. An exception from work skips the refresh and
// is shown; a "no" does nothing.
void MainWindow::runOnAllAds(const QString& question, const std::function<void()>& work)
{
    // The events run during a fill and the market pass: a second one is
    // not started inside them.
    if (Db().fillRunning())
        return;
    try {
        if (!userIo().ask(question, true))
            return;
        work();
        m_grid->refresh();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Shows an ad's page on the third tab by the same path as a typed address, so text files and
// status texts are handled in goClicked alone. Empty and invalid URLs are ignored.
void MainWindow::openAdPage(const QUrl& url)
{
    if (url.isEmpty() || !url.isValid())
        return;
    BrowserTab& tab = m_browsers[TabUrl];
    m_tabs->setCurrentIndex(TabUrl);
    // A text file is converted again, as when its path is typed.
    tab.address->setEditText(url.isLocalFile() ? url.toLocalFile() : url.toString());
    goClicked(TabUrl);
}

// The old notifier is disconnected first, or its messages would still bring up the window. Null is
// accepted and leaves no connection. m_watches must exist.
void MainWindow::setNotifier(Notifier* notifier)
{
    if (m_notifier)
        disconnect(m_notifier, &Notifier::activated, this, &MainWindow::showNewAds);
    m_notifier = notifier;
    m_watches->setNotifier(notifier);
    if (notifier)
        connect(notifier, &Notifier::activated, this, &MainWindow::showNewAds);
}

// The address and title of the page on the third tab, handed to WatchDialog as a callback. An
// empty pair stands for a blank tab and for a page whose address ends in tempHtmlName().
std::pair<QString, QString> MainWindow::currentUrlPage() const
{
    const QWebEngineView* view = m_browsers[TabUrl].web;
    const QString address = view->url().toString();
    if (!isRealAddress(address) || address.endsWith(tempHtmlName(), Qt::CaseInsensitive))
        return {};
    return {address, view->title()};
}

// Runs when the notifier is activated. With a run holding the tabs or no database open, the window
// comes forward but the tab stays.
void MainWindow::showNewAds()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // The ads added since the user last left the tab are marked there.
    if (m_tabsEnabled && Db().isOpen())
        m_tabs->setCurrentIndex(TabAnalysis);
}

// Brings ads stored by a watch into the grid without disturbing the user. On another tab it sets
// m_gridStale and leaves the refresh to tabSwitched.
void MainWindow::refreshAfterWatch()
{
    QWidget* focus = QApplication::focusWidget();
    // Focus inside the grid's widget but not on a list or table itself means an input field, whose
    // text a refresh could lose.
    const bool editing = focus && m_grid->isAncestorOf(focus) && !qobject_cast<QAbstractItemView*>(focus);
    if (m_tabs->currentIndex() != TabAnalysis) {
        m_gridStale = true;
        return;
    }
    if (editing) {
        m_gridStale = true;
        // Tries again every five seconds until the field is left. The flag is tested again because
        // a refresh in the meantime may have cleared it; with this as context the timer dies with
        // the window.
        QTimer::singleShot(5000, this, [this] {
            if (m_gridStale && m_tabs->currentIndex() == TabAnalysis)
                refreshAfterWatch();
        });
        return;
    }
    m_gridStale = false;
    try {
        m_grid->refresh();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void MainWindow::showWatchDialog()
{
    try {
        if (!Db().isOpen()) {
            userIo().notify(QStringLiteral("Остутствует соединение с БД. Вам надо сначала открыть какую-либо Вашу "
                                           "БД или демо-БД."));
            return;
        }
        WatchDialog dialog(m_watches, [this] { return currentUrlPage(); }, this);
        dialog.exec();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Hands the help page to the desktop and, if that fails, shows it on the third tab, which a run in
// progress rules out.
void MainWindow::showHelp()
{
    try {
        const QUrl page = QUrl::fromLocalFile(shippedFile(QStringLiteral("help/index.html")));
        if (m_openUrl(page))
            return;
        // No launcher on this desktop (xdg-open missing or failing): the program's own browser shows it.
        if (!m_tabsEnabled)
            return; // a run is under way on another tab
        m_tabs->setCurrentIndex(TabUrl);
        BrowserTab& tab = m_browsers[TabUrl];
        tab.address->setEditText(page.toString());
        tab.web->setUrl(page);
    } catch (...) {
        // The help reports nothing.
    }
}

void MainWindow::showAbout()
{
    try {
        AboutDialog about(this);
        about.exec();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// The stages have a try block apiece, so that a failed save does not prevent the compaction or the
// end of the program, and the close is accepted after such failures too.
void MainWindow::closeEvent(QCloseEvent* event)
{
    m_watches->stop();
    m_watches->userRunBegins();
    try {
        savePlacement();
    } catch (...) {
    }
    try {
        if (Db().compactNeeded())
            Db().compactDb(false);
    } catch (...) {
    }
    try {
        endProgram();
    } catch (...) {
    }
    event->accept();
}
