// karvista-cli watch against pages of a local server.
#include "cli/CliCommand.h"
#include "db/DbFile.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Builds a page with one paragraph per ad, each number moving with the index: ad 0 has year 1985,
// 50 thousand km and a phone ending in 20, ad 1 has 1986, 51 and 21. No two ads of a page are
// equal, so the counts of found and new ads match count. A longer page begins with the same ads as
// a shorter one.
QByteArray listing(int count)
{
    QByteArray body = "<html><head><meta charset=\"utf-8\"></head><body>";
    for (int i = 0; i < count; ++i)
        body += QStringLiteral("<p>Продаю ВАЗ 2106, %1 г.в., пробег %2 тыс. км, т. 333-44-%3</p>")
                    .arg(1985 + i)
                    .arg(50 + i)
                    .arg(20 + i)
                    .toUtf8();
    return body + "</body></html>";
}

} // namespace

// Most tests call the command in process through run() and compare its text and exit code; the
// signal test needs a real child process. Each test that needs stored data makes its own database,
// then looks at the result through a separate short-lived connection, so it checks what was
// written to disk and not only what was printed.
class TestWatchCli : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files in the shared folder (w1.sqlite, w2.sqlite), so no test meets the rows of
    // another.
    int m_dbs = 0;

    // Adds the program name and "watch" itself, so args holds only what follows them. The streams
    // append to out and err: a caller that reuses the strings must clear them first, or the old
    // lines are compared again.
    int run(const QStringList& args, QString* out, QString* err)
    {
        QString in;
        QTextStream inStream(&in), outStream(out), errStream(err);
        CliStreams streams{inStream, outStream, errStream};
        return runCli(QStringList{QStringLiteral("karvista-cli"), QStringLiteral("watch")} + args, streams);
    }
    // A new database with the watches urls.
    QString database(const QStringList& urls)
    {
        const QString path = m_dir.filePath(QStringLiteral("w%1.sqlite").arg(++m_dbs));
        if (!createDatabaseFromSchema(path))
            return {};
        // Only Url is given, the other columns are left to the schema. Tests that ask for ID 1 or
        // 2 count on the rows being numbered in the order of urls.
        sql(path, [&](QSqlQuery& q) {
            for (const QString& url : urls) {
                q.prepare(QStringLiteral("INSERT INTO tblWatch (Url) VALUES (?)"));
                q.addBindValue(url);
                q.exec();
            }
        });
        return path;
    }
    // Gives the first column of the first row. A failed statement or an empty result gives an
    // invalid QVariant, which reads as 0 or an empty string, so checks must expect something else
    // to notice it.
    QVariant value(const QString& path, const QString& statement)
    {
        QVariant result;
        sql(path, [&](QSqlQuery& q) {
            if (q.exec(statement) && q.next())
                result = q.value(0);
        });
        return result;
    }
    // The connection name is fixed, so work must not call sql() or value() again: the inner call
    // would replace the connection in use.
    static void sql(const QString& path, const std::function<void(QSqlQuery&)>& work)
    {
        {
            // The inner block destroys the query and the connection object before
            // removeDatabase(), which otherwise warns that the connection is still in use.
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            con.setDatabaseName(path);
            if (con.open()) {
                QSqlQuery q(con);
                work(q);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

private slots:
    void initTestCase() { IsolateUserFolders(); }

    // One line per run, the failed page on the error stream and in the
    // list, exit 1; run again at once, nothing is due.
    void onceRunsTheDueWatches()
    {
        FixtureServer server;
        server.serve(QStringLiteral("/list.html"), listing(3));
        QVERIFY(server.start());
        const QString good = server.url(QStringLiteral("/list.html")).toString();
        // Nothing is served under this path, which makes the second watch fail while the first
        // succeeds.
        const QString missing = server.url(QStringLiteral("/gone.html")).toString();
        const QString db = database({good, missing});
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--once")}, &out, &err), 1);
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({good + QStringLiteral(": найдено 3, новых 3"),
                              missing + QStringLiteral(": найдено 0, новых 0")}));
        QVERIFY2(err.contains(QStringLiteral("watch: ") + missing + QStringLiteral(": Страница не загрузилась.")),
                 qPrintable(err));
        // The comparison is true neither for NULL nor for an empty Model, so only ads that were
        // also filled are counted, not those merely stored.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model <> ''")).toInt(), 3);
        QCOMPARE(value(db, QStringLiteral("SELECT LastFound || '/' || LastNew FROM tblWatch WHERE ID = 1")).toString(),
                 QStringLiteral("3/3"));
        QCOMPARE(value(db, QStringLiteral("SELECT LastError FROM tblWatch WHERE ID = 2")).toString(),
                 QStringLiteral("Страница не загрузилась."));

        out.clear();
        err.clear();
        // Exit 0 although the second watch failed a moment ago: a failed page is not due again at
        // once either.
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--once")}, &out, &err), 0);
        QCOMPARE(out, QString());
    }

    // The server machine of a team runs the watches into the shared collection.
    void watchesIntoACollectionOnAServer()
    {
        FixtureServer site;
        site.serve(QStringLiteral("/list.html"), listing(3));
        QVERIFY(site.start());
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        const QString file = database({site.url(QStringLiteral("/list.html")).toString()});
        QString out, err;
        {
            QString in;
            QTextStream inStream(&in), outStream(&out), errStream(&err);
            CliStreams streams{inStream, outStream, errStream};
            // Called directly because run() would put "watch" before the arguments. The copy
            // brings the watch row to the server, where the next run must find it.
            QCOMPARE(runCli({QStringLiteral("karvista-cli"), QStringLiteral("copy"), QStringLiteral("--from"), file,
                             QStringLiteral("--to"), server.address()},
                            streams),
                     0);
        }
        out.clear();
        err.clear();
        QCOMPARE(run({QStringLiteral("--db"), server.address(), QStringLiteral("--once")}, &out, &err), 0);
        QVERIFY2(out.endsWith(QStringLiteral(": найдено 3, новых 3\n")), qPrintable(out + err));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd WHERE Model <> ''"), QStringLiteral("3"));
        QCOMPARE(server.scalar("SELECT LastFound || '/' || LastNew FROM tblWatch"), QStringLiteral("3/3"));
    }

    // A run killed after its page was stored and before the fill left the
    // ads unfilled: the next run finds nothing new and fills them all the
    // same, market columns included.
    void fillsWhatAKilledRunLeft()
    {
        FixtureServer server;
        server.serve(QStringLiteral("/list.html"), listing(3));
        QVERIFY(server.start());
        const QString db = database({server.url(QStringLiteral("/list.html")).toString()});
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--once")}, &out, &err), 0);
        // Recreates the state after such a kill: the ads stay, their filled columns are emptied.
        // LastRun is emptied too, since the second run would otherwise have nothing due and print
        // nothing.
        sql(db, [](QSqlQuery& q) {
            q.exec(QStringLiteral("UPDATE tblAd SET Model = NULL, Year = NULL, PhoneAds = NULL"));
            q.exec(QStringLiteral("UPDATE tblWatch SET LastRun = NULL"));
        });
        out.clear();
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--once")}, &out, &err), 0);
        QVERIFY2(out.endsWith(QStringLiteral(": найдено 3, новых 0\n")), qPrintable(out));
        // The earliest year in the listing is 1985 and each ad has its own phone, so all three
        // rows must pass. A column left NULL fails its comparison and drops the row from the
        // count.
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model <> '' AND Year > 1984 AND "
                                          "PhoneAds = 1"))
                     .toInt(),
                 3);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::newRow("no database") << QStringList{QStringLiteral("--once")} << 2;
        QTest::newRow("missing file") << QStringList{QStringLiteral("--db"), QStringLiteral("/no/such.sqlite")} << 2;
        QTest::newRow("positional") << QStringList{QStringLiteral("--db"), QStringLiteral("x"), QStringLiteral("y")}
                                    << 2;
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QString out, err;
        QCOMPARE(run(args, &out, &err), code);
        QVERIFY(!err.isEmpty());
        QVERIFY(out.isEmpty());
    }

    // SIGTERM while a page is on its way: that page is stored and filled,
    // no other is read, exit 0.
    void sigtermFinishesThePage()
    {
        FixtureServer server;
        // Declared after the server and so destroyed before it: a child still running when a check
        // fails is ended while the server exists.
        QProcess cli;
        // The signal is sent before the page is returned, so it always arrives in the middle of
        // the fetch, without any timing.
        server.handle(QStringLiteral("/list.html"), [&](const FixtureServer::Request&) {
            ::kill(static_cast<pid_t>(cli.processId()), SIGTERM);
            return FixtureServer::html(listing(2));
        });
        // A second due watch. Had it been read, its four ads would raise the count above 2 and its
        // LastRun would be set.
        server.serve(QStringLiteral("/other.html"), listing(4));
        QVERIFY(server.start());
        const QString db = database({server.url(QStringLiteral("/list.html")).toString(),
                                     server.url(QStringLiteral("/other.html")).toString()});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        cli.setProcessEnvironment(env);
        // Created before the start, so that even a child that ends early is noticed.
        QSignalSpy done(&cli, &QProcess::finished);
        // No --once here: the end has to come from the signal.
        cli.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
                  {QStringLiteral("watch"), QStringLiteral("--db"), db});
        QVERIFY(done.wait(120000));
        // A child killed by an unhandled SIGTERM would report CrashExit.
        QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(
            QString::fromUtf8(cli.readAllStandardOutput()).contains(QStringLiteral("/list.html: найдено 2, новых 2")));
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model <> ''")).toInt(), 2);
        QCOMPARE(value(db, QStringLiteral("SELECT COUNT(*) FROM tblWatch WHERE LastRun IS NOT NULL")).toInt(), 1);
    }
};

KARVISTA_WEB_TEST_MAIN(TestWatchCli)
#include "tst_watchcli.moc"
