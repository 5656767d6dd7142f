// karvista-cli with a collection on the test run's PostgreSQL server: new-db
// --to a server, copy between a file and the server both ways, and the
// commands that refuse a server's address.
#include "cli/CliCommand.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Drives the command-line tool inside the test process, through runCli with string streams in
// place of the standard ones, and checks its exit code, its text and the rows it leaves behind.
// The usual path is a SQLite file built from kContent, a copy of it into a PostgreSQL database
// held by a PgTestDatabase, a command on the server or on both, and then a direct question to the
// server through scalar. fillServer does the first two steps for tests that only need the server's
// copy; the others copy with their own source or arguments.
struct Run
{
    int rc = 0;
    QString out;
    QString err;
};

// args leaves out the program's name, which is put in front here because runCli expects it as the
// first argument. in is taken by value, since QTextStream needs a string it may change; the
// default empty one gives the command an end of input at once.
Run cli(const QStringList& args, QString in = QString())
{
    // Declared before the streams that hold their addresses, so that the strings outlive them.
    QString out, err;
    QTextStream sin(&in), sout(&out), serr(&err);
    CliStreams streams{sin, sout, serr};
    Run r;
    r.rc = runCli(QStringList{QStringLiteral("karvista-cli")} + args, streams);
    // QTextStream buffers what is written to it: without the two flushes, text could be missing
    // from out and err when they are copied into r.
    sout.flush();
    serr.flush();
    r.out = out;
    r.err = err;
    return r;
}

// Gives the schema and the rows as SQL text from the sqlite3 shell, which must be on the PATH. Two
// files with the same content compare equal this way even if their pages are laid out differently.
// The result is empty when the shell cannot be started.
QString dump(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path, QStringLiteral(".dump")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// What a collection holds beyond the reference rows: ads with every kind of
// value the columns take (texts with the characters COPY escapes, a long
// Cyrillic one, floats to the last bit, yes/no, NULL), the user's columns,
// filters, a watch, settings, and an ID counter above the highest ID.
const QString kContent = QStringLiteral(
    "ALTER TABLE tblAd ADD COLUMN UDF1 VARCHAR(255) NOT NULL DEFAULT '';"
    "ALTER TABLE tblAd ADD COLUMN UDF2 REAL;"
    "ALTER TABLE tblAd ADD COLUMN UDF3 INTEGER NOT NULL DEFAULT 0;"
    "INSERT INTO tblAd (Ad, Newspaper, Price, Year, Metallic, Phone1, AddTime, PhoneAds, UDF1, UDF2, UDF3) VALUES"
    " ('ВАЗ 2107, 1995 г.в.' || char(9) || 'белый' || char(10) || 'c:\\путь ''x''', 'Изрук', 1500, 1995, -1,"
    "  '(812)3124567', '2003-05-01 10:00:00', 3, 'мой', 0.30000000000000004, -1),"
    " (replace(hex(zeroblob(2500)), '00', 'Жё'), '', NULL, NULL, 0, NULL, NULL, 2.5, '', NULL, 0),"
    " ('ГАЗ 3110', 'Шанс', 4500.75, 2001, 0, '', '2003-05-02', NULL, '', -1e300, 0),"
    " ('удалённое', '', NULL, NULL, 0, NULL, NULL, NULL, '', NULL, 0);"
    "DELETE FROM tblAd WHERE Ad = 'удалённое';"
    "INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (-1, 'Модель', 'Содержит', 'ваз');"
    "INSERT INTO tblWatch (Url, Title, EveryMinutes) VALUES ('https://example.org/ads?p=1', 'Изрук', 30);"
    "INSERT INTO tblSettings VALUES ('GridSort', 'Price Desc');"
    "UPDATE tblColors SET ColorDesc = 'исправлено' WHERE ColorName = 'белый';");

} // namespace

class TestServerCli : public QObject
{
    Q_OBJECT

