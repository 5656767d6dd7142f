// Whole extraction runs through the real main window (offscreen, real
// QtWebEngine) against the simulated sites; what lands in the database is
// checked. One scenario per behaviour.
#include "app/Extractors.h"
#include "app/MainWindow.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/UserSettings.h"
#include "extract/ExtractorBase.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"
#include "tests/extract/FixtureSites.h"
#include "tests/support/ScriptedUserIo.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QComboBox>
#include <QSignalSpy>
#include <QTabBar>
#include <QWebEnginePage>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QUrl>
#include <QToolButton>
#include <QWebEngineView>

#include <memory>

// Drives the window as a user would: go() enters an address, the Start button begins a run, and
// the same button clicked during a run asks whether to stop. Results are read from the messages
// recorded in m_io, the rows of tblAd and the counters of the two site structs. Loading goes on in
// the event loop, so the tests wait for a message, a button or a notice before they check. init()
// builds a fresh set of objects for each test and data row, and cleanup() takes it down in
// dependency order.
class TestExtraction : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Records status lines, notices, errors and questions, and answers questions from a queue that
    // the test fills beforehand.
    std::unique_ptr<ScriptedUserIo> m_io;
    std::unique_ptr<FixtureServer> m_server;
    // The server's handlers point at this struct and the next one, so init() resets them by
    // assignment and leaves them at their addresses.
    IzrukSite m_izruk;
    ChanceSite m_chance;
    std::unique_ptr<MainWindow> m_window;
    // Built on *m_window, so it must be destroyed before the window.
    std::unique_ptr<Extractors> m_extractors;

    // Gives null for an unknown name, and callers use the result unchecked; names are "cmd", the
    // tab's name, then "Go" or "Start".
    QToolButton* button(const QString& name) const { return m_window->findChild<QToolButton*>(name); }
    QWebEnginePage* page(const QString& tab) const { return m_window->page(tab); }

    // Returns without waiting for the page to load; the caller has to wait for a sign that it has.
    void go(const QString& tab, const QString& address)
    {
        m_window->addressBox(tab)->setEditText(address);
        button(QStringLiteral("cmd") + tab + QStringLiteral("Go"))->click();
    }
    // Compares whole status lines, so a part of a message does not match.
    bool sawStatus(const QString& text) const { return m_io->statusHistory.contains(text); }
    // Waits until the status line has shown text since the last clear.
    bool waitStatus(const QString& text, int ms = 20000)
    {
        // Looks in the history, not at the current line, so a message that was soon replaced still
        // counts. One shown before this call counts too, which is why tests clear the history
        // before they wait for a repeated text.
        const bool ok = QTest::qWaitFor([&] { return sawStatus(text); }, ms);
        if (!ok)
            qWarning("status lines: %s", qPrintable(m_io->statusHistory.join(QStringLiteral(" | "))));
        return ok;
    }
    // Clicks a link of the page shown as the user would.
    void clickLink(const QString& tab, const QString& caption)
    {
        // The link is addressed by its index in this snapshot, so the click has to follow before
        // the page changes.
        const PageSnapshot doc = takeSnapshot(page(tab));
        const int link = findLink(doc, caption);
        // In a helper a failed check returns from the helper alone: the test is marked as failed
        // but goes on with its next line.
        QVERIFY2(link >= 0, qPrintable(caption));
        QCOMPARE(runActions(page(tab), {{PageAction::Kind::Click, link, {}}}), 1);
    }
    // The condition is pasted into the SQL as it is; the default "1" holds for every row. A query
    // that fails gives -1, so a mistyped condition cannot pass for "no rows".
    static long long count(const QString& where = QStringLiteral("1"))
    {
        QSqlQuery q(Db().connection());
        q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + where);
        return q.next() ? q.value(0).toLongLong() : -1;
    }
    // Gives the first column of the first row, or an invalid QVariant when there is none.
    static QVariant value(const QString& sql)
    {
        QSqlQuery q(Db().connection());
        q.exec(sql);
        return q.next() ? q.value(0) : QVariant();
    }
    // The number counts ads newly stored by the run, so a second run over the same page is
    // expected to say 0.
    QString finished(int n) const
    {
        return QStringLiteral("Извлечение объявлений завершено. Было добавлено в базу новых объявлений: ") +
               QString::number(n);
    }
    // The state after a run: the button is back in start mode but disabled until a suitable page
    // is loaded, and the tabs, locked during the run, can be switched again.
    bool idle(const QString& tab) const
    {
        const QToolButton* start = button(QStringLiteral("cmd") + tab + QStringLiteral("Start"));
        return m_window->isStartMode(tab) && !start->isEnabled() && m_window->tabWidget()->tabBar()->isEnabled();
    }

