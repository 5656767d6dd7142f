// karvista-cli import over real pages in a headless browser page.
#include "cli/CliCommand.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/UserSettings.h"
#include "extract/PageFunctions.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/TestFolders.h"
#include "tests/support/WebTestMain.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QUrl>

#include <sqlite3.h>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

class TestImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    int run(const QStringList& args, QString* out, QString* err)
    {
        QString in;
        QTextStream inStream(&in), outStream(out), errStream(err);
        CliStreams streams{inStream, outStream, errStream};
        return runCli(QStringList{QStringLiteral("karvista-cli"), QStringLiteral("import")} + args, streams);
    }
    QVariant value(const QString& sql)
    {
        // The command closed the database; look with a connection of our own.
        QVariant result;
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
            con.setDatabaseName(m_db);
            if (con.open()) {
                QSqlQuery q(con);
                if (q.exec(sql) && q.next())
                    result = q.value(0);
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
        return result;
    }

private slots:
    void initTestCase()
    {
        IsolateUserFolders();
        m_db = m_dir.filePath(QStringLiteral("ads.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
    }

    void importsPagesAndTextFiles()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(server.start());
        const QString text = m_dir.filePath(QStringLiteral("ads.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KARVISTA_TEST_DATA "/extract/ads.txt"), text));
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        const QString paged = server.url(QStringLiteral("/pages1.html")).toString();
        const QString missing = server.url(QStringLiteral("/no-such-page.html")).toString();
        const QString missingFile = m_dir.filePath(QStringLiteral("missing.txt"));

        QString out, err;
        const int rc =
            run({QStringLiteral("--db"), m_db, QStringLiteral("--all-pages"), html, text, paged, missing, missingFile},
                &out, &err);
        QCOMPARE(rc, 1); // two sources failed, the others ran
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines, QStringList({html + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                                     text + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                                     paged + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 3")}));
        QVERIFY2(err.contains(missing) && err.contains(missingFile), qPrintable(err));

        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 10);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(DISTINCT AddTime) FROM tblAd")).toInt(), 1);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL OR Model = ''")).toInt(), 0);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Newspaper = '") + text + QLatin1Char('\'')).toInt(),
            2);
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Newspaper = '") + html + QLatin1Char('\'')).toInt(),
            2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Newspaper = '") + server.baseUrl().mid(7) +
                       QLatin1Char('\''))
                     .toInt(),
                 6);

        // Again, first pages only: the ads are found but none is new.
        out.clear();
        err.clear();
        QCOMPARE(run({QStringLiteral("--db"), m_db, paged}, &out, &err), 0);
        QCOMPARE(out.trimmed(), paged + QStringLiteral(": найдено 2, сохранено 0, повторов 2, страниц 1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 10);
    }

    // Pages of today: cards walked by rel="next" to a page that leads back,
    // a list built by a script and grown by "Показать ещё", sections paged by
    // script buttons to a page with nothing new; each card's own link, its
    // city, the structured data's values kept through Clear and Fill; and an
    // honest line for a page without ads.
    void todaysListings()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(server.start());
        const QString previous = m_db;
        m_db = m_dir.filePath(QStringLiteral("today.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
        const QString cards = server.url(QStringLiteral("/modern/cards.html")).toString();
        const QString feed = server.url(QStringLiteral("/modern/feed.html")).toString();
        const QString lots = server.url(QStringLiteral("/modern/ldjson.html")).toString();
        const QString none = server.url(QStringLiteral("/snapshot.html")).toString();
        QString out, err;
        QCOMPARE(
            run({QStringLiteral("--db"), m_db, QStringLiteral("--all-pages"), cards, feed, lots, none}, &out, &err), 0);
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({cards + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 2"),
                              feed + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 1"),
                              lots + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 2"),
                              none + QStringLiteral(": найдено 0, сохранено 0, повторов 0, страниц 1")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(DISTINCT SourceUrl) FROM tblAd")).toInt(), 14);
        QCOMPARE(value(QStringLiteral("SELECT SourceUrl FROM tblAd WHERE Ad LIKE 'Kia Rio, 2015.%'")).toString(),
                 server.baseUrl() + QStringLiteral("/ad/101.html"));
        QCOMPARE(
            value(QStringLiteral("SELECT CityCode || ' ' || Phone1 FROM tblAd WHERE Ad LIKE 'Лада Веста%'")).toString(),
            QStringLiteral("495 (495)5557218"));
        const QString skoda = QStringLiteral("SELECT Price || ' ' || PriceCurrency || ' ' || Year || ' ' || Distance "
                                             "FROM tblAd WHERE Ad LIKE 'Skoda Octavia, 2017%'");
        QCOMPARE(value(skoda).toString(), QStringLiteral("1290000.0 руб 2017.0 96000.0"));
        QString in;
        QTextStream inStream(&in), outStream(&out), errStream(&err);
        CliStreams streams{inStream, outStream, errStream};
        QCOMPARE(
            runCli({QStringLiteral("karvista-cli"), QStringLiteral("clear"), QStringLiteral("--db"), m_db}, streams),
            0);
        QVERIFY(value(QStringLiteral("SELECT Price FROM tblAd WHERE Ad LIKE 'Skoda Octavia, 2017%'")).isNull());
        QCOMPARE(
            runCli({QStringLiteral("karvista-cli"), QStringLiteral("update"), QStringLiteral("--db"), m_db}, streams),
            0);
        QCOMPARE(value(skoda).toString(), QStringLiteral("1290000.0 руб 2017.0 96000.0"));

        // The bound of pages ends the walk and says so.
        UserSettings::instance().setFile(m_dir.filePath(QStringLiteral("bound.ini")));
        UserSettings::instance().setValue(QStringLiteral("Extract"), QStringLiteral("MaxPages"), QStringLiteral("1"));
        out.clear();
        err.clear();
        QCOMPARE(run({QStringLiteral("--db"), m_db, QStringLiteral("--all-pages"), cards}, &out, &err), 0);
        UserSettings::instance().setFile(QString());
        QCOMPARE(out.trimmed(), cards + QStringLiteral(": найдено 4, сохранено 0, повторов 4, страниц 1"));
        QVERIFY2(err.contains(QStringLiteral("Достигнут предел числа страниц: 1.")), qPrintable(err));
        m_db = previous;
    }

    // Where each ad came from; a web address ending ".txt" is loaded as a
    // page and its plain text converted like a file; ads a killed import
    // left unfilled are filled by the next one.
    void sourcesAndLeftovers()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(server.start());
        const QString previous = m_db;
        m_db = m_dir.filePath(QStringLiteral("sources.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("seed"));
            con.setDatabaseName(m_db);
            QVERIFY(con.open());
            QSqlQuery q(con);
            QVERIFY(q.exec(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime) VALUES "
                                          "('ВАЗ 2109, 1999 г.в., белый, 2000$, т. 111-22-33', 'x', '', '', "
                                          "'2004-01-01 10:00:00')")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("seed"));
        const QString webText = server.url(QStringLiteral("/ads.txt")).toString();
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), m_db, webText, html}, &out, &err), 0);
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({webText + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                              html + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1")}));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Newspaper = '") + server.baseUrl().mid(7) +
                       QStringLiteral("' AND SourceUrl = '") + webText + QLatin1Char('\''))
                     .toInt(),
                 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE SourceUrl = '") +
                       QUrl::fromLocalFile(html).toString() + QStringLiteral("' AND CityCode = ''"))
                     .toInt(),
                 2);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL OR Model = ''")).toInt(), 0);
        m_db = previous;
    }

    // A file another program holds for writing: after the busy timeout the
    // page's ads are refused together, said with the file and the cause.
    void busyDatabase()
    {
        const QString db = m_dir.filePath(QStringLiteral("busy.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        QString out, err;
        const int rc = run({QStringLiteral("--db"), db, html}, &out, &err);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(rc, 1);
        QVERIFY2(err.contains(db) && err.contains(QStringLiteral("файл занят другой программой")), qPrintable(err));
        QCOMPARE(out.trimmed(), html + QStringLiteral(": найдено 2, сохранено 0, повторов 0, страниц 1"));
        QVERIFY(!err.contains(QStringLiteral("Заполнили.")));
    }

    // A candidate the database refuses for its content is dropped and the
    // page's other ads are stored and filled.
    void refusedCandidateIsDropped()
    {
        const QString db = m_dir.filePath(QStringLiteral("refusing.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other,
                              "CREATE TRIGGER noSedan BEFORE INSERT ON tblAd WHEN NEW.Ad LIKE '%21099%' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(other);
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), db, html}, &out, &err), 0);
        QCOMPARE(out.trimmed(), html + QStringLiteral(": найдено 2, сохранено 1, повторов 1, страниц 1"));
        const QString previous = m_db;
        m_db = db;
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Ad LIKE '%2107%' AND Model <> ''")).toInt(), 1);
        m_db = previous;
    }

    // Each process converts text files into a page of its own, which it
    // removes when it ends.
    void ownTemporaryPage()
    {
        const QString own = tempHtmlPath();
        QVERIFY(!own.isEmpty());
        QVERIFY(QFileInfo(own).fileName() != QLatin1String("Temp.htm"));
        QTemporaryDir home;
        const QString text = home.filePath(QStringLiteral("ads.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KARVISTA_TEST_DATA "/extract/ads.txt"), text));
        const QString db = home.filePath(QStringLiteral("cli.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
                  {QStringLiteral("import"), QStringLiteral("--db"), db, text});
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).contains(QStringLiteral("сохранено 2")));
        QDirIterator it(home.path(), {QStringLiteral("Temp*.htm")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QVERIFY2(!it.hasNext(), qPrintable(it.hasNext() ? it.next() : QString()));
        QVERIFY(QFileInfo::exists(own)); // ours is still there
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no source") << QStringList{QStringLiteral("--db"), QStringLiteral("x.sqlite")};
        QTest::newRow("no database") << QStringList{QStringLiteral("page.html")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--db"), QStringLiteral("x"),
                                                       QStringLiteral("--pages"), QStringLiteral("a")};
    }
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QString out, err;
        QCOMPARE(run(args, &out, &err), 2);
        QVERIFY(err.startsWith(QStringLiteral("import: ")));
        QVERIFY(out.isEmpty());
    }
};

KARVISTA_WEB_TEST_MAIN(TestImport)
#include "tst_import.moc"
