// The watch list and its background runs against pages of a local server.
#include "watch/Notifier.h"
#include "app/MainWindow.h"
#include "watch/WatchDialog.h"
#include "watch/WatchScheduler.h"
#include "watch/WatchSteps.h"
#include "db/AdDatabase.h"
#include "interaction/StatusLine.h"
#include "db/SqlHelpers.h"
#include "watch/PageWatch.h"
#include "watch/WatchList.h"
#include "extract/ExtractorBase.h"
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTabWidget>
#include <QTableWidget>
#include <QSqlError>
#include <QSqlQuery>

namespace {

class ScriptedNotifier : public Notifier
{
public:
    QStringList shown;
    void show(const QString& text) override { shown << text; }
};

// A listing of count ads, each its own car and telephone; listings of
// other exchanges have other telephones.
QByteArray listing(int count, int exchange = 456)
{
    QByteArray body = "<html><head><meta charset=\"utf-8\"><title>Объявления</title></head><body><table>";
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<tr><td>Продаю ВАЗ 210%1, %2 г.в., пробег %3 тыс. км, т. %5-78-%4</td></tr>")
                    .arg(i % 2 == 0 ? 7 : 9)
                    .arg(1990 + i)
                    .arg(10 + i)
                    .arg(10 + i)
                    .arg(exchange)
                    .toUtf8();
    return body + "</table><p>Куплю дачу недалеко от города, рассмотрю все варианты</p></body></html>";
}

} // namespace

class TestWatch : public DbTestCase
{
    Q_OBJECT

    QDateTime m_now;
    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<ScriptedNotifier> m_notifier;
    std::unique_ptr<WatchScheduler> m_scheduler;
    int m_ads = 0;
    int m_status = 200;
    QString m_url;
    // The host and port a notification names the fixture site by.
    QString place() const { return QStringLiteral("127.0.0.1:") + QString::number(QUrl(m_url).port()); }

    // Ticks once; the outcome of the run it started, or nothing when none started.
    std::optional<WatchOutcome> tick()
    {
        QSignalSpy spy(m_scheduler.get(), &WatchScheduler::watchFinished);
        m_scheduler->tick();
        if (!m_scheduler->isRunning() && spy.isEmpty())
            return std::nullopt;
        if (spy.isEmpty() && !spy.wait(60000))
            return std::nullopt;
        return spy.first().at(1).value<WatchOutcome>();
    }
    static void execSql(const QString& sql)
    {
        QSqlQuery q(Db().connection());
        QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
    }
    Watch watch() { return readWatches(Db().connection()).value(0); }
    int pageRequests() const
    {
        int n = 0;
        for (const FixtureServer::Request& r : m_server->requests())
            n += r.path == QLatin1String("/list.html");
        return n;
    }

private slots:
    void initTestCase()
    {
        IsolateUserFolders();
        ExtractorBase::setClock([this] { return m_now; });
    }
    void init()
    {
        setUpDb();
        QVERIFY(makeDb(m_path));
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        m_now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
        m_server = std::make_unique<FixtureServer>();
        m_server->handle(QStringLiteral("/list.html"), [this](const FixtureServer::Request&) {
            FixtureServer::Response r = FixtureServer::html(listing(m_ads), m_status);
            r.headers.insert("Cache-Control", "max-age=3600"); // as listings often say
            return r;
        });
        m_server->handle(QStringLiteral("/other.html"),
                         [this](const FixtureServer::Request&) { return FixtureServer::html(listing(m_ads, 567)); });
        QVERIFY(m_server->start());
        m_url = m_server->url(QStringLiteral("/list.html")).toString();
        m_notifier = std::make_unique<ScriptedNotifier>();
        m_scheduler = std::make_unique<WatchScheduler>(Db(), m_notifier.get());
        m_ads = 0;
        m_status = 200;
    }
    void cleanup()
    {
        m_scheduler.reset();
        m_server.reset();
        tearDownDb();
    }

