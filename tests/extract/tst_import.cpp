// karvista-cli import over real pages in a headless browser page.
#include "analysis/AdText.h"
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
#include <QElapsedTimer>
#include <QProcess>
#include <QUrl>

#include <sqlite3.h>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

// Drives the command line tool's import through runCli inside the test process, over fixture
// pages, text files and damaged or hostile input, and checks the exit code, the summary line of
// each source, the error text and the rows left in SQLite. The run() helper starts the command
// with captured streams, and value() then looks into the database that m_db names at that moment.
// Slots that need a database of their own create it in m_dir, point m_db at it and put the
// previous path back at the end. One slot starts the built program as a separate process, because
// it checks what a process leaves behind when it ends.
class TestImport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QString m_db;

    // Returns the command's exit code. The text streams append to the strings they are given, so a
    // caller that reuses out or err must clear them first, or the next comparison sees the text of
    // both runs.
    int run(const QStringList& args, QString* out, QString* err)
    {
        // Standard input is an empty string, so anything that reads it meets the end at once
        // instead of waiting.
        QString in;
        QTextStream inStream(&in), outStream(out), errStream(err);
        CliStreams streams{inStream, outStream, errStream};
        return runCli(QStringList{QStringLiteral("karvista-cli"), QStringLiteral("import")} + args, streams);
    }
    // Gives the first column of the first row. A failed open, a failed query and an empty result
    // all give an invalid QVariant, which toInt() turns into 0 and toString() into an empty
    // string.
    QVariant value(const QString& sql)
    {
        // The command closed the database; look with a connection of our own.
        QVariant result;
        {
            // The inner scope destroys the query and the connection object before
            // removeDatabase(); Qt warns that a connection is still in use if either outlives the
            // removal.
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
    // Qt Test runs this slot before the others and runs none of them if it fails. The folders are
    // isolated before the first database is made.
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
        // The summary line and the Newspaper column are compared with this exact string, so the
        // path is normalized before it is passed to the command.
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
        // The three good sources report in the order of the arguments. The two that failed have no
        // summary line at all; they appear in the error text alone.
        QCOMPARE(lines, QStringList({html + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                                     text + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                                     paged + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 3")}));
        QVERIFY2(err.contains(missing) && err.contains(missingFile), qPrintable(err));

        // 2 from the page, 2 from the text file and 6 from the three linked pages.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 10);
        // The whole run stamps its rows with one AddTime, whichever source they came from.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(DISTINCT AddTime) FROM tblAd")).toInt(), 1);
        // Import does more than store: by the time it returns, the analysis has given each row a
        // Model.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL OR Model = ''")).toInt(), 0);
        // For a local file, Newspaper holds its path as it was given on the command line.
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
        // Without --all-pages only the first of the three pages is read, so 2 of its 6 ads are
        // found. Repeats are no failure: the exit code is 0.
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
        // A database of its own keeps the counts below free of the rows other slots stored.
        m_db = m_dir.filePath(QStringLiteral("today.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
        const QString cards = server.url(QStringLiteral("/modern/cards.html")).toString();
        const QString feed = server.url(QStringLiteral("/modern/feed.html")).toString();
        const QString lots = server.url(QStringLiteral("/modern/ldjson.html")).toString();
        const QString none = server.url(QStringLiteral("/snapshot.html")).toString();
        QString out, err;
        // The page without ads does not count as a failed source, so the exit code stays 0.
        QCOMPARE(
            run({QStringLiteral("--db"), m_db, QStringLiteral("--all-pages"), cards, feed, lots, none}, &out, &err), 0);
        // The feed grows in place, so its six ads belong to one page, while the sections count a
        // second page for the same two ads.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({cards + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 2"),
                              feed + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 1"),
                              lots + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 2"),
                              none + QStringLiteral(": найдено 0, сохранено 0, повторов 0, страниц 1")}));
        // 6 + 6 + 2 ads with 14 different addresses: no two ads share a link, as they would if the
        // listing's own address were stored.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(DISTINCT SourceUrl) FROM tblAd")).toInt(), 14);
        // The link is stored as an absolute address with the server's base in front.
        QCOMPARE(value(QStringLiteral("SELECT SourceUrl FROM tblAd WHERE Ad LIKE 'Kia Rio, 2015.%'")).toString(),
                 server.baseUrl() + QStringLiteral("/ad/101.html"));
        QCOMPARE(
            value(QStringLiteral("SELECT CityCode || ' ' || Phone1 FROM tblAd WHERE Ad LIKE 'Лада Веста%'")).toString(),
            QStringLiteral("495 (495)5557218"));
        // In SQL, joining with || gives NULL if one part is NULL, so a single comparison proves
        // that all four columns are filled. The ".0" endings come from floating point values
        // turned into text.
        const QString skoda = QStringLiteral("SELECT Price || ' ' || PriceCurrency || ' ' || Year || ' ' || Distance "
                                             "FROM tblAd WHERE Ad LIKE 'Skoda Octavia, 2017%'");
        QCOMPARE(value(skoda).toString(), QStringLiteral("1290000.0 руб 2017.0 96000.0"));
        // The streams are set up by hand here because run() puts "import" in front of its
        // arguments, and these calls need "clear" and "update".
        QString in;
        QTextStream inStream(&in), outStream(&out), errStream(&err);
        CliStreams streams{inStream, outStream, errStream};
        QCOMPARE(
            runCli({QStringLiteral("karvista-cli"), QStringLiteral("clear"), QStringLiteral("--db"), m_db}, streams),
            0);
        // Clear empties the Price but leaves the row with its Ad text, which is what lets update
        // fill it again.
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
        // With a limit of 1 the walk stops after the first page, which holds 4 of the 6 cards. All
        // 4 are in the database from the first run, so they count as repeats, and reaching the
        // limit still gives exit code 0.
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
            // Plays the part of an interrupted import: the row is written with plain SQL and has
            // no Model, as if the program had ended between storing and filling.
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
        // The seeded row is in neither line: the counts cover what this run found, not the older
        // rows it fills on the way.
        QCOMPARE(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({webText + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"),
                              html + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1")}));
        // Newspaper is the server here as for any web page, although the content is plain text,
        // and SourceUrl is the full address of the text.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Newspaper = '") + server.baseUrl().mid(7) +
                       QStringLiteral("' AND SourceUrl = '") + webText + QLatin1Char('\''))
                     .toInt(),
                 2);
        // A local file is recorded as a file URL, unlike Newspaper, which keeps the plain path.
        // CityCode is compared with an empty string, so a NULL there would not be counted.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE SourceUrl = '") +
                       QUrl::fromLocalFile(html).toString() + QStringLiteral("' AND CityCode = ''"))
                     .toInt(),
                 2);
        // Covers five rows: the four just imported and the seeded one, whose Model only this run
        // can have filled.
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
        // BEGIN IMMEDIATE takes SQLite's write lock at once, without changing anything. SQLite
        // keeps connections apart even within one process, so this one blocks the import just as
        // another program would.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        QString out, err;
        const int rc = run({QStringLiteral("--db"), db, html}, &out, &err);
        // The lock is released and the connection closed before the checks, because a failed
        // QCOMPARE returns from the slot and would leave both behind.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(rc, 1);
        QVERIFY2(err.contains(db) && err.contains(QStringLiteral("файл занят другой программой")), qPrintable(err));
        // The 2 ads were found but are neither saved nor repeats: a refusal because of the lock is
        // kept out of the repeat count.
        QCOMPARE(out.trimmed(), html + QStringLiteral(": найдено 2, сохранено 0, повторов 0, страниц 1"));
        // With nothing stored, the message about filling must not appear.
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
        // The trigger is saved in the database file, so it also acts on the connection the import
        // opens later. RAISE(ABORT) undoes only the refused INSERT and leaves the transaction
        // open, which is why the page's other ad can still be stored.
        QCOMPARE(sqlite3_exec(other,
                              "CREATE TRIGGER noSedan BEFORE INSERT ON tblAd WHEN NEW.Ad LIKE '%21099%' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                              nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_close(other);
        const QString html = QDir::cleanPath(QStringLiteral(KARVISTA_TEST_DATA "/extract/paragraphs.html"));
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), db, html}, &out, &err), 0);
        // The refused ad is counted among the repeats, so 2 found = 1 saved + 1 repeat. Unlike a
        // locked file, this ends with exit code 0.
        QCOMPARE(out.trimmed(), html + QStringLiteral(": найдено 2, сохранено 1, повторов 1, страниц 1"));
        const QString previous = m_db;
        // run() got the database as an argument, but value() reads the one m_db names, so m_db is
        // switched for this one query.
        m_db = db;
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Ad LIKE '%2107%' AND Model <> ''")).toInt(), 1);
        m_db = previous;
    }

    // A UTF-8 file with a bad byte is read as UTF-8, not as Windows-1251
    // entire: its ads keep their make and price; the damaged line is said.
    void damagedUtf8File()
    {
        const QString db = m_dir.filePath(QStringLiteral("damaged.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        const QString text = m_dir.filePath(QStringLiteral("damaged.txt"));
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The byte FF cannot occur in valid UTF-8, and it is the only damage, in the second
            // line. The comma after it also ends the hex escape; a hex digit there would be taken
            // as part of it.
            f.write(QStringLiteral("ВАЗ 2107, 1995 г.в., 1500$, т. 123-45-67, хорошее состояние\n").toUtf8() +
                    QStringLiteral("ГАЗ 3110, 2001 г.в., 3000$, т. 234-56-78").toUtf8() + "\xFF, срочно\n");
        }
        QString out, err;
        // Damaged bytes are reported but do not fail the source.
        QCOMPARE(run({QStringLiteral("--db"), db, text}, &out, &err), 0);
        QCOMPARE(out.trimmed(), text + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"));
        // The number counts damaged lines, not bytes.
        QVERIFY2(err.contains(QStringLiteral("строк с неверными байтами (заменены на \uFFFD): 1")), qPrintable(err));
        const QString previous = m_db;
        m_db = db;
        // Both rows must match, the damaged line's too: its make, year and price stand before the
        // bad byte.
        QCOMPARE(
            value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IN ('ВАЗ-2107', 'ГАЗ-3110') AND Price > 0"))
                .toInt(),
            2);
        m_db = previous;
    }

    // An address of another scheme is refused at once, a page past the size
    // bound is stopped and said to be too big (UTF-8 counted in bytes), and
    // the sources after them are read as ever.
    void refusedAndTooBigSources()
    {
        FixtureServer server(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QByteArray big = "<html><head><meta charset=\"utf-8\"></head><body>";
        // Cyrillic letters take two bytes in UTF-8, so this line has 61 characters but 102 bytes.
        // About 15,400 of them make 1.5 MB yet only some 940,000 characters, so the page is over
        // the 1 MB limit only if bytes are counted.
        const QByteArray line =
            QStringLiteral("<p>Продаю ВАЗ 2106 в хорошем состоянии, пробег небольшой</p>\n").toUtf8();
        while (big.size() < 1536 * 1024) // 1.5 MB, under a million characters
            big += line;
        server.serve(QStringLiteral("/big.html"), big + "</body></html>");
        QVERIFY(server.start());
        UserSettings::instance().setValue(QStringLiteral("Settings"), QStringLiteral("MaxPageMB"), QStringLiteral("1"));
        const QString db = m_dir.filePath(QStringLiteral("refused.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        const QString bigUrl = server.url(QStringLiteral("/big.html")).toString();
        const QString good = server.url(QStringLiteral("/paragraphs.html")).toString();
        QElapsedTimer timer;
        timer.start();
        QString out, err;
        // Two refused addresses, one page stopped for its size and one good page: the failures set
        // exit code 1 but do not keep the last source from being read.
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("javascript:alert(1)"),
                      QStringLiteral("data:text/html,<p>x</p>"), bigUrl, good},
                     &out, &err),
                 1);
        // The settings are shared by the whole process, so the limit is taken back before later
        // slots load their pages.
        UserSettings::instance().setValue(QStringLiteral("Settings"), QStringLiteral("MaxPageMB"), QString());
        // The time covers all four sources together; an address that was waited for instead of
        // refused would push it up.
        QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(out.trimmed(), good + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"));
        // An error line is made of the command, the source as it was typed and the reason.
        QVERIFY2(
            err.contains(QStringLiteral("import: javascript:alert(1): Адрес «javascript:alert(1)» не открывается")),
            qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("import: data:text/html,<p>x</p>: Адрес")), qPrintable(err));
        QVERIFY2(err.contains(QStringLiteral("import: ") + bigUrl + QStringLiteral(": Страница больше 1 МБ")),
                 qPrintable(err));
    }

    // Each process converts text files into a page of its own, which it
    // removes when it ends; the pages killed processes left are removed by
    // the next (their process gone, or not written for a week), those of
    // running ones stay.
    void ownTemporaryPage()
    {
        const QString own = tempHtmlPath();
        QVERIFY(!own.isEmpty());
        QVERIFY(QFileInfo(own).fileName() != QLatin1String("Temp.htm"));
        // The child process gets a home of its own, so that its cache holds only the pages planted
        // below.
        QTemporaryDir home;
        const QDir cache(home.filePath(QStringLiteral("cache/Karvista/Karvista")));
        QVERIFY(cache.mkpath(QStringLiteral(".")));
        // A short process that has ended supplies a process number that is no longer running. The
        // number is read before waitForFinished(), because QProcess reports 0 once the process is
        // gone.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        // The test's own number stands for a process that is still running.
        const qint64 running = QCoreApplication::applicationPid();
        // What should happen to the five pages: killed goes, its process has ended; live stays,
        // its process runs and the file is new; oldLive goes despite its running process, being 8
        // days old; earlierRelease has no process number and goes for its age; recentUnnumbered
        // has none either but is new, so it stays.
        const QString killed = cache.filePath(QStringLiteral("Temp-%1-AbCdEf.htm").arg(endedPid));
        const QString live = cache.filePath(QStringLiteral("Temp-%1-XyZxYz.htm").arg(running));
        const QString oldLive = cache.filePath(QStringLiteral("Temp-%1-OlDoLd.htm").arg(running));
        const QString earlierRelease = cache.filePath(QStringLiteral("Temp-Q1w2E3.htm"));
        const QString recentUnnumbered = cache.filePath(QStringLiteral("Temp-R4t5Y6.htm"));
        for (const QString& path : {killed, live, oldLive, earlierRelease, recentUnnumbered}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("<p>Продаю ВАЗ 2107</p>");
        }
        // Eight days is just past the week. The time is set after the content, since writing would
        // renew it, and the file is opened with ReadWrite because WriteOnly would empty it.
        for (const QString& path : {oldLive, earlierRelease}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addDays(-8), QFileDevice::FileModificationTime));
        }
        const QString text = home.filePath(QStringLiteral("ads.txt"));
        QVERIFY(QFile::copy(QStringLiteral(KARVISTA_TEST_DATA "/extract/ads.txt"), text));
        const QString db = home.filePath(QStringLiteral("cli.sqlite"));
        QVERIFY(createDatabaseFromSchema(db));
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // HOME and XDG_CACHE_HOME lead the child to the cache folder prepared above, and the
        // offscreen platform lets it run without a display.
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR")); // which Qt would warn about
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
                  {QStringLiteral("import"), QStringLiteral("--db"), db, text});
        QVERIFY(cli.waitForFinished(120000));
        QCOMPARE(cli.exitCode(), 0);
        QVERIFY(QString::fromUtf8(cli.readAllStandardOutput()).contains(QStringLiteral("сохранено 2")));
        // Hidden files are listed too, so a leftover whose name starts with a dot after the
        // pattern's folder would not be missed by the filter.
        QStringList left = cache.entryList({QStringLiteral("Temp*.htm")}, QDir::Files | QDir::Hidden);
        left.sort();
        QStringList kept{QFileInfo(recentUnnumbered).fileName(), QFileInfo(live).fileName()};
        kept.sort();
        // Exactly the two pages that should stay are left, so the page the child made for itself
        // is gone as well. Joined names show the difference when the comparison fails.
        QCOMPARE(left.join(u' '), kept.join(u' '));
        // Without --verbose the browser keeps its diagnostics to itself: only the tool's Russian lines.
        const QString err = QString::fromUtf8(cli.readAllStandardError());
        // A line without a single Cyrillic letter is taken as foreign output. Ё and ё are named
        // separately because they lie outside the ranges А-Я and а-я.
        for (const QString& line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            QVERIFY2(line.contains(QRegularExpression(QStringLiteral("[А-Яа-яЁё]"))), qPrintable(err));
        // Searches the whole home, not just the cache: more than the two kept pages would mean
        // that a page was left in another folder.
        QDirIterator it(home.path(), {QStringLiteral("Temp*.htm")}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        QCOMPARE(found.size(), 2);
        QVERIFY(QFileInfo::exists(own)); // ours is still there
    }

    // Ads are stored whole: long ads that differ only after their first 255
    // characters are distinct, and the analysis reads a price at the end.
    // A file of an earlier version holds the same ads shortened (one for each
    // shortened text, the others refused as repeats): importing them again
    // adds exactly those refused then, and the file keeps its declaration.
    void wholeAdsAndShortenedRowsOfEarlierFiles()
    {
        // This shared beginning is longer than 255 characters, so ads built on it are equal once
        // they are shortened.
        const QString body =
            QStringLiteral("Продаю автомобиль Тойота Королла, 2008 г.в., пробег 120 тыс. км, двигатель 1,6 л, "
                           "механическая коробка передач, цвет серебристый металлик. Комплектация: кондиционер, "
                           "гидроусилитель руля, электростеклоподъемники, магнитола, сигнализация с автозапуском, "
                           "литые диски, зимняя резина на дисках в комплекте. Салон чистый, не прокуренный, "
                           "один хозяин, все ТО у официального дилера, полный комплект ключей и документов. ");
        QStringList lines;
        // Gives "Цена 5000$, т. 123-45-61" for i = 1 up to "Цена 8000$, т. 123-45-64" for i = 4.
        for (int i = 1; i <= 4; ++i) // a dealer's template: the tails differ
            lines << body + QStringLiteral("Цена %1000$, т. 123-45-6%2").arg(4 + i).arg(i);
        // The price stands at the very end, past character 255, so it can be found only in the
        // whole text. The size check below guards this if the wording is changed.
        const QString priced = QStringLiteral(
            "Продаю ВАЗ 21099, 2001 г.в., пробег 95 тыс. км, инжектор, цвет синий, в хорошем состоянии, "
            "вложений не требует. Двигатель после капитального ремонта, новое сцепление, новые тормозные "
            "колодки, аккумулятор прошлого года. Салон велюр, сигнализация, магнитола, зимняя и летняя "
            "резина. Второй хозяин, гаражное хранение, ПТС оригинал, на учете, быстрое снятие с учета, "
            "кузов без ржавчины, торг уместен, цена 3500$, т. 234-56-78");
        QVERIFY(priced.size() > 400);
        // The last ad is short enough to be the same whole and shortened. That makes six ads: four
        // from the template, the long one and this.
        lines << priced << QStringLiteral("Продаю ВАЗ 2106, 1990 г.в., 600$, т. 345-67-89");
        const QString text = m_dir.filePath(QStringLiteral("long.txt"));
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(lines.join(QLatin1Char('\n')).toUtf8());
        }

        // A file of this version.
        const QString previous = m_db;
        m_db = m_dir.filePath(QStringLiteral("whole.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), m_db, text}, &out, &err), 0);
        QCOMPARE(out.trimmed(), text + QStringLiteral(": найдено 6, сохранено 6, повторов 0, страниц 1"));
        // Even the shortest template ad is longer than the shared beginning, so none lost its
        // tail.
        QVERIFY(value(QStringLiteral("SELECT MIN(length(Ad)) FROM tblAd WHERE Ad LIKE 'Продаю автомобиль%'")).toInt() >
                body.size());
        QCOMPARE(value(QStringLiteral("SELECT Price FROM tblAd WHERE Ad LIKE '%торг уместен%'")).toDouble(), 3500.0);
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Price > 0")).toInt(), 6);
        QStringList whole;
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("whole"));
            con.setDatabaseName(m_db);
            QVERIFY(con.open());
            // Read in the order of ID, because the order decides which of the four template ads
            // gets the single shortened row below.
            QSqlQuery q(QStringLiteral("SELECT Ad FROM tblAd ORDER BY ID"), con);
            while (q.next())
                whole << q.value(0).toString();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("whole"));

        // The same ads as an earlier version stored them.
        m_db = m_dir.filePath(QStringLiteral("earlier.sqlite"));
        sqlite3* old = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_db).constData(), &old), SQLITE_OK);
        // Builds the older layout from today's schema by changing only the declared length.
        // QString::replace() does nothing if the text is not found; the check of the column's type
        // further down would then fail.
        const QString schema =
            schemaSql().replace(QStringLiteral("Ad VARCHAR(32767)"), QStringLiteral("Ad VARCHAR(255)"));
        QCOMPARE(sqlite3_exec(old, (schema + referenceSql()).toUtf8().constData(), nullptr, nullptr, nullptr),
                 SQLITE_OK);
        sqlite3_stmt* insert = nullptr;
        // OR IGNORE skips a row that breaks a uniqueness rule and still ends with SQLITE_DONE, so
        // the loop can offer all six ads and the table keeps three.
        QCOMPARE(sqlite3_prepare_v2(old, "INSERT OR IGNORE INTO tblAd (Ad, Newspaper) VALUES (?, 'x')", -1, &insert,
                                    nullptr),
                 SQLITE_OK);
        QStringList shortened;
        for (const QString& ad : whole) {
            AdText a;
            a.setAd(ad);
            const QByteArray s = a.shrinkAd().toUtf8();
            if (!shortened.contains(QString::fromUtf8(s)))
                shortened << QString::fromUtf8(s);
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since s is gone after each pass. The
            // reset below is needed before the next bind, which SQLite refuses on a statement that
            // has been stepped and not reset.
            sqlite3_bind_text(insert, 1, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            QCOMPARE(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        // The statement is finalized first; sqlite3_close() refuses to close a connection that
        // still has one.
        sqlite3_finalize(insert);
        sqlite3_close(old);
        QCOMPARE(shortened.size(), 3); // the template's four ads shortened alike
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 3);
        // Separates the shortened rows from those the next import adds.
        const int lastOld = value(QStringLiteral("SELECT MAX(ID) FROM tblAd")).toInt();

        out.clear();
        err.clear();
        QCOMPARE(run({QStringLiteral("--db"), m_db, text}, &out, &err), 0);
        // The three repeats are the first template ad, the long ad and the short one, each matched
        // to its shortened row. The other three template ads are new.
        QCOMPARE(out.trimmed(), text + QStringLiteral(": найдено 6, сохранено 3, повторов 3, страниц 1"));
        // The ad ending in 61 is excluded because it was the first of the four and is already
        // represented by the shortened row.
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ID > %1 AND length(Ad) > 255 AND Ad LIKE "
                                      "'Продаю автомобиль%' AND Ad NOT LIKE '%123-45-61'")
                           .arg(lastOld))
                     .toInt(),
                 3);
        // SQLite does not enforce the length of a VARCHAR, so the whole ads fit although the
        // column still says 255.
        QCOMPARE(value(QStringLiteral("SELECT type FROM pragma_table_info('tblAd') WHERE name = 'Ad'")).toString(),
                 QStringLiteral("VARCHAR(255)"));
        // The setting keeps the first ID from which rows hold whole ads; rows below it hold
        // shortened text.
        QCOMPARE(
            value(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName = 'WholeAdsFromID'")).toInt(),
            lastOld + 1);
        // And again: nothing is new.
        out.clear();
        QCOMPARE(run({QStringLiteral("--db"), m_db, text}, &out, &err), 0);
        // Now both kinds of row must be recognized: three ads match whole rows and three match
        // shortened ones.
        QCOMPARE(out.trimmed(), text + QStringLiteral(": найдено 6, сохранено 0, повторов 6, страниц 1"));
        QCOMPARE(value(QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 6);
        m_db = previous;
    }

    // A text far above an ad's length (a page's whole body read as one) is no
    // ad: on a page it is no record, in a text file it is skipped and counted;
    // the other ads are stored.
    void tooLongTextIsSkipped()
    {
        const QString ad = QStringLiteral("Продаю ВАЗ 2107, 2001 г.в., пробег 30 тыс. км, т. 567-89-01. ");
        // The division rounds down, so one more copy takes the text past the mark: 61 characters
        // repeated 17,190 times give 1,048,590.
        const QString huge = ad.repeated(1024 * 1024 / ad.size() + 1);
        const QString html = m_dir.filePath(QStringLiteral("huge.html"));
        {
            QFile f(html);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>"
                                   "<tr><td>Продаю ВАЗ 21099, 1998 г.в., пробег 60 тыс. км, т. 456-78-90</td></tr>"
                                   "<tr><td>%1</td></tr>"
                                   "<tr><td>Продаю Ока, 1995 г.в., пробег 80 тыс. км, 500$, т. 678-90-12</td></tr>"
                                   "</table></body></html>")
                        .arg(huge)
                        .toUtf8());
        }
        const QString previous = m_db;
        m_db = m_dir.filePath(QStringLiteral("huge.sqlite"));
        QVERIFY(createDatabaseFromSchema(m_db));
        QString out, err;
        QCOMPARE(run({QStringLiteral("--db"), m_db, html}, &out, &err), 0);
        // The oversized cell is left out of the found count, and the line carries no note about
        // it.
        QCOMPARE(out.trimmed(), html + QStringLiteral(": найдено 2, сохранено 2, повторов 0, страниц 1"));
        // Also rules out that a shortened piece of the long text was stored: the real ads are all
        // under 100 characters.
        QCOMPARE(value(QStringLiteral("SELECT MAX(length(Ad)) FROM tblAd")).toInt() < 100, true);
        const QString text = m_dir.filePath(QStringLiteral("huge.txt"));
        {
            QFile f(text);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("Продаю ВАЗ 21099, 1998 г.в., пробег 60 тыс. км, т. 456-78-90\n%1\n"
                                   "Продаю Ока, 1995 г.в., пробег 80 тыс. км, 500$, т. 678-90-12\n")
                        .arg(huge)
                        .toUtf8());
        }
        out.clear();
        QCOMPARE(run({QStringLiteral("--db"), m_db, text}, &out, &err), 0);
        // In a text file the long line does count as found: 3 = 2 repeats + 1 skipped. The two
        // others are repeats because the same database got them from the page, and 32767 is also
        // the length the schema declares for Ad.
        QCOMPARE(out.trimmed(), text + QStringLiteral(": найдено 3, сохранено 0, повторов 2, страниц 1, "
                                                      "пропущено длиннее 32767 знаков: 1"));
        QCOMPARE(value(QStringLiteral("SELECT MAX(length(Ad)) FROM tblAd")).toInt() < 100, true);
        m_db = previous;
    }

    // Qt Test calls usageErrors() once for each row added here, with args taken from that row.
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("no source") << QStringList{QStringLiteral("--db"), QStringLiteral("x.sqlite")};
        QTest::newRow("no database") << QStringList{QStringLiteral("page.html")};
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--db"), QStringLiteral("x"),
                                                       QStringLiteral("--pages"), QStringLiteral("a")};
    }
    // Exit code 2 marks a wrong command line, as opposed to 1 for sources that failed. The
    // complaint goes to the error stream, and standard output stays empty.
    void usageErrors()
    {
        QFETCH(QStringList, args);
        QString out, err;
        QCOMPARE(run(args, &out, &err), 2);
        QVERIFY(err.startsWith(QStringLiteral("import: ")));
        QVERIFY(out.isEmpty());
    }
};

// The slots are found through the meta-object that moc generates. As the class is defined in a
// .cpp file, the generated .moc has to be included after it.
KARVISTA_WEB_TEST_MAIN(TestImport)
#include "tst_import.moc"