    // The rows of kContent in a file of dir, copied into server by the tool.
    void fillServer(const QTemporaryDir& dir, const PgTestDatabase& server)
    {
        // The file stays in dir under this name, so a caller can also run its command on the file
        // the server was filled from.
        const QString source = dir.filePath(QStringLiteral("source.sqlite"));
        // A failed QVERIFY returns from this helper only, not from the test that called it. That
        // is why callers look at QTest::currentTestFailed() straight after the call and return
        // themselves.
        QVERIFY(makeDb(source, kContent));
        QVERIFY2(server.made(), qPrintable(server.error()));
        const Run r =
            cli({QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"), server.address()});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
    }

private slots:
    // When initTestCase fails, Qt Test runs none of the test functions, so a server that is not
    // running gives one clear failure instead of one for each test.
    void initTestCase() { QVERIFY2(!pgTestHost().isEmpty(), "the test run's server is not running"); }

    void newDbMakesTheCollectionInAnEmptyDatabaseOnly()
    {
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        Run r = cli({QStringLiteral("new-db"), QStringLiteral("--to"), server.address()});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        // The version and, below, the colours are rows, so they show that the reference data came
        // along and not just empty tables.
        QCOMPARE(server.scalar("SELECT SettingValue FROM tblSettings WHERE SettingName = 'DbVersion'"),
                 QStringLiteral("5"));
        // scalar gives the value as text, and PostgreSQL writes a true boolean as t.
        QCOMPARE(server.scalar("SELECT COUNT(*) > 100 FROM tblColors"), QStringLiteral("t"));

        // Another program's tables are left alone.
        PgTestDatabase other;
        QVERIFY(other.exec("CREATE TABLE invoices (n INTEGER)").isEmpty());
        r = cli({QStringLiteral("new-db"), QStringLiteral("--to"), other.address()});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QLatin1String("invoices")), qPrintable(r.err));
        // Still one table: the refusal came before anything was created, or whatever had been
        // created was undone.
        QCOMPARE(other.scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'public'"),
                 QStringLiteral("1"));
    }