    // Several runners on one database (windows, watch commands, desks): a
    // due watch is run by the one that claims it first; one given back is
    // due again.
    void oneRunnerTakesADueWatch()
    {
        addWatch(Db().connection(), m_url, QString(), 30);
        m_ads = 2;
        QString error;
        QSqlDatabase other = openDbConnection(QStringLiteral("other runner"), m_path, &error);
        QVERIFY2(other.isOpen(), qPrintable(error));
        const Watch seen = readWatches(other).value(0);
        QVERIFY(seen.dueAt(m_now));
        QVERIFY(claimWatch(other, seen, m_now));
        QVERIFY(!claimWatch(Db().connection(), seen, m_now)); // read before the claim: taken
        QVERIFY(!tick());                                     // the window's runner reads it anew: not due
        QCOMPARE(pageRequests(), 0);

        releaseWatch(other, seen, m_now);
        const auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 2);
        QVERIFY(!claimWatch(other, seen, m_now)); // run and recorded since
        other = QSqlDatabase();
        closeDbConnection(QStringLiteral("other runner"));
    }

    // "Все страницы" walks a listing of today by its rel="next" and stops at
    // the page that leads back; without it only the first page is read.
    void allPagesOfTodaysListing_data()
    {
        QTest::addColumn<bool>("allPages");
        QTest::addColumn<int>("found");
        QTest::newRow("all pages") << true << 6;
        QTest::newRow("first page") << false << 4;
    }
    void allPagesOfTodaysListing()
    {
        QFETCH(bool, allPages);
        QFETCH(int, found);
        FixtureServer site(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(site.start());
        PageWatch run(Db());
        QSignalSpy finished(&run, &PageWatch::finished);
        run.start(site.url(QStringLiteral("/modern/cards.html")).toString(), allPages);
        QVERIFY(finished.wait(60000));
        const auto outcome = finished.first().at(0).value<WatchOutcome>();
        QCOMPARE(outcome.error, QString());
        QCOMPARE(outcome.found, found);
        QCOMPARE(outcome.stored, found);
    }

    // A page that gains ads between two runs: the second stores the new ones
    // only, fills them, and the message counts them.
    void storesOnlyNewAds()
    {
        addWatch(Db().connection(), m_url, QStringLiteral("Объявления"), 30);
        m_ads = 1;
        auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->found, 1);
        QCOMPARE(outcome->stored, 1);
        QCOMPARE(m_notifier->shown, QStringList{(QStringLiteral("Karvista: 1 новое объявление — ") + place())});

        // Not due yet: the page is not asked for.
        m_ads = 6;
        m_now = m_now.addSecs(29 * 60);
        QVERIFY(!tick());
        QCOMPARE(pageRequests(), 1);

        m_now = m_now.addSecs(60);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->found, 6);
        QCOMPARE(outcome->stored, 5);
        QCOMPARE(m_notifier->shown.last(), (QStringLiteral("Karvista: 5 новых объявлений — ") + place()));
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 6);
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE SourceUrl = '") +
                                                         m_url + QStringLiteral("' AND Newspaper = '") +
                                                         m_server->baseUrl().mid(7) +
                                                         QStringLiteral("' AND Model <> ''"))
                     .toInt(),
                 6);
        QCOMPARE(
            runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(DISTINCT AddTime) FROM tblAd")).toInt(),
            2);
        const Watch w = watch();
        QCOMPARE(w.lastRun, m_now);
        QCOMPARE(w.lastFound, 6);
        QCOMPARE(w.lastNew, 5);
        QVERIFY(w.lastError.isEmpty());

        // Nothing new: no message.
        m_now = m_now.addSecs(30 * 60);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 0);
        QCOMPARE(m_notifier->shown.size(), 2);

        // Rows a killed run stored and never filled are filled by the next
        // run, which finds nothing new.
        execSql(QStringLiteral("UPDATE tblAd SET Model = NULL, PhoneAds = NULL WHERE ID > 3"));
        m_now = m_now.addSecs(30 * 60);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 0);
        QCOMPARE(runForFirstValue(Db().connection(),
                                  QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model <> '' AND PhoneAds = 1"))
                     .toInt(),
                 6);
        QCOMPARE(m_notifier->shown.size(), 2);
    }

    // Two watches due at once: the steps over the whole database wait for
    // the second, then both messages come and the grid is refreshed once,
    // with the market columns of both runs' ads filled.
    void watchesDueTogetherShareTheMarketPass()
    {
        addWatch(Db().connection(), m_url, QStringLiteral("Объявления"), 30);
        addWatch(Db().connection(), m_server->url(QStringLiteral("/other.html")).toString(), QStringLiteral("Другие"),
                 30);
        m_ads = 2;
        QSignalSpy refreshed(m_scheduler.get(), &WatchScheduler::adsStored);
        const QString marketFilled = QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE PhoneAds = 1");
        auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 2);
        QVERIFY(m_notifier->shown.isEmpty());
        QCOMPARE(refreshed.count(), 0);
        QCOMPARE(runForFirstValue(Db().connection(), marketFilled).toInt(), 0);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 2);
        QCOMPARE(m_notifier->shown, QStringList({(QStringLiteral("Karvista: 2 новых объявления — ") + place()),
                                                 (QStringLiteral("Karvista: 2 новых объявления — ") + place())}));
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(runForFirstValue(Db().connection(), marketFilled).toInt(), 4);
    }

    // A failing page is written to the list and the next due run goes well.
    void failureIsRecorded_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("ads");
        QTest::addColumn<QString>("error");
        QTest::newRow("server error") << 500 << 2 << QStringLiteral("Страница не загрузилась.");
        QTest::newRow("no ads") << 200 << 0
                                << QStringLiteral("Не удалось найти ни одного объявления на данной странице.");
    }
    void failureIsRecorded()
    {
        QFETCH(int, status);
        QFETCH(int, ads);
        QFETCH(QString, error);
        addWatch(Db().connection(), m_url, QString(), 5);
        m_status = status;
        m_ads = ads;
        auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->error, error);
        QCOMPARE(watch().lastError, error);
        QCOMPARE(watch().lastRun, m_now);
        QVERIFY(m_notifier->shown.isEmpty());
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 0);

        m_status = 200;
        m_ads = 2;
        m_now = m_now.addSecs(5 * 60);
        outcome = tick();
        QVERIFY(outcome);
        QVERIFY(outcome->error.isEmpty());
        QCOMPARE(outcome->stored, 2);
        QVERIFY(watch().lastError.isEmpty());
        QCOMPARE(m_notifier->shown.size(), 1);
        QCOMPARE(watch().lastNew, 2);

        // Failing again after it: the list shows the failed run's own counts beside its error.
        m_status = status;
        m_ads = ads;
        m_now = m_now.addSecs(5 * 60);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(watch().lastError, error);
        QCOMPARE(watch().lastFound, outcome->found);
        QCOMPARE(watch().lastNew, outcome->stored);
        QCOMPARE(watch().lastNew, 0);
    }

    // A page that does not come in time, one too big and an address of
    // another scheme each fail their run with the reason; the next watch
    // of the list, due at the same time, is read as ever from a clean page.
    void failedPageLeavesNothingToTheNext_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("error");
        QTest::newRow("stalled") << "stalled" << QStringLiteral("Страница не загрузилась за отведённое время.");
        QTest::newRow("long to read") << "long" << QStringLiteral("Страница не загрузилась за отведённое время.");
        QTest::newRow("too big") << "big" << QStringLiteral("Страница больше 1 МБ: чтение остановлено.");
    }
    void failedPageLeavesNothingToTheNext()
    {
        QFETCH(QString, kind);
        QFETCH(QString, error);
        // A server that answers with the start of a page and never the rest.
        QTcpServer stalling;
        QList<QTcpSocket*> held;
        QVERIFY(stalling.listen(QHostAddress::LocalHost));
        connect(&stalling, &QTcpServer::newConnection, this, [&] {
            while (QTcpSocket* socket = stalling.nextPendingConnection()) {
                held << socket;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n"
                              "<html><body><p>Продаю ВАЗ 2106, 1990 г.в.</p>");
            }
        });
        // A page of 1.5 MB, or of 16 MB that takes longer to read than it may.
        const bool longToRead = kind == QLatin1String("long");
        QByteArray big = listing(2);
        while (big.size() < (longToRead ? 16 : 1.5) * 1024 * 1024)
            big += listing(20, 999);
        m_server->serve(QStringLiteral("/big.html"), big);
        const QString failing = kind == QLatin1String("stalled")
                                    ? QStringLiteral("http://127.0.0.1:%1/slow.html").arg(stalling.serverPort())
                                    : m_server->url(QStringLiteral("/big.html")).toString();
        addWatch(Db().connection(), failing, QString());
        addWatch(Db().connection(), m_url, QString());
        m_scheduler->pageWatch().setLoadTimeout(1000);
        m_scheduler->pageWatch().setMaxPageBytes(longToRead ? 1024 * 1024 * 1024 : 1024 * 1024);
        m_ads = 2;
        auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->error, error);
        QCOMPARE(outcome->stored, 0);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->error, QString());
        QCOMPARE(outcome->stored, 2);
        QCOMPARE(readWatches(Db().connection()).at(0).lastError, error);
        qDeleteAll(held);
    }

    // While the user's run holds the tabs no watch begins; one under way is
    // given up, stays due and runs once the user's run has ended.
    void userRunComesFirst()
    {
        addWatch(Db().connection(), m_url, QString());
        m_ads = 2;
        bool busy = true;
        m_scheduler->setUserBusy([&busy] { return busy; });
        QVERIFY(!tick());
        QCOMPARE(pageRequests(), 0);

        busy = false;
        QSignalSpy spy(m_scheduler.get(), &WatchScheduler::watchFinished);
        m_scheduler->tick();
        QVERIFY(m_scheduler->isRunning());
        m_scheduler->userRunBegins();
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.first().at(1).value<WatchOutcome>().abandoned);
        QVERIFY(!watch().lastRun.isValid());
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 0);

        const auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 2);
        QCOMPARE(watch().lastNew, 2);
    }

    // With the setting on, the message counts only the new ads the filter list selects.
    void notificationFollowsFilterList()
    {
        addWatch(Db().connection(), m_url, QString());
        Db().settings().setWatchFiltered(true);
        execSql(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                               "(1, 'Полный текст объявления', 'Содержит', '2109')"));
        m_ads = 5; // two of them 2109
        auto outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 5);
        QCOMPARE(m_notifier->shown, QStringList{QStringLiteral("Karvista: 2 новых объявления — ") + place()});

        // New ads the list leaves out bring no message.
        execSql(QStringLiteral("UPDATE tblAdFilters SET Value = 'Волга'"));
        m_ads = 7;
        m_now = m_now.addSecs(3600);
        outcome = tick();
        QVERIFY(outcome);
        QCOMPARE(outcome->stored, 2);
        QCOMPARE(m_notifier->shown.size(), 1);
    }

    // The window: its user's run gives a watch up and keeps the next from
    // starting; a click on the message brings up the "АНАЛИЗ" tab; the
    // dialog adds the page the any-page tab shows.
    void windowWiring()
    {
        MainWindow window;
        window.setNotifier(m_notifier.get());
        WatchScheduler* scheduler = window.watchScheduler();
        addWatch(Db().connection(), m_url, QString());
        m_ads = 2;
        QSignalSpy spy(scheduler, &WatchScheduler::watchFinished);
        scheduler->tick();
        QVERIFY(scheduler->isRunning());
        window.setTabsEnabled(false); // what a run's start does
        QCOMPARE(spy.size(), 1);
        QVERIFY(spy.first().at(1).value<WatchOutcome>().abandoned);
        scheduler->tick();
        QVERIFY(!scheduler->isRunning());
        window.setTabsEnabled(true);
        scheduler->tick();
        QVERIFY(scheduler->isRunning());
        m_io->statusHistory.clear();
        QVERIFY(spy.wait(60000));
        QCOMPARE(m_notifier->shown.size(), 1);
        // The grid is not in view: it is read when the user comes to it.
        QVERIFY(!m_io->statusHistory.contains(QStringLiteral("Обновление...")));

        window.tabWidget()->setCurrentIndex(MainWindow::TabUrl);
        emit m_notifier->activated();
        QCOMPARE(window.tabWidget()->currentIndex(), int(MainWindow::TabAnalysis));

        WatchDialog dialog(Db(), scheduler, [this] {
            return std::pair<QString, QString>(m_url + QStringLiteral("?p=2"), QStringLiteral("Вторая"));
        });
        QCOMPARE(dialog.table()->rowCount(), 1);
        QCOMPARE(dialog.table()->item(0, WatchDialog::ColNew)->text(), QStringLiteral("2"));
        dialog.addCurrentPage();
        QCOMPARE(dialog.table()->rowCount(), 2);
        QCOMPARE(readWatches(Db().connection()).at(1).title, QStringLiteral("Вторая"));
        if (scheduler->isRunning())
            QVERIFY(spy.wait(60000)); // the new page is due at once
        QCOMPARE(dialog.table()->item(1, WatchDialog::ColFound)->text(), QStringLiteral("2"));

        // Run now, though not due, with the grid in view: it is read again at
        // once. Then delete, once the user says yes.
        m_ads = 3;
        window.tabWidget()->setCurrentIndex(MainWindow::TabAnalysis);
        dialog.table()->selectRow(0);
        spy.clear();
        m_io->statusHistory.clear();
        dialog.runSelected();
        QVERIFY(spy.wait(60000));
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Обновление...")));
        QCOMPARE(dialog.table()->item(0, WatchDialog::ColNew)->text(), QStringLiteral("1"));
        m_io->answers.enqueue(true);
        dialog.deleteSelected();
        QCOMPARE(dialog.table()->rowCount(), 1);
        QCOMPARE(readWatches(Db().connection()).at(0).title, QStringLiteral("Вторая"));
    }

    void newAdsText_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        QTest::newRow("1") << 1 << QStringLiteral("1 новое объявление");
        QTest::newRow("2") << 2 << QStringLiteral("2 новых объявления");
        QTest::newRow("4") << 4 << QStringLiteral("4 новых объявления");
        QTest::newRow("5") << 5 << QStringLiteral("5 новых объявлений");
        QTest::newRow("11") << 11 << QStringLiteral("11 новых объявлений");
        QTest::newRow("12") << 12 << QStringLiteral("12 новых объявлений");
        QTest::newRow("21") << 21 << QStringLiteral("21 новое объявление");
        QTest::newRow("22") << 22 << QStringLiteral("22 новых объявления");
        QTest::newRow("111") << 111 << QStringLiteral("111 новых объявлений");
        QTest::newRow("101") << 101 << QStringLiteral("101 новое объявление");
    }
    void newAdsText()
    {
        QFETCH(int, count);
        QFETCH(QString, text);
        QCOMPARE(::newAdsText(count), text);
        QCOMPARE(watchNotificationText(count, QStringLiteral("https://auto.example.ru/list?page=1")),
                 QStringLiteral("Karvista: ") + text + QStringLiteral(" — auto.example.ru"));
        // Two sites on one host read apart by their ports.
        QCOMPARE(watchNotificationText(count, QStringLiteral("http://127.0.0.1:8081/a")),
                 QStringLiteral("Karvista: ") + text + QStringLiteral(" — 127.0.0.1:8081"));
    }

    // The list refuses a page twice and an interval under five minutes.
    void listKeepsItsRules()
    {
        const qint64 id = addWatch(Db().connection(), m_url, QString(), 1);
        QCOMPARE(watch().everyMinutes, kMinWatchMinutes);
        QVERIFY_THROWS_EXCEPTION(std::exception, addWatch(Db().connection(), m_url, QString()));
        // An address the browser would never end loading.
        try {
            addWatch(Db().connection(), QStringLiteral("javascript:void(0)"), QString());
            QFAIL("a javascript: address was added");
        } catch (const std::exception& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("не открывается")), e.what());
        }
        Watch w = watch();
        w.everyMinutes = 0;
        w.turnOn = false;
        w.allPages = true;
        saveWatchSettings(Db().connection(), w);
        w = watch();
        QCOMPARE(w.id, id);
        QCOMPARE(w.everyMinutes, kMinWatchMinutes);
        QVERIFY(w.allPages && !w.turnOn);
        QVERIFY(!w.dueAt(m_now)); // off
        QVERIFY(!tick());
        deleteWatch(Db().connection(), id);
        QVERIFY(readWatches(Db().connection()).isEmpty());
    }
};

KARVISTA_WEB_TEST_MAIN(TestWatch)
#include "tst_watch.moc"
