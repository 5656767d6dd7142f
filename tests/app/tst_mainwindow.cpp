// The main window's wiring through real widgets and real browsers: the keys,
// going to an address on each tab, the Start/Stop button, the page events
// passed to the tab's extractor, the placement kept between runs, the tab
// switch without a database, and closing.
#include "app/AppMain.h"
#include "app/StatusPanel.h"
#include "app/MainWindow.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/FilterListModel.h"
#include "app/DatabaseMenu.h"
#include "app/RecentDatabases.h"
#include "db/AdDatabase.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"
#include "extract/Extractor.h"
#include "tests/app/RecordingUserIo.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace {

// An extractor that follows the protocol with the host and counts the calls.
class FakeExtractor : public Extractor
{
public:
    // The host is kept by reference and called from startExtraction and endExtraction, so neither
    // may be called once the window is gone.
    FakeExtractor(ExtractorHost& host, QString tab) : m_host(host), m_tab(std::move(tab)) {}
    int started = 0;
    int ended = 0;
    QList<bool> pages; // the tabWasClicked of every documentComplete

    // Makes the calls to the host that a run begins with: the tab's button becomes an enabled Stop
    // button (style 2) and the other tabs are locked. From then on runState() gives 1, which the
    // window takes as a run in progress.
    void startExtraction() override
    {
        ++started;
        m_host.setStartButtonStyle(m_tab, 2, true);
        m_host.setTabsEnabled(false);
        m_state = 1;
    }
    // Undoes startExtraction: the button goes back to style 1 but disabled, and the tabs are
    // unlocked. The state is cleared before the host is called, so a host asking runState()
    // meanwhile already sees the run ended.
    void endExtraction() override
    {
        ++ended;
        m_state = 0;
        m_host.setStartButtonStyle(m_tab, 1, false);
        m_host.setTabsEnabled(true);
    }
    void documentComplete(bool tabWasClicked) override { pages << tabWasClicked; }
    // Filled only when the window reports a failed page to the extractor, so an empty list means
    // that it was not told.
    void loadFailed(const QString& address) override { failedPages << address; }
    int runState() const override { return m_state; }
    QStringList failedPages;

private:
    ExtractorHost& m_host;
    QString m_tab;
    // 0 when idle, 1 between startExtraction and endExtraction.
    int m_state = 0;
};

// The status line after a confirmed stop. It is compared in full, so the tests notice any change
// of the wording.
const QString Stopped =
    QStringLiteral("Остановлено. Вычисляемые поля не были заполнены. Чтобы заполнить их вручную, нажмите Shift+F2.");

} // namespace

// Runs the real main window against a local web server, with fake extractors on its three tabs and
// a recorder in place of the modal boxes. Each test prepares settings and files first, then calls
// openWindow, acts through keys, clicks, drops or signals, and reads the outcome from widgets, the
// recorder, the extractors or the database file. Page loads are asynchronous, so their outcomes
// are awaited with a time limit. Tests of the program's start leave the loading to startUp. The
// database and the settings are shared by the process, so init and cleanup renew them around every
// data row.
class TestMainWindow : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<RecordingUserIo> m_io;
    // The window is given these as raw pointers, so the test owns them and must keep them alive as
    // long as the window.
    std::unique_ptr<FakeExtractor> m_izruk;
    std::unique_ptr<FakeExtractor> m_chance;
    std::unique_ptr<FakeExtractor> m_url;

    QString path(const QString& name) const { return m_dir->filePath(name); }

    // The placement is one line of five numbers: a flag for maximised, then left, top, width and
    // height. Call this before openWindow, as the line is read while the window loads.
    void setPlacement(const QString& value)
    {
        UserSettings::instance().setValue(QStringLiteral("Settings"), QStringLiteral("F"), value);
    }
    QString placement() const
    {
        return UserSettings::instance().value(QStringLiteral("Settings"), QStringLiteral("F"));
    }

    // Builds and loads the window as start-up does, with fake extractors on the three tabs.
    void openWindow(bool load = true)
    {
        m_window = std::make_unique<MainWindow>();
        m_window->setProgramFolder(m_dir->path());
        m_io = std::make_unique<RecordingUserIo>(m_window.get(), m_window->statusPanel(), m_window->databasePanel(),
                                                 m_window->adBrowser());
        m_io->install();
        // The window is itself the host, so it has to exist before the extractors do.
        m_izruk = std::make_unique<FakeExtractor>(*m_window, QStringLiteral("Izruk"));
        m_chance = std::make_unique<FakeExtractor>(*m_window, QStringLiteral("Chance"));
        m_url = std::make_unique<FakeExtractor>(*m_window, QStringLiteral("URL"));
        // The extractors are set before load(), whose tab switch already passes an event to the
        // one on the first tab.
        m_window->setExtractor(QStringLiteral("Izruk"), m_izruk.get());
        m_window->setExtractor(QStringLiteral("Chance"), m_chance.get());
        m_window->setExtractor(QStringLiteral("URL"), m_url.get());
        // Tests that call startUp pass false, so that the window is not loaded beforehand.
        if (load)
            m_window->load();
        // What the loading's tab switch handed to the first tab's extractor is not the tests' business.
        m_izruk->pages.clear();
    }

    // Keys are previewed at the widget they reach first.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // When nothing in the window has the focus the key goes to the window itself, since
        // keyClick needs a widget.
        QWidget* target = m_window->focusWidget() ? m_window->focusWidget() : m_window.get();
        QTest::keyClick(target, key, modifiers);
    }

    QToolButton* button(const QString& name) const { return m_window->findChild<QToolButton*>(name); }

    // Waits until the tab's browser shows address and the window has put it into the box.
    bool loaded(const QString& tab, const QString& address)
    {
        // Both conditions are needed: the view's address can change before the window has copied
        // it into the box. Gives false after 30 seconds.
        QWebEngineView* view = m_window->web(tab);
        return QTest::qWaitFor(
            [&] { return view->url().toString() == address && m_window->addressText(tab) == address; }, 30000);
    }