    // The rows go from the file to the server and back into a new file. Values are also checked on
    // the server in between, because a mistake that the way back undoes would not show when the
    // two files are compared.
    void copyRoundTripGivesTheSameFile()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.sqlite"));
        const QString back = dir.filePath(QStringLiteral("back.sqlite"));
        QVERIFY(makeDb(source, kContent));
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));

        // Into an empty database: the collection is made there first.
        Run there =
            cli({QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"), server.address()});
        QVERIFY2(there.rc == 0, qPrintable(there.err));
        // kContent inserts four ads and deletes the last one, so three are left.
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd"), QStringLiteral("3"));
        // This value is far beyond what a single-precision column holds (about 3.4e38), so the
        // server's column must be a double.
        QCOMPARE(server.scalar("SELECT udf2 FROM tblAd WHERE Ad = 'ГАЗ 3110'"), QStringLiteral("-1e+300"));
        // The hex of 2500 zero bytes is 2500 pairs of 00, and each pair became two letters: 5000
        // characters. length counts characters here, not the 10000 bytes they take in UTF-8.
        QCOMPARE(server.scalar("SELECT length(Ad) FROM tblAd WHERE Newspaper = '' AND Ad LIKE 'Ж%'"),
                 QStringLiteral("5000"));
        // The server numbers new ads on from the file's counter, not from the highest ID.
        QVERIFY(server.exec("INSERT INTO tblAd (Ad) VALUES ('новое')").isEmpty());
        // The highest ID copied is 3, but the deleted fourth ad had used up 4, so the next one is
        // 5. A sequence set from the highest ID would give 4.
        QCOMPARE(server.scalar("SELECT ID FROM tblAd WHERE Ad = 'новое'"), QStringLiteral("5"));
        QVERIFY(server.exec("DELETE FROM tblAd WHERE Ad = 'новое'").isEmpty());
        // Deleting the row does not move the sequence back. Without this the counter would go home
        // as 5 and the two dumps would differ.
        QVERIFY(server.exec("SELECT setval(pg_get_serial_sequence('tblad', 'id'), 4)").isEmpty());

        Run home =
            cli({QStringLiteral("copy"), QStringLiteral("--from"), server.address(), QStringLiteral("--to"), back});
        QVERIFY2(home.rc == 0, qPrintable(home.err));
        // The same tables, rows and hashes on each side, and the same file.
        QCOMPARE(home.out, there.out);
        // Two empty outputs would be equal as well, so a known line is looked for: the table's
        // name and its row count, with tabs between.
        QVERIFY(there.out.contains(QLatin1String("tblAd\t3\t")));
        const QString before = dump(source);
        // Guards the comparison below in the same way: if the sqlite3 shell did not run, both
        // dumps would be empty and equal.
        QVERIFY(before.contains(QLatin1String("UDF3")));
        QCOMPARE(dump(back), before);
    }

    // The same copy is run four times: into an empty database, into one that now holds a
    // collection, with --replace, and with --replace from a source the server cannot take. Each
    // step builds on the rows the step before left there.
    void copyRefusesAHeldTargetUnlessAskedAndLeavesItWhole()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.sqlite"));
        QVERIFY(makeDb(source, kContent));
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        const QStringList copy = {QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"),
                                  server.address()};
        QCOMPARE(cli(copy).rc, 0);
        // The mark exists on the server only, so counting it tells old rows from newly copied
        // ones: 3 means they were left alone, 0 means they were replaced.
        QVERIFY(server.exec("UPDATE tblAd SET UserNotes = 'на сервере'").isEmpty());

        Run r = cli(copy);
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QLatin1String("--replace")), qPrintable(r.err));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd WHERE UserNotes = 'на сервере'"), QStringLiteral("3"));

        r = cli(copy + QStringList{QStringLiteral("--replace")});
        QVERIFY2(r.rc == 0, qPrintable(r.err));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd WHERE UserNotes = 'на сервере'"), QStringLiteral("0"));

        // A failure halfway (a value the server's column refuses) leaves the target as it was.
        QVERIFY(execOnFile(source, QStringLiteral("UPDATE tblAd SET Metallic = 'да' WHERE Ad = 'ГАЗ 3110'")).isEmpty());
        // SQLite accepts a word in the Metallic column of the file, as its column types do not
        // bind. The error therefore comes up only when the row reaches the server.
        r = cli(copy + QStringList{QStringLiteral("--replace")});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QLatin1String("tblAd")), qPrintable(r.err));
        // A replace that emptied the table and did not undo it after the failure would leave fewer
        // than three.
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd"), QStringLiteral("3"));
    }

    // The filter list's condition and its count, from a file and from the same rows on a server.
    void conditionIsTheSameOnBothEngines()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("source.sqlite"));
        // kContent's own filter is removed first, so just these two rows count. The ad for the ВАЗ
        // 2107 costs 1500 and can match by its text alone, and there the value is in lower case
        // while the ad has capitals: both engines must ignore case in Cyrillic.
        QVERIFY(
            makeDb(source, kContent + QStringLiteral("DELETE FROM tblAdFilters;"
                                                     "INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) VALUES"
                                                     " (-1, 'AND', 'Полный текст объявления', 'Содержит', 'ваз'),"
                                                     " (-1, 'OR', 'Цена', '>', '4000');")));
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QCOMPARE(
            cli({QStringLiteral("copy"), QStringLiteral("--from"), source, QStringLiteral("--to"), server.address()})
                .rc,
            0);
        const Run file = cli({QStringLiteral("condition"), QStringLiteral("--db"), source});
        const Run onServer = cli({QStringLiteral("condition"), QStringLiteral("--db"), server.address()});
        QVERIFY2(file.rc == 0, qPrintable(file.err));
        QVERIFY2(onServer.rc == 0, qPrintable(onServer.err));
        // The count is the last line of the output. It is checked for the file first, as otherwise
        // two equally wrong outputs would pass the comparison below.
        QVERIFY2(file.out.endsWith(QLatin1String("\n2\n")), qPrintable(file.out)); // ВАЗ 2107 and ГАЗ 3110
        QCOMPARE(onServer.out, file.out);
        QCOMPARE(onServer.err, file.err);
    }

    // update and clear take a server's address: the rows filled and emptied
    // there, as from the file.
    void updateAndClearOnAServer()
    {
        QTemporaryDir dir;
        PgTestDatabase server;
        fillServer(dir, server);
        if (QTest::currentTestFailed())
            return;
        Run r = cli({QStringLiteral("update"), QStringLiteral("--db"), server.address()});
        // The closing message goes to the error stream, which leaves the output stream to results.
        QVERIFY2(r.rc == 0 && r.err.contains(QStringLiteral("Заполнили.")), qPrintable(r.err));
        // kContent gives this ad no Model and a PhoneAds of 3, so ВАЗ-2107 and 1 can only come
        // from update; the year was there before.
        QCOMPARE(server.scalar("SELECT Model || ' ' || Year || ' ' || PhoneAds FROM tblAd WHERE ID = 1"),
                 QStringLiteral("ВАЗ-2107 1995 1"));
        // The address is joined to --db with an equals sign here and given as a separate argument
        // above, so both spellings are covered.
        r = cli({QStringLiteral("clear"), QStringLiteral("--db=") + server.address()});
        QVERIFY2(r.rc == 0 && r.err.contains(QStringLiteral("Очистили.")), qPrintable(r.err));
        // Joining with || gives NULL as soon as one part is NULL, so PhoneAds is spelled out by
        // COALESCE. The cast is needed because COALESCE wants one type for all its arguments.
        QCOMPARE(server.scalar("SELECT Model || '|' || COALESCE(PhoneAds::text, 'NULL') FROM tblAd WHERE ID = 1"),
                 QStringLiteral("|NULL"));
    }

    // A text file of ads imported into a collection on a server: stored, filled, its repeats told.
    void importIntoAServer()
    {
        QTemporaryDir dir;
        PgTestDatabase server;
        fillServer(dir, server);
        if (QTest::currentTestFailed())
            return;
        const QString before = server.scalar("SELECT COUNT(*) FROM tblAd");
        const QString text = dir.filePath(QStringLiteral("ads.txt"));
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Продаю ВАЗ 2109, 1999 г.в., пробег 120 т.км, цена 3000 у.е. Тел. 111-22-33\r\n"
                "Продаю Ford Focus 2004 г.в., серебристый, 9500$, т. 222-33-44\r\n");
        // Closed before the tool runs, so that the buffered text is on disk when import opens the
        // file by its name.
        f.close();
        Run r = cli({QStringLiteral("import"), QStringLiteral("--db"), server.address(), text});
        QVERIFY2(r.rc == 0 && r.out.contains(QStringLiteral("найдено 2, сохранено 2")), qPrintable(r.out + r.err));
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd"), QString::number(before.toInt() + 2));
        // The highest ID belongs to the last ad of the file, so this also shows that ads are
        // stored in the file's order.
        QCOMPARE(server.scalar("SELECT Model || ' ' || Year FROM tblAd ORDER BY ID DESC LIMIT 1"),
                 QStringLiteral("FORD 2004"));
        // The same file again: both ads are recognised as stored, and none is added.
        r = cli({QStringLiteral("import"), QStringLiteral("--db"), server.address(), text});
        QVERIFY2(r.rc == 0 && r.out.contains(QStringLiteral("сохранено 0, повторов 2")), qPrintable(r.out + r.err));
    }

    // The analysis reads its colours and makes from a server as from the file they came from;
    // compact tidies the server's tables.
    void analyseAndCompactOnAServer()
    {
        QTemporaryDir dir;
        PgTestDatabase server;
        fillServer(dir, server);
        if (QTest::currentTestFailed())
            return;
        const QString source = dir.filePath(QStringLiteral("source.sqlite"));
        // One JSON object on each line, handed to analyse as its standard input. The ads are not
        // in the collection, which only supplies the reference rows.
        const QString ads = QStringLiteral("{\"ad\": \"Продаю ВАЗ 2107, 1995 г.в., мокрый асфальт, 2000 у.е.\"}\n"
                                           "{\"ad\": \"Солярис 2015 г.в., белый, 650 тыс. руб\"}\n");
        const Run file = cli({QStringLiteral("analyse"), QStringLiteral("--db"), source}, ads);
        const Run onServer = cli({QStringLiteral("analyse"), QStringLiteral("--db"), server.address()}, ads);
        QVERIFY2(file.rc == 0 && onServer.rc == 0, qPrintable(file.err + onServer.err));
        // Shows that the file's run recognised something, before the server's output is compared
        // with it.
        QVERIFY(file.out.contains(QStringLiteral("ВАЗ-2107")));
        QCOMPARE(onServer.out, file.out);
        const Run compact = cli({QStringLiteral("compact"), QStringLiteral("--db"), server.address()});
        QVERIFY2(compact.rc == 0, qPrintable(compact.err));
        // Neither analyse nor compact may change the number of ads.
        QCOMPARE(server.scalar("SELECT COUNT(*) FROM tblAd"), QStringLiteral("3"));
    }

    // Each row is a whole command line that has to fail. The host in the address is a path, which
    // PostgreSQL's client takes as a socket folder; it does not exist, so the connection fails
    // without any network. The password is there to be looked for in the error text.
    void aServerThatCannotServeIsAnError_data()
    {
        QTest::addColumn<QStringList>("args");
        const QString address = QStringLiteral("postgresql://ann:topsecret@/ads?host=/nonexistent");
        QTest::newRow("update, no server") << QStringList{QStringLiteral("update"), QStringLiteral("--db"), address};
        QTest::newRow("clear, no server") << QStringList{QStringLiteral("clear"), QStringLiteral("--db=") + address};
        QTest::newRow("compact, no server") << QStringList{QStringLiteral("compact"), QStringLiteral("--db"), address};
        QTest::newRow("watch, no server")
            << QStringList{QStringLiteral("watch"), QStringLiteral("--db"), address, QStringLiteral("--once")};
        QTest::newRow("import, no server")
            << QStringList{QStringLiteral("import"), QStringLiteral("--db"), address, QStringLiteral("/tmp/none.txt")};
        QTest::newRow("new-db from a server")
            << QStringList{QStringLiteral("new-db"), QStringLiteral("--from"), address, QStringLiteral("--to"),
                           QStringLiteral("/tmp/x.sqlite")};
        // A server that cannot be reached: an error naming it.
        QTest::newRow("copy, no server") << QStringList{QStringLiteral("copy"), QStringLiteral("--from"), address,
                                                        QStringLiteral("--to"), QStringLiteral("/tmp/x.sqlite")};
    }
    void aServerThatCannotServeIsAnError()
    {
        QFETCH(QStringList, args);
        const Run r = cli(args);
        QCOMPARE(r.rc, 1);
        // ads is the database's name in the address: the error may show that part, but not the
        // password checked for below.
        QVERIFY2(r.err.contains(QLatin1String("ads")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QLatin1String("topsecret")), qPrintable(r.err));
        // Two of the rows name this path as their target, and they must fail before the file is
        // made.
        QVERIFY(!QFile::exists(QStringLiteral("/tmp/x.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestServerCli)
#include "tst_servercli.moc"