private slots:
    void initTestCase() { IsolateUserFolders(); }

    // The order matters: the server runs before its address is used, and the settings and database
    // are in place before the window is built.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_io = std::make_unique<ScriptedUserIo>();
        // Paths without a handler, such as /pages1.html, are meant to come from this folder of
        // test data.
        m_server = std::make_unique<FixtureServer>(QStringLiteral(KARVISTA_TEST_DATA "/extract"), 240);
        QVERIFY(m_server->start());
        // Clears the switches and counters that the test before may have left.
        m_izruk = IzrukSite();
        m_chance = ChanceSite();
        m_izruk.install(*m_server);
        m_chance.install(*m_server);
        UserSettings::instance().setFile(m_dir->filePath(QStringLiteral("settings.ini")));
        // Both sites get the same base address. Their paths do not overlap, so one server can play
        // both.
        UserSettings::instance().setValue(QStringLiteral("Sites"), QStringLiteral("Izruk"), m_server->baseUrl());
        UserSettings::instance().setValue(QStringLiteral("Sites"), QStringLiteral("Chance"), m_server->baseUrl());
        QString path = m_dir->filePath(QStringLiteral("ads.sqlite"));
        QVERIFY(createDatabaseFromSchema(path));
        Db().connectToDb(path);
        QVERIFY(Db().isOpen());
        m_window = std::make_unique<MainWindow>();
        // Attached before load(), so the window loads with its extractors in place.
        m_extractors = std::make_unique<Extractors>(*m_window);
        m_window->setProgramFolder(QStringLiteral(KARVISTA_BIN_DIR));
        m_window->load();
        // An error reported while the window starts fails the test here, with its text, and not
        // later as a puzzling timeout.
        QVERIFY2(m_io->errors.isEmpty(), qPrintable(m_io->errors.join(QLatin1Char('\n'))));
        // Start-up messages must not satisfy a later wait.
        m_io->statusHistory.clear();
    }
    // Takes things down from user to used: extractors before their window, the window before the
    // server its pages come from. The database is closed and the settings are moved elsewhere
    // before m_dir goes, since that deletes the folder holding both files.
    void cleanup()
    {
        m_extractors.reset();
        m_window.reset();
        Db().closeConnection();
        m_server.reset();
        m_io.reset();
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    // Follows the site page by page and expects a different hint on each. As no two of the texts
    // are alike, the history need not be cleared between the steps.
    void izrukHintsOnTheWayToTheForm()
    {
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/russian/"));
        QVERIFY(waitStatus(QStringLiteral("Выберите город")));
        QVERIFY(m_io->statusBold());
        clickLink(QStringLiteral("Izruk"), QStringLiteral("Томск"));
        QVERIFY(waitStatus(QStringLiteral("Выберите \"ИЗ РУК В РУКИ ON-LINE\"")));
        // The pages after this one do not name the city, so the extractor has to take the code
        // here and keep it.
        QCOMPARE(m_extractors->izruk.cityCode(), QStringLiteral("3822"));
        clickLink(QStringLiteral("Izruk"), QStringLiteral("ИЗ РУК В РУКИ ON-LINE"));
        QVERIFY(waitStatus(QStringLiteral("Нажмите кнопку \"Просмотр объявлений\" на странице")));
        // Jumps over the waiting page that the form's button would lead to.
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/rubrics/"));
        QVERIFY(waitStatus(QStringLiteral("Выберите рубрику \"Автотранспорт\"")));
        QVERIFY(!button(QStringLiteral("cmdIzrukStart"))->isEnabled());
        clickLink(QStringLiteral("Izruk"), QStringLiteral("Автотранспорт"));
        QVERIFY(waitStatus(QStringLiteral("Заполните форму на странице и нажмите кнопку \"Старт\" программы")));
        QVERIFY(button(QStringLiteral("cmdIzrukStart"))->isEnabled());
        const PageSnapshot form = takeSnapshot(page(QStringLiteral("Izruk")));
        // The fixture's HTML gives this button no title, so the text shows that the program has
        // marked the page's own button.
        QCOMPARE(form.elements.at(findInput(form, QStringLiteral("Показать"))).title,
                 QStringLiteral("Karvista: Эту кнопку не нажимать"));

        // A result list reached by hand cannot be started.
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/list?MODEL=x"));
        QVERIFY(
            waitStatus(QStringLiteral("Для нового извлечения выберите начальный адрес и нажмите кнопку \"Переход\".")));
        QVERIFY(!button(QStringLiteral("cmdIzrukStart"))->isEnabled());
        // The list offered ads, but without a run nothing may be stored.
        QCOMPARE(count(), 0);
    }

    // Each list leads to one full-text page: 25 ads make lists of 10, 10 and 5, so three; with no
    // ads the full text is not requested.
    void izrukRun_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("fullTextPages");
        QTest::newRow("25 ads: lists at 0, 10 and 20") << 25 << 3;
        QTest::newRow("10 ads: one list") << 10 << 1;
        QTest::newRow("nothing found") << 0 << 0;
    }
    void izrukRun()
    {
        QFETCH(int, total);
        QFETCH(int, fullTextPages);
        m_izruk.total = total;
        // The form page does not name a city, so the city's page is visited first to give the run
        // its city code.
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/tomsk/"));
        QVERIFY(waitStatus(QStringLiteral("Выберите \"ИЗ РУК В РУКИ ON-LINE\"")));
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        // Start is enabled once the form has been recognised, which makes the button the sign that
        // the page is ready.
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        // Checked straight after the click, without a wait: the mode and the tab lock must change
        // within the click itself.
        QCOMPARE(m_window->isStartMode(QStringLiteral("Izruk")), false);
        QVERIFY(!m_window->tabWidget()->tabBar()->isEnabled());

        if (total == 0) {
            QVERIFY(waitStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из "
                                              "контекстного меню по правому клику на странице.")));
            // An empty search ends with a status line alone; the closing notice belongs to runs
            // that found ads.
            QVERIFY(m_io->notices.isEmpty());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(total)), 60000);
            QVERIFY(sawStatus(QStringLiteral("Переходы по страницам завершены.")));
        }
        QVERIFY(idle(QStringLiteral("Izruk")));
        QCOMPARE(m_izruk.fullTextPages, fullTextPages);
        QCOMPARE(count(), total);
        if (total == 0)
            return;
        // One stamp for the run; the city's code, the date and the derived columns on every row.
        QCOMPARE(
            count(QStringLiteral("AddTime = ") + QLatin1Char('\'') + m_extractors->izruk.addTime() + QLatin1Char('\'')),
            total);
        // The date comes from "05.03.04" in the ad's text, read as day, month and two-digit year.
        QCOMPARE(count(QStringLiteral("Newspaper = 'Изрук' AND PubDate = '2004-03-05' AND Phone1 <> ''")), total);
        // Counts rows that lack a derived value, so 0 means that each stored ad has its model and
        // year.
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = '' OR Year IS NULL")), 0);
        // What the extractor knew: the city code and the page each ad was read from.
        QCOMPARE(count(QStringLiteral("CityCode = '") + m_extractors->izruk.cityCode() +
                       QStringLiteral("' AND SourceUrl LIKE '") + m_server->baseUrl() + QStringLiteral("/full%'")),
                 total);
    }

    // A page that fails to load during a run ends it, told as cut short on
    // every tab: which page, how many ads were stored, that the walk is
    // incomplete. The first site ends as its overload page does, leaving
    // the stored ads unfilled; the others fill what was stored.
    void failedLoadEndsTheRun()
    {
        // First case: the very first full-text request fails, so the run ends with nothing stored.
        m_izruk.failFullText = true;
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        QVERIFY(waitStatus(QStringLiteral("Проблемы с сервером.")));
        QVERIFY(idle(QStringLiteral("Izruk")));
        // runState() is 0 when no run is in progress.
        QCOMPARE(m_extractors->izruk.runState(), 0);
        QCOMPARE(m_io->notices.size(), 1);
        QVERIFY2(m_io->notices.at(0).startsWith(QStringLiteral("Извлечение объявлений прервано: страница ") +
                                                m_server->baseUrl() + QStringLiteral("/full")),
                 qPrintable(m_io->notices.at(0)));
        QVERIFY(m_io->notices.at(0).contains(QStringLiteral(
            "не загрузилась, переходы по страницам не завершены. Было добавлено в базу новых объявлений: 0.")));
        QVERIFY(!m_io->notices.at(0).contains(QStringLiteral("Shift+F2"))); // nothing stored to fill
        // Cut short after a stored page: those ads keep empty derived columns, and the notice says so.
        m_izruk.failFullText = false;
        m_izruk.failFullTextAt = 2;
        // The site compares this counter with failFullTextAt. The first case has already raised
        // it, so without the reset the next request would count as the second and fail before any
        // ad was stored.
        m_izruk.fullTextPages = 0;
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        // The first notice is still in the list, so the new one is the second, at index 1.
        QTRY_COMPARE_WITH_TIMEOUT(m_io->notices.size(), 2, 30000);
        QVERIFY2(m_io->notices.at(1).endsWith(
                     QStringLiteral("новых объявлений: 10. Вычисляемые поля этих объявлений не заполнены. Чтобы "
                                    "заполнить их вручную, нажмите Shift+F2.")),
                 qPrintable(m_io->notices.at(1)));
        // The first page's ten ads are kept, but their derived columns are not filled after the
        // failure.
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), 10);
        QVERIFY(idle(QStringLiteral("Izruk")));
        QCOMPARE(m_extractors->izruk.runState(), 0);
        QVERIFY(m_io->statusText() == QStringLiteral("Проблемы с сервером."));
        // Empties the table, so that the counts below cover the second site's ads alone.
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        m_io->notices.clear();

        // The run shows 100 of the 150 ads on a page, so page 1 stores 100 and the failing page 2
        // would have held the other 50.
        m_chance.failPage = 2;
        m_io->statusHistory.clear();
        go(QStringLiteral("Chance"), m_server->baseUrl() + QStringLiteral("/find/form/?THEME=06-211"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdChanceStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdChanceStart"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_io->notices.size(), 1, 60000);
        QVERIFY2(m_io->notices.at(0).startsWith(QStringLiteral("Извлечение объявлений прервано: страница ") +
                                                m_server->baseUrl() + QStringLiteral("/find/result/")),
                 qPrintable(m_io->notices.at(0)));
        QVERIFY(m_io->notices.at(0).endsWith(QStringLiteral("новых объявлений: 100.")));
        QVERIFY(m_io->statusText().startsWith(QStringLiteral("Страница не загрузилась: ")));
        QVERIFY(!sawStatus(QStringLiteral("Переходы по страницам завершены.")));
        QVERIFY(idle(QStringLiteral("Chance")));
        QCOMPARE(count(), 100);
        // Unlike on the first site, the ads stored before the failure have their derived columns
        // filled.
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), 0);
        QCOMPARE(count(QStringLiteral("CityCode = '812' AND SourceUrl LIKE '") + m_server->baseUrl() +
                       QStringLiteral("/find/result/%'")),
                 100);

        // Makes the second page of this listing fail for this test; the next init() builds a new
        // server without the handler.
        m_server->handle(QStringLiteral("/pages2.html"), [](const FixtureServer::Request&) {
            return FixtureServer::html("<html><body>Internal error</body></html>", 500);
        });
        m_io->statusHistory.clear();
        go(QStringLiteral("URL"), m_server->baseUrl() + QStringLiteral("/pages1.html"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdURLStart"))->isEnabled(), 30000);
        m_io->answers.enqueue(true); // walk every page
        button(QStringLiteral("cmdURLStart"))->click();
        // The second site's notice was left in the list, so this one is again number two.
        QTRY_COMPARE_WITH_TIMEOUT(m_io->notices.size(), 2, 30000);
        QCOMPARE(m_io->notices.at(1), QStringLiteral("Извлечение объявлений прервано: страница ") +
                                          m_server->baseUrl() +
                                          QStringLiteral("/pages2.html не загрузилась, переходы по страницам не "
                                                         "завершены. Было добавлено в базу новых объявлений: 2."));
        QVERIFY(!sawStatus(QStringLiteral("Переходы по страницам завершены.")));
        QVERIFY(idle(QStringLiteral("URL")));
        // The second site's 100 ads plus the two from the first page of this listing.
        QCOMPARE(count(), 102);
    }

    // Stop pressed while a page of the any-page tab is being stored is
    // answered before the run's next step: on a page with more pages no
    // paging question comes, and a one-page run stops before its end.
    void urlStopWhileStoring_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("stored");
        QTest::newRow("first of several pages") << "pages1.html" << 2;
        QTest::newRow("one page") << "paragraphs.html" << 2;
    }
    // Presses Stop at a fixed point of the run, the moment the storing message appears, so the
    // outcome does not depend on timing.
    void urlStopWhileStoring()
    {
        QFETCH(QString, file);
        QFETCH(int, stored);
        go(QStringLiteral("URL"), m_server->baseUrl() + QLatin1Char('/') + file);
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdURLStart"))->isEnabled(), 30000);
        QToolButton* start = button(QStringLiteral("cmdURLStart"));
        m_io->onStatus = [&](const QString& text) {
            if (text != QStringLiteral("Заполняем базу данных..."))
                return;
            m_io->onStatus = nullptr;
            // The click waits in the queue while the page is stored, as the user's does.
            m_io->answers.enqueue(true);
            // A queued call runs when the event loop next gets to it, not inside the status call
            // that is going on now.
            QMetaObject::invokeMethod(start, &QToolButton::click, Qt::QueuedConnection);
        };
        start->click();
        QTRY_VERIFY2_WITH_TIMEOUT(m_io->statusText().startsWith(QStringLiteral("Остановлено.")),
                                  qPrintable(m_io->statusHistory.join(QStringLiteral(" | "))), 30000);
        // Compares the whole list, so a paging question asked before or after the stop question
        // would fail here.
        QCOMPARE(m_io->questions, QStringList{QStringLiteral("Остановить извлечение объявлений? [default Yes]")});
        QVERIFY(m_io->unexpected.isEmpty());
        QCOMPARE(m_extractors->url.runState(), 0);
        QVERIFY(idle(QStringLiteral("URL")));
        // Leaves time for a step still pending to show itself as a notice or as further rows.
        QTest::qWait(1000);
        QVERIFY(m_io->notices.isEmpty());
        QCOMPARE(count(), stored);
        // The count equals the number stored: the run stopped before it filled the derived columns
        // of any row.
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), stored); // derived columns stay empty
    }

    // An address outside the second site: once it has loaded, the line no
    // longer says it is on its way.
    void chanceOutsideAddress()
    {
        // Index 1 is the second site's tab.
        m_window->tabWidget()->setCurrentIndex(1);
        QVERIFY(waitStatus(QStringLiteral("Нажмите кнопку \"Переход\" чтобы перейти на страницу")));
        // Lets late messages of the tab change arrive before the history is cleared.
        QTest::qWait(500);
        m_io->statusHistory.clear();
        go(QStringLiteral("Chance"),
           QUrl::fromLocalFile(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html")).toString());
        // Checked without a wait, so the message has to appear during the click.
        QVERIFY(sawStatus(QStringLiteral("Переходим...")));
        // Both conditions are needed: just after the click the page may not be loading yet, and
        // the address shows that the new page has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(
            !page(QStringLiteral("Chance"))->isLoading() && page(QStringLiteral("Chance"))->url().isLocalFile(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_io->statusText(), QStringLiteral("Готово"), 5000);
    }

    // Here the full-text page loads properly but carries the site's overload text. The run ends
    // with the same status line as after a failed load, yet without a notice.
    void izrukServerProblem()
    {
        m_izruk.busyFullText = true;
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        QVERIFY(waitStatus(QStringLiteral("Проблемы с сервером.")));
        QVERIFY(idle(QStringLiteral("Izruk")));
        QCOMPARE(m_extractors->izruk.runState(), 0);
        QCOMPARE(count(), 0);
        QVERIFY(m_io->notices.isEmpty());
    }

    // The result list lacks the N_TOTAL field. The error comes after the first full-text page has
    // been stored, so ten of the 25 ads remain.
    void izrukErrorEndsTheRun()
    {
        m_izruk.withoutTotal = true;
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_io->errors.size(), 1, 30000);
        // Checks the start alone, which names the place of the error; the rest of the message is
        // left open.
        QVERIFY2(m_io->errors.first().startsWith(QStringLiteral("ERROR in CIzruk.DocumentComplete: ")),
                 qPrintable(m_io->errors.first()));
        QVERIFY(idle(QStringLiteral("Izruk")));
        QCOMPARE(m_extractors->izruk.runState(), 0);
        QCOMPARE(count(), 10); // the first page's ads stay, without derived columns
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), 10);
        QVERIFY(m_io->notices.isEmpty());
    }

    // Stop is answered while the run pauses before its next list: that
    // list is never asked for, and nothing more is stored.
    void izrukStoppedByTheUser()
    {
        // Forty ads make four lists, so there is still a list to go to when Stop is pressed after
        // the first.
        m_izruk.total = 40;
        m_io->visible = true; // the run pauses on its messages as in the window
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdIzrukStart"))->click();
        // Serves two ends: -1 means Stop has not been pressed yet, and later it holds the number
        // of requests the server had received at that moment.
        int requests = -1;
        QTimer watch;
        watch.setInterval(5);
        // The run pauses in the event loop, so this timer can fire in the middle of it and catch
        // the message that precedes the next list. The test on requests keeps it from pressing
        // Stop twice.
        connect(&watch, &QTimer::timeout, this, [&] {
            if (requests >= 0 ||
                m_io->statusText() != QStringLiteral("Переходим к следующей странице с объявлениями..."))
                return;
            // Taken before the click, so a request made after it shows up as an extra entry.
            requests = static_cast<int>(m_server->requests().size());
            m_io->answers.enqueue(true);
            button(QStringLiteral("cmdIzrukStart"))->click();
        });
        watch.start();
        QTRY_VERIFY2_WITH_TIMEOUT(requests >= 0 && m_io->statusText().startsWith(QStringLiteral("Остановлено.")),
                                  qPrintable(m_io->statusHistory.join(QStringLiteral(" | "))), 30000);
        watch.stop();
        QCOMPARE(m_io->questions.last(), QStringLiteral("Остановить извлечение объявлений? [default Yes]"));
        QCOMPARE(m_extractors->izruk.runState(), 0);
        QVERIFY(idle(QStringLiteral("Izruk")));
        const long long kept = count();
        QCOMPARE(kept, 10);
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), kept); // derived columns stay empty

        // Waits well past the pause, so that a next list still on its way would reach the server.
        QTest::qWait(4000);
        QStringList after;
        // Collects the paths of late requests, so that a failure names the pages that were asked
        // for.
        for (qsizetype i = requests; i < m_server->requests().size(); ++i)
            after << m_server->requests().at(i).path;
        QVERIFY2(after.isEmpty(), qPrintable(after.join(QLatin1Char(' '))));
        QVERIFY(m_io->statusText().startsWith(QStringLiteral("Остановлено.")));
        QVERIFY(!button(QStringLiteral("cmdIzrukStart"))->isEnabled());
        QVERIFY(m_io->notices.isEmpty());
        QCOMPARE(count(), kept);
        // ...until another message replaces it.
        go(QStringLiteral("Izruk"), m_server->baseUrl() + QStringLiteral("/form/"));
        // A stopped run leaves Start disabled; loading the form again makes a new run possible.
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdIzrukStart"))->isEnabled(), 30000);
    }

    void chanceRunOverSeveralPages()
    {
        // The address is entered with a caption in brackets after the theme's code, and the form
        // must still be reached.
        go(QStringLiteral("Chance"),
           m_server->baseUrl() + QStringLiteral("/find/form/?THEME=06-211 (Отечественные легковые а\\м)"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdChanceStart"))->isEnabled(), 30000);
        QVERIFY(sawStatus(QStringLiteral("Заполните форму на странице и нажмите кнопку \"Старт\" программы")));
        const PageSnapshot form = takeSnapshot(page(QStringLiteral("Chance")));
        // The fixture's list offers 20 first, so 100 shows that the program itself has chosen the
        // largest page size.
        QCOMPARE(form.elements.at(form.byName(QStringLiteral("SHOW"))).value, QStringLiteral("100"));
        QCOMPARE(form.elements.at(findInput(form, QStringLiteral("Найти объявления"))).title,
                 QStringLiteral("Karvista: Эту кнопку не нажимать"));

        button(QStringLiteral("cmdChanceStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(150)), 60000);
        // One entry for each result page served: 150 ads at 100 a page need two requests.
        QCOMPARE(m_chance.shown, QList<int>({100, 100}));
        QVERIFY(idle(QStringLiteral("Chance")));
        QCOMPARE(m_extractors->chance.pageNumber(), 2);
        QCOMPARE(count(QStringLiteral("Newspaper = 'Шанс' AND PubDate = '2004-03-05'")), 150);
        // The leading number and the repeated heading are rewritten; the price cell gives the price.
        QCOMPARE(count(QStringLiteral("Ad LIKE 'ВАЗ 21%' AND Ad NOT LIKE '%ВАЗ:%'")), 150);
        // Worked out for ad 1: 1 % 10 + 1 gives model 2102, the phone ends in 56-01 and the price
        // is 1000 + 1. The amount and the currency sign are kept in separate columns.
        QCOMPARE(value(QStringLiteral("SELECT Price || ' ' || PriceCurrency FROM tblAd WHERE Ad LIKE 'ВАЗ 2102:%' AND "
                                      "Phone1 LIKE '%5601%'"))
                     .toString(),
                 QStringLiteral("1001.0 $"));
        QCOMPARE(count(QStringLiteral("Model IS NULL OR Model = ''")), 0);

        // A result page reached by hand asks for a new start.
        m_io->statusHistory.clear();
        go(QStringLiteral("Chance"), m_server->baseUrl() + QStringLiteral("/find/result/?THEME=06-211&SHOW=20"));
        QVERIFY(
            waitStatus(QStringLiteral("Для нового извлечения выберите начальный адрес и нажмите кнопку \"Переход\".")));
        // The page holds ads, but without a run begun from the form it cannot be started.
        QVERIFY(!button(QStringLiteral("cmdChanceStart"))->isEnabled());
    }

    // An empty result page ends the run with the hint on how to go back, without a notice and
    // without rows.
    void chanceNothingFound()
    {
        m_chance.total = 0;
        go(QStringLiteral("Chance"), m_server->baseUrl() + QStringLiteral("/find/form/?THEME=06-212"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdChanceStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdChanceStart"))->click();
        QVERIFY(waitStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из "
                                          "контекстного меню по правому клику на странице.")));
        QVERIFY(idle(QStringLiteral("Chance")));
        QCOMPARE(count(), 0);
        QVERIFY(m_io->notices.isEmpty());
    }

    // The tag is the kind of element in which the extractor should find the ads of that page.
    void urlListings_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("ads");
        QTest::addColumn<QString>("tag");
        QTest::newRow("rows of a nested table") << "nested.html" << 3 << "TR";
        QTest::newRow("paragraphs") << "paragraphs.html" << 2 << "P";
    }
    void urlListings()
    {
        QFETCH(QString, file);
        QFETCH(int, ads);
        QFETCH(QString, tag);
        go(QStringLiteral("URL"), m_server->baseUrl() + QLatin1Char('/') + file);
        // The number is announced before Start is pressed, so the page has been searched by then
        // but nothing is stored.
        const QString found = QStringLiteral("На данной HTML странице обнаружено объявлений: ") + QString::number(ads) +
                              QStringLiteral(". Если это так, нажмите кнопку \"Старт\" чтобы извлечь.");
        QVERIFY(waitStatus(found));
        QCOMPARE(m_extractors->url.adTag(), tag);
        QVERIFY(button(QStringLiteral("cmdURLStart"))->isEnabled());
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(ads)), 30000);
        // A page without further pages has no walk to finish, so this line must not appear.
        QVERIFY(!sawStatus(QStringLiteral("Переходы по страницам завершены.")));
        QVERIFY(sawStatus(QStringLiteral("Для нового извлечения введите другой адрес и нажмите кнопку \"Переход\".")));
        QCOMPARE(
            count(QStringLiteral("Newspaper = '") + m_server->baseUrl().mid(7) + QStringLiteral("' AND Model <> ''")),
            ads);

        // Switching back to the tab after the run shows the hint again; Start stays off.
        m_io->setStatusText(QStringLiteral("Готово"));
        m_io->statusHistory.clear();
        // Index 2 is the tab under test; leaving it and coming back must bring the hint again, as
        // the line was overwritten and the history cleared just before.
        m_window->tabWidget()->setCurrentIndex(3);
        m_window->tabWidget()->setCurrentIndex(2);
        QVERIFY(waitStatus(QStringLiteral("Для нового извлечения введите другой адрес и нажмите кнопку \"Переход\".")));
        QVERIFY(!button(QStringLiteral("cmdURLStart"))->isEnabled());

        // The same page again: counted anew, nothing new stored.
        go(QStringLiteral("URL"), m_server->baseUrl() + QLatin1Char('/') + file);
        QVERIFY(waitStatus(found));
        button(QStringLiteral("cmdURLStart"))->click();
        // The ads are found again but recognised as already stored, so the run adds 0 and the row
        // count stays the same.
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(0)), 30000);
        QCOMPARE(count(), ads);
    }

    void urlPageWithoutAds()
    {
        go(QStringLiteral("URL"), m_server->baseUrl() + QStringLiteral("/snapshot.html"));
        QVERIFY(waitStatus(QStringLiteral("Не удалось найти ни одного объявления на данной странице.")));
        QVERIFY(!button(QStringLiteral("cmdURLStart"))->isEnabled());
    }

    // The first page holds two ads and the whole listing six, so the stored number tells whether
    // the later pages were visited.
    void urlPaging_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::addColumn<int>("stored");
        QTest::newRow("walk all pages") << true << 6;
        QTest::newRow("first page only") << false << 2;
    }
    void urlPaging()
    {
        QFETCH(bool, yes);
        QFETCH(int, stored);
        go(QStringLiteral("URL"), m_server->baseUrl() + QStringLiteral("/pages1.html"));
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdURLStart"))->isEnabled(), 30000);
        // Queued before Start, because the question comes up during the run.
        m_io->answers.enqueue(yes);
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(stored)), 30000);
        QCOMPARE(m_io->questions.size(), 1); // asked on the first page only
        QVERIFY(m_io->unexpected.isEmpty());
        // The message about the finished walk is expected after a yes and must be absent after a
        // no.
        QCOMPARE(sawStatus(QStringLiteral("Переходы по страницам завершены.")), yes);
        QCOMPARE(count(), stored);
    }

    // Today's pages through the window: cards walked by rel="next" (asked
    // once) until the page that leads back; a script-built list counted once
    // it has come and read to its end with "Показать ещё". The same rows as
    // karvista-cli import stores for these pages.
    void urlTodaysPages()
    {
        // The first page holds four ads and the second brings the total to six.
        go(QStringLiteral("URL"), m_server->baseUrl() + QStringLiteral("/modern/cards.html"));
        QVERIFY(waitStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: 4. Если это так, нажмите "
                                          "кнопку \"Старт\" чтобы извлечь.")));
        m_io->answers.enqueue(true);
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(6)), 30000);
        QCOMPARE(m_io->questions.size(), 1);
        QVERIFY(sawStatus(QStringLiteral("Объявлений найдено 6, сохранено 6, повторов 0, страниц 2.")));
        // The stored address is that of the ad's own page, not of the listing on which it was
        // found.
        QCOMPARE(value(QStringLiteral("SELECT SourceUrl FROM tblAd WHERE Ad LIKE 'Toyota Corolla, 2011%'")).toString(),
                 m_server->baseUrl() + QStringLiteral("/ad/201.html"));
        QCOMPARE(
            value(QStringLiteral("SELECT CityCode || ' ' || Phone1 FROM tblAd WHERE Ad LIKE 'Лада Веста%'")).toString(),
            QStringLiteral("495 (495)5557218"));
        QCOMPARE(count(QStringLiteral("Ad LIKE '%Показать телефон%' OR Ad LIKE '%выкуп%' OR Ad LIKE '%©%'")), 0);

        m_io->statusHistory.clear();
        // Both runs end with the same notice of six new ads, so the old one has to go or the wait
        // below would end at once.
        m_io->notices.clear();
        m_io->questions.clear();
        go(QStringLiteral("URL"), m_server->baseUrl() + QStringLiteral("/modern/feed.html"));
        // Two ads are there at first; the list grows while it is read, and the run ends with six.
        QVERIFY(waitStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: 2. Если это так, нажмите "
                                          "кнопку \"Старт\" чтобы извлечь.")));
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(6)), 30000);
        QVERIFY(m_io->questions.isEmpty()); // a list that grows on its page is not asked about
        QCOMPARE(count(QStringLiteral("SourceUrl LIKE '%/feed/car/%'")), 6);
        // The six cards and the six ads of the growing list, each with its model filled.
        QCOMPARE(count(QStringLiteral("Model <> ''")), 12);
    }

    // The sample sites of a measuring kit through the window, when one is
    // running (KARVISTA_KIT_ROOT: its address; KARVISTA_KIT_OUT: a folder that
    // gets one database per site, to score beside karvista-cli import's).
    void urlKitSites()
    {
        const QString root = qEnvironmentVariable("KARVISTA_KIT_ROOT");
        const QString out = qEnvironmentVariable("KARVISTA_KIT_OUT");
        // Without both variables the test is skipped, not failed.
        if (root.isEmpty() || out.isEmpty())
            QSKIP("no kit running");
        for (const QString& site : {QStringLiteral("katalog"), QStringLiteral("doska"), QStringLiteral("spa"),
                                    QStringLiteral("ldjson"), QStringLiteral("stroki")}) {
            // Each site starts from an empty table, so its copy holds that site's ads alone.
            QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
            m_io->notices.clear();
            m_io->statusHistory.clear();
            go(QStringLiteral("URL"), root + QLatin1Char('/') + site + QLatin1Char('/'));
            QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdURLStart"))->isEnabled(), 30000);
            m_io->answers.enqueue(true);
            button(QStringLiteral("cmdURLStart"))->click();
            QTRY_VERIFY_WITH_TIMEOUT(!m_io->notices.isEmpty(), 120000);
            // The notice may come before the run has fully ended, and the copy should be made of
            // the finished state.
            QTRY_VERIFY_WITH_TIMEOUT(idle(QStringLiteral("URL")), 30000);
            const QString copy = out + QLatin1Char('/') + site + QStringLiteral(".sqlite");
            // VACUUM INTO refuses to write to a file that already has content, such as one left by
            // an earlier run.
            QFile::remove(copy);
            QVERIFY(QSqlQuery(Db().connection()).exec(QStringLiteral("VACUUM INTO '") + copy + QLatin1Char('\'')));
        }
    }

    // The address here is a plain file path, and the same path is stored as the ads' newspaper.
    void urlTextFile()
    {
        const QString text = m_dir->filePath(QStringLiteral("ads.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KARVISTA_TEST_DATA "/extract/ads.txt"), text));
        go(QStringLiteral("URL"), text);
        QVERIFY(waitStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: 2. Если это так, нажмите "
                                          "кнопку \"Старт\" чтобы извлечь.")));
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(2)), 30000);
        QCOMPARE(count(QStringLiteral("Newspaper = '") + text + QLatin1Char('\'')), 2);
        // The markup of the text file was shown as text, not run.
        QCOMPARE(count(QStringLiteral("Ad LIKE '%<b>срочно</b>%'")), 1);

        // A bad byte in a UTF-8 file: the file stays UTF-8 and the user is told.
        const QString damaged = m_dir->filePath(QStringLiteral("damaged.txt"));
        {
            // The inner block closes the file at its end, so the text is on disk before the window
            // opens it.
            QFile f(damaged);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The byte 0xFF cannot occur in UTF-8. It stands at the end of the second line, so
            // both ads stay readable and one line is reported as damaged.
            f.write(QStringLiteral("Продаю Москвич 2141, 1993 г.в., 900$, т. 345-67-89, торг\r\n").toUtf8() +
                    QStringLiteral("Продаю ЗАЗ 968, 1988 г.в., 300$, т. 456-78-90").toUtf8() + "\xFF\r\n");
        }
        go(QStringLiteral("URL"), damaged);
        QVERIFY(waitStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: 2. Если это так, нажмите "
                                          "кнопку \"Старт\" чтобы извлечь.")));
        QVERIFY(m_io->notices.contains(QStringLiteral("Файл ") + damaged +
                                       QStringLiteral(" прочитан как UTF-8; неверные байты заменены знаком «\uFFFD» в "
                                                      "строках: 1")));
    }

    // A cell of a megabyte is no ad: skipped, and the run says so.
    void urlHugeCellSkipped()
    {
        const QString ad = QStringLiteral("Продаю ВАЗ 2107, 2001 г.в., пробег 30 тыс. км, т. 567-89-01. ");
        const QString page = m_dir->filePath(QStringLiteral("huge.html"));
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Whole copies of the ad are repeated until the cell just passes 1024 * 1024 characters:
        // the text has 61, so 1048576 / 61 + 1 = 17190 copies make 1048590. The first cell holds
        // the same ad once.
        f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table><tr><td>%1</td></tr>"
                               "<tr><td>%2</td></tr></table></body></html>")
                    .arg(ad, ad.repeated(1024 * 1024 / ad.size() + 1))
                    .toUtf8());
        // Writes out what is still buffered; the page is opened from disk next.
        f.close();
        go(QStringLiteral("URL"), QUrl::fromLocalFile(page).toString());
        QTRY_VERIFY_WITH_TIMEOUT(button(QStringLiteral("cmdURLStart"))->isEnabled(), 30000);
        button(QStringLiteral("cmdURLStart"))->click();
        QTRY_VERIFY_WITH_TIMEOUT(m_io->notices.contains(finished(1)), 30000);
        // The expected text comes from the program's own function, so a change of its wording does
        // not break the test.
        QVERIFY(sawStatus(skippedLongText(1)));
        // The stored row is the short ad of 61 characters, not a cut-down copy of the huge cell.
        QCOMPARE(count(QStringLiteral("length(Ad) < 100")), 1);
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its moc code has to be included after it,
// below.
KARVISTA_WEB_TEST_MAIN(TestExtraction)
#include "tst_extraction.moc"