private slots:
    void initTestCase() { IsolateUserFolders(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        UserSettings::instance().setFile(path(QStringLiteral("Karvista.ini")));
        // A new server for each row starts with an empty list of requests, so a test can rely on
        // the first one being its own.
        m_server = std::make_unique<FixtureServer>();
        QVERIFY(m_server->start());
        // The page declares UTF-8 because the Cyrillic literals are sent as the bytes they have in
        // this source.
        const QByteArray page = "<html><head><meta charset=\"utf-8\"><title>Страница</title></head>"
                                "<body><p>Продаю ВАЗ 2107</p></body></html>";
        m_server->serve(QStringLiteral("/russian/"), page);
        m_server->serve(QStringLiteral("/find/form/"), page);
        m_server->serve(QStringLiteral("/other.html"), page);
        // Both sites are pointed at the local server before any window exists, so going to a
        // site's usual address stays on this machine.
        UserSettings::instance().setValue(QStringLiteral("Sites"), QStringLiteral("Izruk"), m_server->baseUrl());
        UserSettings::instance().setValue(QStringLiteral("Sites"), QStringLiteral("Chance"), m_server->baseUrl());
        // The two lines here are the two entries that later tests expect in the box of the
        // any-page tab. The line ends are CR LF, which the reader has to cope with.
        writeBytes(path(QStringLiteral("UrlList.txt")), "http://127.0.0.1:1/a.html\r\nhttp://127.0.0.1:1/b.html\r\n");
    }

    // The window is destroyed before the extractors because it holds plain pointers to them. Their
    // own destructors do not call the host, so they may outlive it. The server stays until no
    // browser is left, and the folder goes last.
    void cleanup()
    {
        Db().closeConnection();
        m_window.reset();
        m_io.reset();
        m_izruk.reset();
        m_chance.reset();
        m_url.reset();
        m_server.reset();
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    void placementSurvivesRestart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("maximised");
        // Stored units are 15 to a pixel: 1500 and 1200 give the position 100, 80, and 12000 by
        // 9000 gives 800 by 600.
        QTest::newRow("normal window") << QStringLiteral("0 1500 1200 12000 9000") << false;
        // The flag wins over the numbers: 150 by 150 units would be a window of 10 by 10 pixels.
        QTest::newRow("maximised whatever the size") << QStringLiteral("1 0 0 150 150") << true;
    }
    void placementSurvivesRestart()
    {
        QFETCH(QString, stored);
        QFETCH(bool, maximised);
        setPlacement(stored);
        openWindow();
        // Checked before show(), so the state can only come from the stored placement and not from
        // the window manager.
        QCOMPARE(m_window->isMaximized() || (m_window->windowState() & Qt::WindowMaximized), maximised);
        QCOMPARE(m_window->findChild<QComboBox*>(QStringLiteral("cboURLAddress"))->count(), 2);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        if (!maximised) {
            QCOMPARE(m_window->pos(), QPoint(100, 80));
            QCOMPARE(m_window->size(), QSize(800, 600));
        }
        // Closing writes the placement back to the settings.
        m_window->close();
        // For a maximised window only the flag is compared, as the numbers after it need not be
        // the stored ones. A normal window must give back exactly the same line, so pixels and
        // stored units have to convert both ways without loss.
        if (maximised)
            QVERIFY2(placement().startsWith(QStringLiteral("1 ")), qPrintable(placement()));
        else
            QCOMPARE(placement(), stored);
    }

    void malformedPlacementIsReported()
    {
        // The third value is no number and two more are absent, so reading the placement fails
        // while the window loads.
        setPlacement(QStringLiteral("0 10 x"));
        openWindow();
        QCOMPARE(m_io->errors.size(), 1);
        // The start of the message names the step that failed. One error and no more shows that
        // the failure is reported a single time.
        QVERIFY2(m_io->errors[0].startsWith(QStringLiteral("ERROR in frmMain.Form_Load: ")),
                 qPrintable(m_io->errors[0]));
        // The address list was read before the failing step.
        QCOMPARE(m_window->addressBox(QStringLiteral("URL"))->count(), 2);
    }

    void advancedModeKeys_data()
    {
        // The modifiers travel as an int, because that type needs no registration to be used in a
        // data column.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("advanced");
        QTest::newRow("Shift+F2") << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+F2") << int(Qt::ControlModifier) << true;
        // Shift and Ctrl each work alone but not together, so the modifiers must be compared as a
        // whole and not tested bit by bit.
        QTest::newRow("Ctrl+Shift+F2 does nothing") << int(Qt::ControlModifier | Qt::ShiftModifier) << false;
        QTest::newRow("F2 alone") << int(Qt::NoModifier) << false;
    }
    void advancedModeKeys()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, advanced);
        openWindow();
        auto* clear = m_window->findChild<QAction*>(QStringLiteral("mnuClearFields"));
        auto* fill = m_window->findChild<QAction*>(QStringLiteral("mnuFillFields"));
        QVERIFY(!clear->isVisible() && !fill->isVisible());
        press(Qt::Key_F2, Qt::KeyboardModifiers(modifiers));
        // The second press shows that the key does not toggle: the two menu items stay visible and
        // the message simply appears again, hence two equal notices below.
        press(Qt::Key_F2, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(clear->isVisible(), advanced);
        QCOMPARE(fill->isVisible(), advanced);
        const QString message =
            QStringLiteral("Включен продвинутый режим. В меню \"База данных\" Вы найдете новые пункты.");
        QCOMPARE(m_io->notices, advanced ? QStringList({message, message}) : QStringList());
    }

    void newDatabaseNeedsAnOpenOne()
    {
        openWindow();
        // No database has been opened, so the command must stop at the notice. Comparing the whole
        // list also proves that there is just one.
        m_window->findChild<QAction*>(QStringLiteral("mnuCreateDb"))->trigger();
        QCOMPARE(m_io->notices,
                 QStringList(QStringLiteral("Новая БД создается на основе структуры текущей БД, поэтому Вы не можете "
                                            "создать новую БД не имея соединения с какой-либо БД. Вам надо сначала "
                                            "открыть какую-либо Вашу БД или демо-БД.")));
    }

    void goWithEmptyBoxLoadsBlank()
    {
        openWindow();
        QComboBox* box = m_window->addressBox(QStringLiteral("Izruk"));
        // Spaces alone count as an empty box, which is replaced by about:blank before going.
        box->setEditText(QStringLiteral("   "));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCOMPARE(box->currentText(), QStringLiteral("about:blank"));
        QTRY_COMPARE_WITH_TIMEOUT(m_window->web(QStringLiteral("Izruk"))->url().toString(),
                                  QStringLiteral("about:blank"), 30000);
        // The blank page is loaded like any other, yet it must not reach the extractor as a
        // finished page.
        QVERIFY(m_izruk->pages.isEmpty());
    }

    // An address of another scheme than http, https and file is refused at
    // once with a message, and the browser is not given it.
    void addressOfAnotherSchemeIsRefused_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("address");
        QTest::newRow("javascript") << "URL"
                                    << "javascript:alert(1)";
        QTest::newRow("data") << "URL"
                              << "data:text/html,<p>ВАЗ 2107</p>";
        QTest::newRow("ftp") << "URL"
                             << "ftp://example.org/ads.html";
        // The rule holds on a site's own tab too, not just on the tab that takes any page.
        QTest::newRow("first site") << "Izruk"
                                    << "javascript:void(0)";
    }
    void addressOfAnotherSchemeIsRefused()
    {
        QFETCH(QString, tab);
        QFETCH(QString, address);
        openWindow();
        QWebEngineView* view = m_window->web(tab);
        m_io->errors.clear();
        m_window->addressBox(tab)->setEditText(address);
        // The object name is put together from the tab: "URL" gives cmdURLGo and "Izruk" gives
        // cmdIzrukGo.
        button(QStringLiteral("cmd") + tab + QStringLiteral("Go"))->click();
        QCOMPARE(m_io->errors.size(), 1);
        QVERIFY2(m_io->errors.first().contains(QStringLiteral("«") + address + QStringLiteral("» не открывается")),
                 qPrintable(m_io->errors.first()));
        // There is no event to wait for when nothing should happen, so a navigation started by
        // mistake gets a short while to show itself.
        QTest::qWait(200);
        // The part before the first colon is the scheme, so "javascript:alert(1)" is checked as
        // "javascript". The view must not be at any address beginning with it.
        QVERIFY2(!view->url().toString().startsWith(address.section(QLatin1Char(':'), 0, 0)),
                 qPrintable(view->url().toString()));
        QVERIFY(m_io->statusText() != QStringLiteral("Переходим..."));
    }

    void secondSiteGoesWithoutDescription()
    {
        openWindow();
        QComboBox* box = m_window->addressBox(QStringLiteral("Chance"));
        QCOMPARE(box->count(), 2);
        box->setCurrentIndex(1);
        // An entry is an address followed by a description in brackets. The description is for the
        // user and has to be cut off before the address is loaded.
        QVERIFY(box->currentText().endsWith(QStringLiteral(" (Импортные легковые а\\м)")));
        button(QStringLiteral("cmdChanceGo"))->click();
        const QString address = m_server->baseUrl() + QStringLiteral("/find/form/?THEME=06-212");
        QVERIFY(loaded(QStringLiteral("Chance"), address));
        // False says that the event came from a loaded page and not from a click on the tab.
        QCOMPARE(m_chance->pages, QList<bool>({false}));
        // This being the first request also shows that opening the window asked the server for
        // nothing.
        QCOMPARE(m_server->requests().first().query.queryItemValue(QStringLiteral("THEME")), QStringLiteral("06-212"));
    }

    void failedPageReachesNoExtractor()
    {
        openWindow();
        QWebEngineView* view = m_window->web(QStringLiteral("URL"));
        // The spy is connected before the click, so a load that fails very quickly is not missed.
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        // A port of this machine on which nothing listens.
        m_window->addressBox(QStringLiteral("URL"))->setEditText(QStringLiteral("http://127.0.0.1:9/"));
        button(QStringLiteral("cmdURLGo"))->click();
        // The argument of loadFinished is false for a failed load, so this waits for the failure
        // itself and not for just any finished load.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() && !finished.last().at(0).toBool(), 30000);
        QVERIFY(m_url->pages.isEmpty());
        // Outside a run the line says which page failed, never "Готово".
        QCOMPARE(m_io->statusText(), QStringLiteral("Страница не загрузилась: http://127.0.0.1:9/"));
        // With runState() at 0 the window reports the failure on the status line alone and leaves
        // the extractor out.
        QVERIFY(m_url->failedPages.isEmpty());

        // During a run the running extractor is told, so that the run ends.
        m_url->startExtraction();
        // The earlier failure is dropped from the spy, otherwise the wait below would be satisfied
        // at once by the old entry.
        finished.clear();
        m_window->addressBox(QStringLiteral("URL"))->setEditText(QStringLiteral("http://127.0.0.1:9/again"));
        button(QStringLiteral("cmdURLGo"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
        // Waited for separately, because the extractor may be told only after the spy has seen the
        // load finish. The different path proves that it is the second page that is reported.
        QTRY_COMPARE_WITH_TIMEOUT(m_url->failedPages, QStringList{QStringLiteral("http://127.0.0.1:9/again")}, 5000);
        QVERIFY(m_url->pages.isEmpty());
    }

    // Fill from the menu: a busy file reaches the error box and never the
    // success text; the Stop button beside the progress stops a long fill,
    // keeping what was written.
    void fillFromTheMenu()
    {
        const QString db = path(QStringLiteral("ads.sqlite"));
        QStringList values;
        // 5000 different ads, enough for the fill to be still running when the stop arrives. The
        // year goes round through 1980 to 1999, so ad 25 gets 1985, and the running number keeps
        // the texts apart.
        for (int i = 0; i < 5000; ++i)
            values << QStringLiteral("('ВАЗ 2107, %1 г.в., белый, т. 312-45-67 №%2', 'Изрук', '', '')")
                          .arg(1980 + i % 20)
                          .arg(i);
        QVERIFY(makeDb(db, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
                               values.join(QLatin1Char(','))));
        openWindow();
        QString name = db;
        Db().connectToDb(name);
        QAction* fill = m_window->findChild<QAction*>(QStringLiteral("mnuFillFields"));
        {
            sqlite3* other = nullptr;
            sqlite3_open(QFile::encodeName(db).constData(), &other);
            // A second connection takes the write lock. IMMEDIATE takes it at once, where a plain
            // BEGIN would wait for the first write, so the fill finds the file busy.
            QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
            // The command asks before it fills. Without a queued answer the recorder says No and
            // nothing would be tried.
            m_io->answers.enqueue(true);
            // trigger() returns only when the command has ended, so the lock is held for the whole
            // attempt and can be released right after it.
            fill->trigger();
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
        QCOMPARE(m_io->errors.size(), 1);
        // The message has to name the file and say that it is busy.
        QVERIFY2(m_io->errors.first().contains(db) && m_io->errors.first().contains(QStringLiteral("занят")),
                 qPrintable(m_io->errors.first()));
        QVERIFY(m_io->statusText() != QStringLiteral("Заполнили."));
        QVERIFY(!m_window->stopFillButton()->isVisible());

        // A button inside a hidden window is never visible, so the window must be shown before the
        // checks on the Stop button mean anything.
        m_window->show();
        // Queued before the fill starts. The timer fires when the fill lets events through, and
        // that is the only moment at which a click can reach a command that has not returned yet.
        QTimer::singleShot(0, m_window.get(), [this] {
            QVERIFY(m_window->stopFillButton()->isVisible());
            m_window->stopFillButton()->click();
        });
        m_io->answers.enqueue(true);
        fill->trigger();
        // The click is handled inside the fill, which ends at a fixed count: 2048 ads filled and
        // 2952 left alone. With fewer than 2048 ads there would be nothing to stop.
        QVERIFY2(m_io->statusText().startsWith(QStringLiteral("Остановлено. Заполнено объявлений: 2048 из 5000")),
                 qPrintable(m_io->statusText()));
        QVERIFY(!m_window->stopFillButton()->isVisible());
        // The count in the database agrees with the one on the status line, so what was filled
        // before the stop has been kept.
        QCOMPARE(
            runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NOT NULL"))
                .toInt(),
            2048);
    }

    // "Открыть страницу объявления" opens the page an ad was read from in
    // the any-page tab; an ad without one offers nothing.
    void adPageOpensInTheUrlTab()
    {
        const QString db = path(QStringLiteral("ads.sqlite"));
        const QString page = m_server->baseUrl() + QStringLiteral("/other.html");
        // The first ad has a page on the local server and the second an empty address, giving rows
        // 0 and 1 of the grid.
        QVERIFY(makeDb(db, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, SourceUrl) VALUES "
                                          "('ВАЗ 2107, 1995 г.', 'x', '%1'), ('ГАЗ 3110, 2001 г.', 'y', '');")
                               .arg(page)));
        openWindow();
        QString name = db;
        Db().connectToDb(name);
        m_window->adBrowser()->refresh();
        QCOMPARE(m_window->adBrowser()->adPageUrl(1), QUrl());
        const QUrl url = m_window->adBrowser()->adPageUrl(0);
        QCOMPARE(url, QUrl(page));
        // The test emits the grid's signal itself, which stands for picking the command from the
        // menu and leaves only the window's handling to be checked.
        emit m_window->adBrowser()->adPageRequested(url);
        QCOMPARE(m_window->tabWidget()->currentIndex(), int(MainWindow::TabUrl));
        QVERIFY(loaded(QStringLiteral("URL"), page));
    }

    // A database on read-only media is browsed: the panel says so, filters
    // work, and every command that would write is off with a tooltip saying
    // why, until a writable database is opened.
    void readOnlyDatabaseIsBrowsed()
    {
        const QString db = path(QStringLiteral("ro.sqlite"));
        QVERIFY(makeDb(db, QStringLiteral("INSERT INTO tblAd (Ad, Price) VALUES ('ВАЗ 2107, 1995 г.', 2000), "
                                          "('ГАЗ 3110, 2001 г.', 3000);")));
        // Made before the read-only part begins, so that the last step can move from one database
        // to the other in the same window.
        const QString writable = path(QStringLiteral("rw.sqlite"));
        QVERIFY(makeDb(writable));
        // Taken before the file is opened, to compare byte for byte at the end.
        const QByteArray before = fileBytes(db);
        ReadOnlyFile readOnly(db);
        // The superuser may write in spite of file permissions, so the test is skipped when the
        // file could not really be protected.
        if (!readOnly.made())
            QSKIP("file permissions do not bind the superuser and chattr is not available");
        openWindow();
        QString name = db;
        Db().connectToDb(name);
        QVERIFY(Db().isReadOnly());
        QVERIFY(m_io->errors.isEmpty());
        QVERIFY(m_window->databasePanel()->text().endsWith(QStringLiteral(" (только для чтения)")));
        AdBrowser* grid = m_window->adBrowser();
        QCOMPARE(grid->adModel()->adCount(), 2);
        QCOMPARE(grid->adModel()->rowCount(), 2); // no new line
        // The cells themselves must refuse editing too, since a grid can be edited without any of
        // the buttons.
        QVERIFY(!(grid->adModel()->flags(grid->adModel()->index(0, 1)) & Qt::ItemIsEditable));

        const QString why = AdDatabase::readOnlyReason();
        for (const char* command : {"cmdAdd", "cmdEdit", "cmdDelete", "cmdDeleteAll"}) {
            QVERIFY2(!button(QLatin1String(command))->isEnabled(), command);
            // The reason is added behind the button's usual tooltip, hence endsWith. The menu
            // commands below carry the reason alone and are compared whole.
            QVERIFY2(button(QLatin1String(command))->toolTip().endsWith(why), command);
        }
        // Commands that only read, and the filter that stays in memory, remain available.
        for (const char* command : {"cmdRefresh", "cmdFind", "cmdAddFilter", "cmdPrint", "cmdExport", "cmdChart"})
            QVERIFY2(button(QLatin1String(command))->isEnabled(), command);
        for (const char* command : {"mnuFillFields", "mnuClearFields", "mnuWatch"}) {
            const auto* action = m_window->findChild<QAction*>(QLatin1String(command));
            QVERIFY2(action && !action->isEnabled() && action->toolTip() == why, command);
        }
        // No run can start; the tab's button says why.
        m_window->setStartButtonEnabled(QStringLiteral("URL"), true);
        // The button was just asked to be enabled, so this shows that the read-only state
        // overrides the request.
        QVERIFY(!button(QStringLiteral("cmdURLStart"))->isEnabled());
        QVERIFY(button(QStringLiteral("cmdURLStart"))->toolTip().endsWith(why));
        QVERIFY(m_window->isStartMode(QStringLiteral("URL")));

        // A filter row is added and applied, in this session only.
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        grid->runCommand(AdBrowser::CmdAddFilter);
        // The new filter row appears although it cannot be stored, and no error is raised for
        // that.
        QCOMPARE(grid->filterModel()->filterCount(), 1);
        QVERIFY(m_io->errors.isEmpty());

        Db().closeConnection();
        // Compared after closing, so that anything written while the database was being closed
        // would be noticed as well.
        QCOMPARE(fileBytes(db), before);
        name = writable;
        Db().connectToDb(name);
        QVERIFY(!Db().isReadOnly());
        QVERIFY(button(QStringLiteral("cmdDelete"))->isEnabled());
        // Back to the plain text: the reason must be taken off again, not just hidden by enabling
        // the button.
        QCOMPARE(button(QStringLiteral("cmdDelete"))->toolTip(), QStringLiteral("Удалить"));
        QVERIFY(m_window->findChild<QAction*>(QStringLiteral("mnuWatch"))->isEnabled());
        // The same request that was overridden for the read-only database now takes effect.
        m_window->setStartButtonEnabled(QStringLiteral("URL"), true);
        QVERIFY(button(QStringLiteral("cmdURLStart"))->isEnabled());
        QCOMPARE(button(QStringLiteral("cmdURLStart"))->toolTip(), QStringLiteral("Начать извлечение"));
    }

    void textFileIsConvertedFirst()
    {
        openWindow();
        // The capital letters check that the file type is recognised whatever the case of its
        // extension.
        const QString textFile = path(QStringLiteral("ads.TXT"));
        // The angle brackets and the ampersand would be taken as markup if they were copied into
        // the page as they are.
        writeBytes(textFile, "Продаю ВАЗ <2107> & прицеп\r\nВторая строка\n");
        m_window->addressBox(QStringLiteral("URL"))->setEditText(textFile);
        button(QStringLiteral("cmdURLGo"))->click();

        QCOMPARE(m_window->urlTextFile(), textFile);
        QCOMPARE(m_window->addressBox(QStringLiteral("URL"))->property("tag").toString(), textFile);
        // Read straight after the click, without waiting: the conversion is done before the
        // browser is sent to the page.
        const QByteArray html = fileBytes(tempPagePath());
        QVERIFY2(html.contains("<p>Продаю ВАЗ &lt;2107&gt; &amp; прицеп</p>"), html.constData());
        QVERIFY(html.contains("charset=\"utf-8\""));

        // The user sees the file, never the page made of it.
        const QString page = QUrl::fromLocalFile(tempPagePath()).toString();
        QWebEngineView* view = m_window->web(QStringLiteral("URL"));
        // Waits for the view and for the extractor, as the second is told about the page on its
        // own and maybe a little later.
        QTRY_VERIFY_WITH_TIMEOUT(view->url().toString() == page && m_url->pages.size() == 1, 30000);
        QCOMPARE(m_window->addressText(QStringLiteral("URL")), textFile);
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Переходим к конвертированному файлу ") + textFile +
                                             QStringLiteral("...")));
        // Every text the status line has shown is looked through, not just the last one, since a
        // path shown for a moment would count too.
        for (const QString& line : m_io->statusHistory)
            QVERIFY2(!line.contains(tempPagePath()), qPrintable(line));
        QCOMPARE(m_url->pages.size(), 1);
        QString text;
        // toPlainText hands over its result later through the callback, so the text is empty at
        // first and has to be waited for.
        m_window->page(QStringLiteral("URL"))->toPlainText([&](const QString& t) { text = t; });
        QTRY_VERIFY_WITH_TIMEOUT(text.contains(QStringLiteral("Продаю ВАЗ <2107> & прицеп")), 10000);
    }

    // Files reach the window the Linux way: on the command line, dropped on
    // it, and again from the list of the last databases.
    void filesDroppedOpenedAndReopened()
    {
        QStringList dbs;
        for (const char* name : {"first.sqlite", "second.sqlite"}) {
            dbs << path(QString::fromLatin1(name));
            QVERIFY(makeDb(dbs.last(), QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES "
                                                      "('ВАЗ 2107, 1995 г.в.', 'Изрук', '', '')")));
        }
        const QString bad = path(QStringLiteral("broken.sqlite"));
        // Text long enough to look like a file with content but with no database header, so
        // opening it must fail.
        writeBytes(bad, QByteArray("no database here, only text that fills a page. ").repeated(40));
        const QString text = path(QStringLiteral("ads.txt"));
        writeBytes(text, "Продаю ВАЗ 2107, 1995 г.в.\n");

        // The window is left unloaded because startUp, called next with the file from the command
        // line, takes it from there.
        openWindow(false);
        QVERIFY(startUp(*m_window, dbs[0]));
        QCOMPARE(Db().filePath(), dbs[0]);
        QVERIFY(m_io->errors.isEmpty());

        // Plays a drag from a file manager: the drop is sent only if the enter event was accepted,
        // as a desktop would do. Gives true when both were taken. Pending events are then
        // processed, so that work put off by the drop can begin.
        auto drop = [&](const QString& file, QWidget* on) {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(file)});
            QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &enter);
            if (!enter.isAccepted())
                return false;
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(on, &dropped);
            QCoreApplication::processEvents();
            return dropped.isAccepted();
        };
        // Over the grid and over a web page (which would show the file itself).
        QVERIFY(drop(dbs[1], m_window->adBrowser()));
        // The file may be opened after the drop event has returned, so the path is awaited.
        QTRY_COMPARE(Db().filePath(), dbs[1]);
        // A file that is no database is refused; the open one stays, grid and all.
        QVERIFY(drop(bad, m_window->web(QStringLiteral("Izruk"))));
        QTRY_COMPARE(m_io->errors.size(), 1);
        QVERIFY2(m_io->errors[0].contains(bad), qPrintable(m_io->errors[0]));
        QCOMPARE(Db().filePath(), dbs[1]);
        // The refused file must not have emptied the grid on its way to the error.
        QVERIFY(m_window->adBrowser()->hasRows());
        // A text file goes to the any-page tab as if typed there.
        QVERIFY(drop(text, m_window->web(QStringLiteral("Izruk"))));
        // Dropped on one tab, the text file still ends up in the any-page tab, which the window
        // also brings to the front.
        QTRY_COMPARE(m_window->urlTextFile(), text);
        QCOMPARE(m_window->tabWidget()->currentIndex(), int(MainWindow::TabUrl));
        QTRY_COMPARE_WITH_TIMEOUT(m_url->pages.size(), 1, 30000);
        QCOMPARE(m_window->addressText(QStringLiteral("URL")), text);
        // A drag of no file is not taken.
        QMimeData words;
        words.setText(QStringLiteral("ВАЗ"));
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window->adBrowser(), &enter);
        QVERIFY(!enter.isAccepted());

        // The last databases, newest first; a file gone is shown disabled; picking one reopens it.
        QMenu* recent = m_window->databaseMenu()->recentMenu();
        QVERIFY(recent->menuAction()->isEnabled());
        // Returns the entries as the user would find them. The menu is filled when it is about to
        // open, so that signal is emitted before reading. Each action carries its file path as
        // data, and a disabled one is marked as gone.
        auto entries = [&] {
            emit recent->aboutToShow();
            QStringList shown;
            for (const QAction* a : recent->actions())
                shown << a->data().toString() + (a->isEnabled() ? QString() : QStringLiteral(" (gone)"));
            return shown;
        };
        // The refused file is not in the list: only databases that were really opened are
        // remembered.
        QCOMPARE(entries(), (QStringList{dbs[1], dbs[0]}));
        // Index 1 is the older database. Picking it opens it and moves it to the front, so the two
        // change places without a duplicate.
        recent->actions().at(1)->trigger();
        QCOMPARE(Db().filePath(), dbs[0]);
        QCOMPARE(entries(), (QStringList{dbs[0], dbs[1]}));
        // The first database is the open one now, so the file removed here is not in use.
        QVERIFY(QFile::remove(dbs[1]));
        QCOMPARE(entries(), (QStringList{dbs[0], dbs[1] + QStringLiteral(" (gone)")}));
        // Five at most.
        for (int i = 0; i < 6; ++i)
            RecentDatabases::add(path(QStringLiteral("more%1.sqlite").arg(i)));
        QCOMPARE(entries().size(), RecentDatabases::MaxCount);
        // Six were added, more0 to more5, so the last one comes first and the oldest have dropped
        // out. None of these files exists, hence the mark.
        QCOMPARE(entries().first(), path(QStringLiteral("more5.sqlite")) + QStringLiteral(" (gone)"));
        m_window->close();
    }

    void startAndStop_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("stop confirmed") << true;
        QTest::newRow("stop declined") << false;
    }
    void startAndStop()
    {
        QFETCH(bool, answer);
        openWindow();
        QToolButton* start = button(QStringLiteral("cmdIzrukStart"));
        QCOMPARE(start->toolTip(), QStringLiteral("Начать извлечение"));
        QVERIFY(!start->isEnabled());
        // The tab is named in small letters here and with a capital elsewhere, so the lookup must
        // ignore case. Style 1 is the Start look; the button has to be enabled by hand because no
        // page has been loaded.
        m_window->setStartButtonStyle(QStringLiteral("izruk"), 1, true);
        // In the Start look a click begins the run without a question.
        start->click();
        QCOMPARE(m_izruk->started, 1);
        QCOMPARE(start->toolTip(), QStringLiteral("Остановить"));
        QCOMPARE(start->accessibleName(), start->toolTip());
        // The tabs are locked during a run, while the button itself has to stay usable to end it.
        QVERIFY(!m_window->tabWidget()->tabBar()->isEnabled());
        QVERIFY(start->isEnabled());

        m_io->answers.enqueue(answer);
        start->click();
        // The recorder adds the default button to the question, so this also checks that Yes is
        // the default.
        QCOMPARE(m_io->questions, QStringList(QStringLiteral("Остановить извлечение объявлений? [Yes]")));
        // After No the run simply goes on: the extractor is not told, the button keeps its Stop
        // look and the tabs stay locked.
        QCOMPARE(m_izruk->ended, answer ? 1 : 0);
        QCOMPARE(start->toolTip(), answer ? QStringLiteral("Начать извлечение") : QStringLiteral("Остановить"));
        QCOMPARE(m_window->tabWidget()->tabBar()->isEnabled(), answer);
        QCOMPARE(m_io->statusText() == Stopped, answer);
    }

    void stoppedFirstSiteIgnoresPagesUntilNextMessage()
    {
        openWindow();
        // Only the look of the button is set, no run is started. That is enough for a click to be
        // taken as a stop.
        m_window->setStartButtonStyle(QStringLiteral("Izruk"), 2, true);
        m_io->answers.enqueue(true);
        button(QStringLiteral("cmdIzrukStart"))->click();
        QCOMPARE(m_io->statusText(), Stopped);

        QWebEngineView* view = m_window->web(QStringLiteral("Izruk"));
        QSignalSpy finished(view, &QWebEngineView::loadFinished);
        // Loaded directly in the view and not through Go, so the status line keeps the text of the
        // stop. That text is what holds the page back from the extractor.
        view->load(m_server->url(QStringLiteral("/other.html")));
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
        QVERIFY(m_izruk->pages.isEmpty());

        // Go puts "Переходим..." on the line: pages reach the extractor again.
        button(QStringLiteral("cmdIzrukGo"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_izruk->pages, QList<bool>({false}), 30000);
        // The line has moved on from the stop text, so the pages that follow are passed on as
        // usual.
        QCOMPARE(m_io->statusText(), QStringLiteral("Готово"));
    }

    void tabSwitchWithoutDatabase_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("message");
        QTest::newRow("nothing open") << QStringLiteral("Готово") << true;
        // This text means that a connection is on its way, so the window must not complain that
        // there is none.
        QTest::newRow("a database is being opened") << QStringLiteral("открываем базу данных...") << false;
    }
    void tabSwitchWithoutDatabase()
    {
        QFETCH(QString, status);
        QFETCH(bool, message);
        openWindow();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Written to the panel directly, because the window decides by the text it finds on the
        // line.
        m_window->statusPanel()->setText(status);
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        const QString text =
            QStringLiteral("Отсутствует соединение с БД. Вам надо сначала открыть какую-либо Вашу БД или демо-БД.");
        QCOMPARE(m_io->notices, message ? QStringList(text) : QStringList());
        // With the message the grid's controls are switched off, and while a database is being
        // opened they are left as they are.
        QCOMPARE(m_window->adBrowser()->controlsEnabled(), !message);
        m_window->close();
    }

    void unreadableDatabaseAtStartIsReported()
    {
        const QString bad = path(QStringLiteral("bad.sqlite"));
        writeBytes(bad, QByteArray("this is no database, only text that fills a page. ").repeated(40));
        // The path is remembered as the current database, which startUp then tries to open.
        UserSettings::instance().set(UserSettings::Key::CurrentDb, bad);
        openWindow(false);
        // startUp still returns true: a bad database is reported but does not keep the program
        // from starting.
        QVERIFY(startUp(*m_window));
        QCOMPARE(m_io->errors.size(), 1);
        QVERIFY2(m_io->errors[0].startsWith(QStringLiteral("ERROR in Main: ")), qPrintable(m_io->errors[0]));
        QVERIFY(m_window->isVisible());
        QVERIFY(!Db().isOpen());
        QCOMPARE(m_io->statusText(), QStringLiteral("Готово"));
        m_window->close();
    }

    // A remembered database that is gone: the user is told and gets the demo
    // copy, made again from the shipped demo database when it is gone too.
    void missingDatabaseAtStartOpensTheDemo_data()
    {
        QTest::addColumn<bool>("copyThere");
        QTest::newRow("demo copy there") << true;
        QTest::newRow("demo copy gone") << false;
    }
    void missingDatabaseAtStartOpensTheDemo()
    {
        QFETCH(bool, copyThere);
        const QString shipped = path(QStringLiteral("DemoDatabase.sqlite"));
        // The shipped database has one ad and the copy made below has two, so the number of ads
        // tells which of them was opened.
        QVERIFY(makeDb(shipped, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES "
                                               "('ВАЗ 2107, 1995 г.в.', 'Изрук', '', '')")));
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // The absolute path is formed here because it is compared as text with the path the
        // database reports.
        const QString copy =
            QFileInfo(QDir(dataFolder).filePath(QStringLiteral("DemoDatabase.sqlite"))).absoluteFilePath();
        // The data folder is shared by all rows of the test, so a copy left by an earlier run is
        // removed first.
        QFile::remove(copy);
        if (copyThere) {
            QVERIFY(QDir().mkpath(dataFolder));
            QVERIFY(makeDb(copy, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES "
                                                "('ВАЗ 2107, 1995 г.в.', 'Изрук', '', ''), "
                                                "('ВАЗ 2109, 1999 г.в.', 'Изрук', '', '')")));
        }
        const QString gone = path(QStringLiteral("moved away.sqlite"));
        UserSettings::instance().set(UserSettings::Key::CurrentDb, gone);
        openWindow(false);
        QVERIFY(startUp(*m_window));
        QCOMPARE(m_io->notices, QStringList(QStringLiteral("Не найден файл БД ") + QDir::toNativeSeparators(gone) +
                                            QStringLiteral(". Открывается демонстрационная БД.")));
        QVERIFY(m_io->errors.isEmpty());
        QVERIFY(Db().isOpen());
        QCOMPARE(Db().filePath(), copy);
        QSqlQuery count(Db().connection());
        QVERIFY(count.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd")) && count.next());
        // Two ads mean that the existing copy was kept and not overwritten, one that it was made
        // again from the shipped file.
        QCOMPARE(count.value(0).toInt(), copyThere ? 2 : 1);
        // The demo copy takes the place of the lost path in the settings, so the next start does
        // not repeat the notice.
        QCOMPARE(UserSettings::instance().get(UserSettings::Key::CurrentDb), copy);
        m_window->close();
        // The copy lies outside the temporary folder, so cleanup would not remove it.
        QFile::remove(copy);
    }

    // New ads stay bold while the user is on the analysis tab; leaving it,
    // and quitting, make what it listed seen.
    void leavingAnalysisMarksAdsSeen()
    {
        const QString db = path(QStringLiteral("ads.sqlite"));
        // The ad was added in 2020 and the last look was in 2019, so the ad counts as new.
        QVERIFY(makeDb(db, QStringLiteral("INSERT INTO tblAd (Ad, AddTime) VALUES ('ВАЗ 2107', '2020-01-01 10:00:00');"
                                          "INSERT INTO tblSettings VALUES ('LastLookTime', '2019-01-01 00:00:00');")));
        openWindow();
        QString name = db;
        Db().connectToDb(name);
        AdBrowser* grid = m_window->adBrowser();
        // Reads the stored time from the database at each call, so it shows what has been written
        // and not what the grid remembers.
        const auto lookTime = [] {
            return runForFirstValue(
                       Db().connection(),
                       QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName='LastLookTime'"))
                .toString();
        };
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        QVERIFY(grid->adModel()->isNewAd(0));
        // Choosing the tab that is already current, or refreshing the grid, is not leaving it: the
        // ad stays new and the stored time stays the same.
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        grid->refresh();
        QVERIFY(grid->adModel()->isNewAd(0));
        QCOMPARE(lookTime(), QStringLiteral("2019-01-01 00:00:00"));

        // Times in this form, from the year down to the second, sort as text in the order of time,
        // so the strings can be compared directly.
        const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabUrl);
        QVERIFY(lookTime() >= before);
        QVERIFY(!grid->adModel()->isNewAd(0));

        // The time is put back to 2019, so that the check after closing can only pass if closing
        // writes it as well.
        runForFirstValue(Db().connection(), QStringLiteral("UPDATE tblSettings SET SettingValue='2019-01-01 00:00:00' "
                                                           "WHERE SettingName='LastLookTime'"));
        m_window->tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        m_window->show();
        m_window->close();
        // The window has closed its database by now, so the file is read through a connection of
        // the test's own.
        QSqlDatabase check = openDbConnection(QStringLiteral("check"), db);
        {
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName='LastLookTime'")));
            QVERIFY(q.next());
            QVERIFY(q.value(0).toString() >= before);
        }
        // The query is already gone with its block and the handle is emptied here, because Qt
        // wants no query or handle left when a connection is removed.
        check = QSqlDatabase();
        closeDbConnection(QStringLiteral("check"));
    }

    void closingCompactsWhenNeeded()
    {
        const QString db = path(QStringLiteral("ads.sqlite"));
        QString filler;
        // 400 ads of some 300 characters each, all deleted again. SQLite normally keeps the freed
        // pages in the file, so it stays well over 100 KB until it is compacted.
        for (int i = 0; i < 400; ++i)
            filler += QStringLiteral("INSERT INTO tblAd (Ad, Newspaper) VALUES ('%1 %2', 'Изрук');")
                          .arg(i)
                          .arg(QString(300, QLatin1Char('x')));
        QVERIFY(makeDb(db, filler + QStringLiteral("DELETE FROM tblAd;")));
        openWindow();
        QString name = db;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        const qint64 before = QFileInfo(db).size();
        // Compacting is done only on request, so the flag is set here by hand.
        Db().setCompactNeeded(true);
        m_window->show();
        m_window->close();
        QVERIFY(!Db().isOpen());
        QVERIFY2(QFileInfo(db).size() < before, "the file was compacted on closing");
        // Closing also removes the page made from a text file, if there was one.
        QVERIFY(!QFileInfo::exists(tempPagePath()));
    }
};

// As in the other tests, the moc output is included after the class, because the class with
// Q_OBJECT is declared in this .cpp.
KARVISTA_WEB_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
