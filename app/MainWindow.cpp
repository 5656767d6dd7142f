/*
 * Puts the window together from three browser tabs, the ad grid, the menus and a status row, and
 * routes events between them. Keys and drags come in through an event filter on the application; a
 * tab switch or Space hands the page to the tab's extractor. While a run is under way
 * m_tabsEnabled is false, which keeps drops, tab keys and watches from interfering;
 * Db().fillRunning() does much the same for a fill. Ads stored by a watch refresh the grid or mark
 * it stale for later. The constructor only builds: load() has to follow, to fill the address list,
 * restore the placement and start the watches.
 */
#include "app/MainWindow.h"

#include "analysis/KvError.h"
#include "app/AppMain.h"
#include "app/BrowserTab.h"
#include "app/DatabaseMenu.h"
#include "app/HelpMenu.h"
#include "app/WindowPlacement.h"
#include "app/StatusPanel.h"
#include "app/DesktopNotifier.h"
#include "watch/WatchScheduler.h"
#include "watch/WatchDialog.h"
#include "app/Sites.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/GridCommands.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"
#include "extract/Extractor.h"
#include "extract/PageFunctions.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <utility>

// The pictures live in the app library's resources, which a static library
// has to register itself (outside any namespace, as the macro declares a function).
static void initResources()
{
    Q_INIT_RESOURCE(app);
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    initResources();
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(tr("Karvista — объявления о продаже автомобилей"));
    setWindowIcon(QIcon(QStringLiteral(":/karvista/karvista.png")));
    m_programFolder = QCoreApplication::applicationDirPath();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);

    m_tabs = new QTabWidget(central);
    m_tabs->setObjectName(QStringLiteral("sstMain"));
    m_tabs->setAccessibleName(tr("Вкладки"));
    const QString izruk = Sites::izrukRoot();
    const QString chance = Sites::chanceRoot();
    // The order has to match the Tab constants: the loop's index picks the entry here, in captions
    // and in titles, and is also the tab's place in m_browsers. The second member is the name by
    // which setExtractor() and the other calls find a tab.
    const std::array<std::pair<BrowserTab::Site, QString>, 3> sites = {
        {{BrowserTab::Site::Izruk, QStringLiteral("Izruk")},
         {BrowserTab::Site::Chance, QStringLiteral("Chance")},
         {BrowserTab::Site::AnyPage, QStringLiteral("URL")}}};
    const QStringList captions = {tr("Извлечение объявлений с сервера ") + Sites::displayAddress(izruk),
                                  tr("Извлечение объявлений с сервера ") + Sites::displayAddress(chance),
                                  tr("Извлечение объявлений с любой html-страницы")};
    const QStringList titles = {Sites::hostName(izruk).toUpper(), Sites::hostName(chance).toUpper(), tr("ЛЮБОЙ URL")};
    for (int i = TabIzruk; i <= TabUrl; ++i) {
        const auto& [site, name] = sites[static_cast<size_t>(i)];
        auto* tab = new BrowserTab(site, name, captions[i], m_tabs, this);
        m_browsers[static_cast<size_t>(i)] = tab;
        m_tabs->addTab(tab, titles[i]);
    }
    // Three address boxes and browsers: a screen reader tells them apart by their tab.
    for (int i = TabIzruk; i <= TabUrl; ++i) {
        BrowserTab* tab = m_browsers[static_cast<size_t>(i)];
        tab->addressBox()->setAccessibleName(tr("Адрес, вкладка ") + m_tabs->tabText(i));
        tab->web()->setAccessibleName(tr("Страница, вкладка ") + m_tabs->tabText(i));
    }
    m_grid = new AdBrowser(m_tabs);
    // Sorting, layout, find, print, export, deleting and user fields.
    new GridCommands(m_grid, Db());
    // Added after the three browser tabs, so that its index is TabAnalysis, which the tests below
    // compare with.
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
    connect(m_status2, &StatusPanel::autoSized, this, &MainWindow::relayout);
    m_stopFill = new QToolButton(central);
    m_stopFill->setObjectName(QStringLiteral("cmdStopFill"));
    m_stopFill->setIcon(QIcon(QStringLiteral(":/karvista/stop.png")));
    m_stopFill->setToolTip(tr("Остановить заполнение (Esc)"));
    m_stopFill->setAccessibleName(m_stopFill->toolTip());
    // DatabaseMenu shows the button for the length of a fill. The click gets through because a
    // fill lets events run.
    m_stopFill->setVisible(false);
    connect(m_stopFill, &QToolButton::clicked, this, [] { Db().stopFill(); });
    bottom->addWidget(m_status1, 1);
    bottom->addWidget(m_stopFill, 0);
    bottom->addWidget(m_status2, 0);
    layout->addLayout(bottom);
    setCentralWidget(central);

    // Comes after the tabs, the grid and the Stop button, as the menus take these pointers and
    // read the current tab at once.
    buildMenus();
    connect(m_grid, &AdBrowser::adPageRequested, this, &MainWindow::openAdPage);
    connect(m_grid, &AdBrowser::databaseOpened, this, &MainWindow::enableWritingCommands);
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::tabSwitched);

    auto* notifier = new DesktopNotifier(this);
    m_watches = new WatchScheduler(Db(), notifier, this);
    // Needs m_watches, to which setNotifier() passes the notifier on.
    setNotifier(notifier);
    // Tells the scheduler whether the user comes first. Busy means locked tab headers, a fill, a
    // read-only database, or a tab whose extractor has a runState() above 0; a tab without an
    // extractor does not count.
    m_watches->setUserBusy([this] {
        // A file opened for reading only takes no watched ads: the watches wait.
        if (!m_tabsEnabled || Db().fillRunning() || Db().isReadOnly())
            return true;
        for (const BrowserTab* tab : m_browsers)
            if (tab->extractor() && tab->extractor()->runState() > 0)
                return true;
        return false;
    });
    connect(m_watches, &WatchScheduler::adsStored, this, &MainWindow::refreshAfterWatch);
    connect(m_grid, &AdBrowser::othersAddedAds, this, [this] {
        // Our own fill re-reads the grid when it ends.
        if (!Db().fillRunning())
            refreshAfterWatch();
    });
    // Database, text and html files dropped anywhere on the window (see eventFilter).
    setAcceptDrops(true);
    // Set on the application, not on this window: keys and drags are delivered to the child
    // widgets, and a filter on the window alone would miss those that a child takes for itself.
    qApp->installEventFilter(this);
    // The sizes are in twips, 1/1440 of an inch: at 96 dots per inch 11385 by 7995 makes 759 by
    // 533 pixels.
    resize(m_status1->twipsToPx(11385), m_status1->twipsToPx(7995));
}

MainWindow::~MainWindow()
{
    // Taken off before the members and child widgets go, so that no event is filtered by a
    // half-destroyed window.
    qApp->removeEventFilter(this);
}

void MainWindow::buildMenus()
{
    m_dbMenu = new DatabaseMenu(menuBar(), m_grid, m_stopFill, this);
    connect(m_dbMenu->watchAction(), &QAction::triggered, this, &MainWindow::showWatchDialog);
    connect(m_dbMenu->exitAction(), &QAction::triggered, this, [this] { close(); });

    // The ad browser's commands, where a desktop user looks for them; they
    // work on the "АНАЛИЗ" tab only, so that the keys reach the web pages elsewhere.
    QMenu* ads = menuBar()->addMenu(tr("&Объявления"));
    ads->setObjectName(QStringLiteral("mnuAds"));
    // Makes a menu entry that runs one grid command by its number. The entries are gathered in
    // m_gridActions, which updateGridActions() enables and disables with the tab.
    auto gridCommand = [this, ads](const QString& name, const QString& text, int command, const QKeySequence& keys) {
        QAction* action = ads->addAction(text);
        action->setObjectName(name);
        action->setShortcut(keys);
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
    // currentChanged tells of later switches only, so the state for the tab shown now is set by
    // hand.
    updateGridActions(m_tabs->currentIndex());
    connect(m_tabs, &QTabWidget::currentChanged, this, &MainWindow::updateGridActions);

    // Both lambdas run when help is asked for, not here, and the second only when the page could
    // not be handed to the desktop.
    m_help = new HelpMenu(
        menuBar(), this, [this] { return shippedPath(QStringLiteral("help/index.html")); },
        [this](const QUrl& page) {
            if (!m_tabsEnabled)
                return; // a run is under way on another tab
            m_tabs->setCurrentIndex(TabUrl);
            BrowserTab* tab = m_browsers[TabUrl];
            tab->addressBox()->setEditText(page.toString());
            tab->web()->setUrl(page);
        });
}

void MainWindow::setUrlOpener(std::function<bool(const QUrl&)> opener)
{
    m_help->setUrlOpener(std::move(opener));
}

void MainWindow::enableWritingCommands(bool readOnly)
{
    // The commands that write to the open file; reading ones stay as they are.
    const QString why = readOnly ? AdDatabase::readOnlyReason() : QString();
    // The actions are found by the object names that DatabaseMenu gives them. After a renaming
    // there findChild() returns null and the command would silently stay enabled.
    for (const char* name : {"mnuClearFields", "mnuFillFields", "mnuWatch"}) {
        if (auto* action = menuBar()->findChild<QAction*>(QLatin1String(name))) {
            action->setEnabled(!readOnly);
            action->setToolTip(readOnly ? why : action->text());
        }
    }
    // A menu shows no tooltips unless told to; they are switched on just while they hold the
    // reason for the disabled commands.
    if (auto* menu = menuBar()->findChild<QMenu*>(QStringLiteral("mnuDb")))
        menu->setToolTipsVisible(readOnly);
    for (BrowserTab* tab : m_browsers)
        tab->setReadOnlyReason(why);
}

void MainWindow::updateGridActions(int tab)
{
    for (QAction* action : std::as_const(m_gridActions))
        action->setEnabled(tab == TabAnalysis);
}

// Ignores case. An unknown name gives -1, which browserTab() turns into null; the calls built on
// it then do nothing or return false, null or an empty text.
int MainWindow::tabIndex(const QString& name) const
{
    for (size_t i = 0; i < m_browsers.size(); ++i)
        if (m_browsers[i]->name().compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

// All steps share one try: with an empty UrlList.txt the error is shown, the placement is not
// restored and the watches do not start.
void MainWindow::load()
{
    try {
        for (const BrowserTab* tab : m_browsers)
            tab->web()->setUrl(QUrl(QStringLiteral("about:blank")));
        const QStringList urls = readLines(shippedPath(QStringLiteral("UrlList.txt")));
        if (urls.isEmpty())
            throw KvError(QStringLiteral("Файл UrlList.txt пуст"));
        QComboBox* urlBox = m_browsers[TabUrl]->addressBox();
        urlBox->addItems(urls);
        // addItems() makes the first entry of an empty box current; this is undone, so that no
        // address stands there before the user picks one.
        urlBox->setCurrentIndex(-1);
        urlBox->setEditText(QString());
        restorePlacement(*this, [this](int twips) { return m_status1->twipsToPx(twips); });
        m_tabs->setCurrentIndex(TabIzruk);
        // setCurrentIndex() sends no signal when the tab is already the current one, so the switch
        // is handled by a direct call.
        tabSwitched(TabIzruk);
        m_watches->start();
    } catch (const std::exception& e) {
        showError(QStringLiteral("frmMain.Form_Load"), e);
    }
}

QString MainWindow::shippedPath(const QString& name) const
{
    // A copy beside the program wins over the one shippedFile() finds.
    const QString own = QDir(m_programFolder).filePath(name);
    return QFileInfo::exists(own) ? own : shippedFile(name);
}

// Runs when the database panel has changed its width. activate() lays the row out at once, so that
// the status panel gives up or takes the space in the same step.
void MainWindow::relayout()
{
    if (QLayout* layout = centralWidget()->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

BrowserTab* MainWindow::browserTab(const QString& name) const
{
    const int i = tabIndex(name);
    return i < 0 ? nullptr : m_browsers[static_cast<size_t>(i)];
}

void MainWindow::setExtractor(const QString& tab, Extractor* extractor)
{
    if (BrowserTab* browser = browserTab(tab))
        browser->setExtractor(extractor);
}

void MainWindow::setStartButtonStyle(const QString& tab, int buttonStyle, bool enabled)
{
    if (BrowserTab* browser = browserTab(tab))
        browser->setStartButtonStyle(buttonStyle, enabled);
}

bool MainWindow::isStartMode(const QString& tab) const
{
    const BrowserTab* browser = browserTab(tab);
    return browser && browser->isStartMode();
}

void MainWindow::setStartButtonEnabled(const QString& tab, bool enabled)
{
    // Style 0 is neither start nor stop mode, so the button keeps its mode and only its enabling
    // changes.
    if (BrowserTab* browser = browserTab(tab))
        browser->setStartButtonStyle(0, enabled);
}

void MainWindow::setTabsEnabled(bool enabled)
{
    // The tab headers only: the controls of the current tab, Stop above all, stay usable.
    m_tabsEnabled = enabled;
    m_tabs->tabBar()->setEnabled(enabled);
    // The user's run comes first: a watch under way waits for its end.
    if (!enabled && m_watches)
        m_watches->userRunBegins();
}

QWebEnginePage* MainWindow::page(const QString& tab) const
{
    QWebEngineView* view = web(tab);
    return view ? view->page() : nullptr;
}

void MainWindow::refreshGrid()
{
    m_grid->refresh();
}

QString MainWindow::addressText(const QString& tab) const
{
    QComboBox* box = addressBox(tab);
    return box ? box->currentText() : QString();
}

QString MainWindow::urlTextFile() const
{
    return m_browsers[TabUrl]->textFile();
}

QWebEngineView* MainWindow::web(const QString& tab) const
{
    const BrowserTab* browser = browserTab(tab);
    return browser ? browser->web() : nullptr;
}

QComboBox* MainWindow::addressBox(const QString& tab) const
{
    const BrowserTab* browser = browserTab(tab);
    return browser ? browser->addressBox() : nullptr;
}

// Handles a tab coming to the front. Ads listed on the analysis tab are marked as seen when it is
// left; then either the missing database is reported, or the page goes to its extractor, or the
// grid is brought up to date.
void MainWindow::tabSwitched(int index)
{
    // Leaving the analysis tab: what it listed counts as seen.
    const int left = std::exchange(m_shownTab, index);
    if (left == TabAnalysis && index != TabAnalysis)
        ignoringErrors([this] { m_grid->markLooked(); }); // a nicety: the ads stay marked new
    // The tab switch reports nothing.
    ignoringErrors([this, index] {
        // The message is held back while the status line says that a database is being opened
        // ("Открываем") and while the window is not visible. The switch then goes on to the tab's
        // own work below.
        if (!Db().isOpen() && !userIo().statusText().startsWith(QStringLiteral("Открываем"), Qt::CaseInsensitive) &&
            isVisible()) {
            userIo().notify(QStringLiteral("Отсутствует соединение с БД. Вам надо сначала открыть какую-либо Вашу "
                                           "БД или демо-БД."));
            m_grid->enableControls(false);
            return;
        }
        if (index >= TabIzruk && index <= TabUrl) {
            m_browsers[static_cast<size_t>(index)]->callExtractor(true);
        } else if (index == TabAnalysis) {
            // A filled grid is not read again at each visit, only when refreshAfterWatch() has
            // left the stale mark.
            if (!m_grid->hasRows() || m_gridStale) {
                // Cleared before events run and the grid is read: ads that arrive in the meantime
                // can set it again.
                m_gridStale = false;
                userIo().processEvents();
                m_grid->refresh();
            } else {
                showStatus(QStringLiteral("Готово"));
            }
            if (QTableView* grid = m_grid->adGrid())
                grid->setFocus();
        }
    });
}

// The local file a drag carries (the first one); empty for anything else.
static QString draggedFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return QString();
    // isFile() leaves folders out. A web link is passed over rather than ending the search, so a
    // link followed by a file gives the file.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            return url.toLocalFile();
    return QString();
}

bool MainWindow::dragged(QWidget* widget, QEvent* event)
{
    // Files are taken anywhere in the window, over the web pages too (which would show them instead).
    if (!widget || widget->window() != this)
        return false;
    // The enter and move events derive from QDropEvent, so one cast serves all three types.
    auto* drag = static_cast<QDropEvent*>(event);
    const QString file = draggedFile(drag->mimeData());
    // Left to the widget under the pointer, as with text dragged into an address box.
    if (file.isEmpty())
        return false;
    // Enter and move have to be accepted, or no drop would follow. Returning true keeps the event
    // from the widget below.
    if (event->type() != QEvent::Drop) {
        drag->setDropAction(Qt::CopyAction);
        drag->accept();
        return true;
    }
    // Copy, so that the program the file comes from does not take the drop for a move and remove
    // its original.
    drag->setDropAction(Qt::CopyAction);
    drag->accept();
    // The drop's own event returns before a message box or a database opens.
    QTimer::singleShot(0, this, [this, file] { openDroppedFile(file); });
    return true;
}

void MainWindow::openDroppedFile(const QString& path)
{
    // A run, a fill or a modal question under way: nothing changes under it.
    if (!m_tabsEnabled || Db().fillRunning() || QApplication::activeModalWidget())
        return;
    try {
        // The detected type or the suffix alone is enough for a match. The suffix is put in lower
        // case first, so "PAGE.HTM" counts as html. The database test comes before the other two
        // and ends the work when it matches.
        const QString type = QMimeDatabase().mimeTypeForFile(path).name();
        const QString suffix = QFileInfo(path).suffix().toLower();
        // A database by its content or its name: a damaged one gets the open's own message.
        if (looksLikeSqliteFile(path) || type == QLatin1String("application/vnd.sqlite3") ||
            suffix == QLatin1String("sqlite")) {
            m_dbMenu->openDatabase(path);
            return;
        }
        const bool text = type == QLatin1String("text/plain") || suffix == QLatin1String("txt");
        const bool html = type == QLatin1String("text/html") || type == QLatin1String("application/xhtml+xml") ||
                          suffix == QLatin1String("htm") || suffix == QLatin1String("html");
        if (!text && !html) {
            userIo().notify(QStringLiteral("Файл ") + QDir::toNativeSeparators(path) +
                            QStringLiteral(" не является ни базой данных, ни текстовым файлом, ни html-страницей."));
            return;
        }
        // As if the path had been typed into the any-page tab's address box.
        m_tabs->setCurrentIndex(TabUrl);
        BrowserTab* tab = m_browsers[TabUrl];
        tab->addressBox()->setEditText(path);
        tab->go();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

// Called for the events of the whole program, so the cheap test of the type comes first. False
// lets an event go on to its receiver, true ends it here.
bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)
        return dragged(qobject_cast<QWidget*>(watched), event);
    if (type != QEvent::KeyPress)
        return false;
    // Keys are previewed for the whole window: handle each press once, at the
    // widget it is delivered to first (the focus widget, or the window itself).
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events also pass through objects that are not widgets, for which the cast gives null, and
    // through other windows such as dialogs, whose keys are not ours.
    if (!widget || widget->window() != this)
        return false;
    // A key that a widget ignores goes on to its parent and meets the filter again at each level.
    // Without this test one press of Space could call the extractor several times.
    QWidget* first = focusWidget() ? focusWidget() : this;
    if (widget != first)
        return false;
    // Exceptions must not pass through Qt's event delivery, so they are reported here and the key
    // counts as used.
    try {
        return keyPressed(static_cast<QKeyEvent*>(event));
    } catch (const std::exception& e) {
        showError(QString(), e);
        return true;
    }
}

// Returns true when the key is used up and false when the focused control should still get it.
bool MainWindow::keyPressed(QKeyEvent* event)
{
    // Keeps just the four modifiers that matter. The keypad flag, for one, would otherwise spoil
    // the exact comparisons below.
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
        // Exact comparison: Shift+F2 or Ctrl+F2 will do, both modifiers together will not.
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
    // The modifiers are not looked at, so Shift+F5 refreshes the grid too, beyond the plain F5 of
    // the menu.
    case Qt::Key_F5:
        if (tab == TabAnalysis) {
            m_grid->refresh();
            return true;
        }
        return false;
    case Qt::Key_Space:
        if (tab >= TabIzruk && tab <= TabUrl)
            m_browsers[static_cast<size_t>(tab)]->callExtractor(false);
        return false; // the key goes on to the focused control
    // Disabling the tab bar stops clicks on the headers but not the keys that switch tabs. With
    // Ctrl these four are swallowed during a run; without it they go on to the control, so that a
    // page can still be scrolled.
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

void MainWindow::switchToAdvancedMode()
{
    m_advanced = true;
    m_dbMenu->showAdvancedCommands();
    userIo().notify(QStringLiteral("Включен продвинутый режим. В меню \"База данных\" Вы найдете новые пункты."));
    if (QTableView* grid = m_grid->adGrid()) {
        if (QAbstractItemModel* model = grid->model()) {
            // Keeps the user's row and moves to its first column. With no current cell row 0 is
            // taken, and the count is tested because an empty grid has no such row.
            const int row = grid->currentIndex().isValid() ? grid->currentIndex().row() : 0;
            if (model->rowCount() > 0)
                grid->setCurrentIndex(model->index(row, 0));
        }
    }
}

void MainWindow::openAdPage(const QUrl& url)
{
    // An ad without a usable address leaves the tabs as they are.
    if (url.isEmpty() || !url.isValid())
        return;
    BrowserTab* tab = m_browsers[TabUrl];
    m_tabs->setCurrentIndex(TabUrl);
    // A text file is converted again, as when its path is typed.
    tab->addressBox()->setEditText(url.isLocalFile() ? url.toLocalFile() : url.toString());
    tab->go();
}

// Swaps the notifier. A click on the old one's messages no longer brings the window forward, but
// the old object is not deleted here, and it has to be alive at this call because it is
// disconnected first. Null is allowed and leaves no clicks to react to.
void MainWindow::setNotifier(Notifier* notifier)
{
    if (m_notifier)
        disconnect(m_notifier, &Notifier::activated, this, &MainWindow::showNewAds);
    m_notifier = notifier;
    m_watches->setNotifier(notifier);
    if (notifier)
        connect(notifier, &Notifier::activated, this, &MainWindow::showNewAds);
}

// Gives the address and title of the any-page tab's page. Both are empty for a blank page and for
// an address that ends with tempHtmlName(), in whatever case.
std::pair<QString, QString> MainWindow::currentUrlPage() const
{
    const QWebEngineView* view = m_browsers[TabUrl]->web();
    const QString address = view->url().toString();
    if (!BrowserTab::isRealAddress(address) || address.endsWith(tempHtmlName(), Qt::CaseInsensitive))
        return {};
    return {address, view->title()};
}

// Answers a click on a notification. Switching the tab is enough to list the new ads, as
// tabSwitched() reads the grid again when it is stale. During a run, or with no database open, the
// window comes forward but the tab stays.
void MainWindow::showNewAds()
{
    // Raising and activating would leave a minimized window minimized, so it is restored first.
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
    // The ads added since the user last left the tab are marked there.
    if (m_tabsEnabled && Db().isOpen())
        m_tabs->setCurrentIndex(TabAnalysis);
}

// Brings stored ads into the grid now or later. On another tab it only leaves the stale mark for
// tabSwitched(); while the user is typing it leaves the mark and tries again; otherwise it
// refreshes at once.
void MainWindow::refreshAfterWatch()
{
    QWidget* focus = QApplication::focusWidget();
    // Focus in the table itself is no editing. Focus in another widget inside the grid, such as a
    // cell's editor, is, and a refresh could take away what is being typed.
    const bool editing = focus && m_grid->isAncestorOf(focus) && !qobject_cast<QAbstractItemView*>(focus);
    if (m_tabs->currentIndex() != TabAnalysis) {
        m_gridStale = true;
        return;
    }
    if (editing) {
        m_gridStale = true;
        // Repeats every 5000 ms for as long as the editing lasts. The mark and the tab are tested
        // again, because a tab switch may have refreshed the grid in the meantime or the user may
        // have left it.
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
            userIo().notify(QStringLiteral("Отсутствует соединение с БД. Вам надо сначала открыть какую-либо Вашу "
                                           "БД или демо-БД."));
            return;
        }
        // The page is passed as a function, so its address and title are read when the dialog asks
        // for them.
        WatchDialog dialog(
            Db(), m_watches, [this] { return currentUrlPage(); }, this);
        dialog.exec();
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // The watches are told to stop before the database is compacted and the program is ended.
    m_watches->stop();
    m_watches->userRunBegins();
    // Closing goes on whatever a step of it says: the window always closes.
    ignoringErrors([this] { savePlacement(*this); });
    // Each step has its own ignoringErrors(): a failed compacting does not keep endProgram() from
    // running.
    ignoringErrors([] {
        if (Db().compactNeeded())
            Db().compactDb(false);
    });
    ignoringErrors([] { endProgram(); });
    event->accept();
}
