// karvista-cli export: what the browser would show for a database file, or
// the same rows in a collection on the test run's server, as CSV, without a
// window.
#include "cli/CliCommand.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// 36 standard columns: ID, Ad, ..., model (4), price (5), ...; only ID, Model and Price shown, Price before Model.
const char* kLayout = "INSERT INTO tblSettings VALUES ('GridColVisible', '1 0 0 0 1 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 "
                      "0 0 0 0 0 0 0 0 0 0 0 0 0 0'),"
                      " ('GridColOrder', '0 3 4 5 2 1 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28 "
                      "29 30 31 32 33 34 35'),"
                      " ('GridSort', 'Price Desc');";

// IDs follow insertion order, so a to d become 1 to 4. Ads 2 and 4 share the price 6000 to show
// how ties are ordered, ads 1 and 3 differ in the letter case of ВАЗ, and ad 2 carries quotes that
// CSV has to double.
const char* kAds = "INSERT INTO tblAd (Ad, Model, Price) VALUES ('a', 'ВАЗ 2107', 1000), ('b', 'Ока \"люкс\"', 6000),"
                   " ('c', 'ваз 2109', 200000), ('d', 'ВАЗ 2106', 6000);";

struct Run
{
    // Exit code of the command. The tests here expect 0 for success, 1 for a filter that cannot be
    // built or an output path that cannot be written, and 2 for a wrong call or a database without
    // its ad table.
    int rc;
    QString out;
    QString err;
};

// Runs the export command inside the test process, with strings in place of the three standard
// streams. Output is therefore compared as characters, and the byte order mark shows up as U+FEFF;
// the encoded bytes are checked through files and the real tool.
Run run(const QStringList& args)
{
    QString in, o, e;
    QTextStream sin(&in), sout(&o), serr(&e);
    CliStreams streams{sin, sout, serr};
    const int rc = runCli(QStringList{QStringLiteral("karvista-cli"), QStringLiteral("export")} + args, streams);
    return {rc, o, e};
}

// A sink that keeps the size of its largest write.
class WriteSizes : public QIODevice
{
public:
    // QIODevice refuses writes while it is closed, so the sink opens itself before a text stream
    // is put on it.
    WriteSizes() { open(QIODevice::WriteOnly); }
    qint64 largest = 0;
    qint64 total = 0;

protected:
    // The base class declares this pure virtual. The device is write-only, so -1 reports that
    // there is nothing to read.
    qint64 readData(char*, qint64) override { return -1; }
    // Returning the full size tells QIODevice that the whole block was taken. The data itself is
    // dropped, which keeps a large export from being held in memory by the test.
    qint64 writeData(const char*, qint64 size) override
    {
        largest = std::max(largest, size);
        total += size;
        return size;
    }
};

} // namespace

// initTestCase_data supplies global rows, so the test functions run once for a database file and
// once for a server collection. They get their database from collection(), which hides that
// difference behind the text passed to --db.
class TestExportCli : public QObject
{
    Q_OBJECT
    std::unique_ptr<PgTestDatabase> m_server;

    bool onServer() const
    {
        // Reads the current global row, so this works only while a test function is running.
        QFETCH_GLOBAL(bool, server);
        return server;
    }
    // The database named by --db: the file made with sql, or on the server
    // row a collection with its rows copied from it; "" on a failure.
    QString collection(const QString& file, const QString& sql = QString())
    {
        // The file is made on a server row too, because it is the source the rows are copied from.
        if (!makeDb(file, sql))
            return QString();
        if (!onServer())
            return file;
        // Kept in a member because the test uses the address after this function has returned;
        // cleanup() lets it go.
        m_server = std::make_unique<PgTestDatabase>();
        if (!m_server->made()) {
            qWarning("%s", qPrintable(m_server->error()));
            return QString();
        }
        QString error;
        bool copied = false;
        {
            // The two handles live in an inner scope so that they are gone before their
            // connections are closed by name. Qt requires that no QSqlDatabase copy is in use when
            // a connection is removed.
            const QSqlDatabase from = openDbConnection(QStringLiteral("exportfile"), file, &error);
            const QSqlDatabase to = openDbConnection(QStringLiteral("exportserver"), m_server->address(), &error);
            copied = to.isOpen() && copyCollection(from, to, {}, nullptr, &error);
        }
        closeDbConnection(QStringLiteral("exportfile"));
        closeDbConnection(QStringLiteral("exportserver"));
        // Callers see just an empty name and fail on it, so the reason has to be printed here.
        if (!copied)
            qWarning("%s", qPrintable(error));
        return copied ? m_server->address() : QString();
    }

private slots:
    void initTestCase_data() { addEngineRows(); }
    // Qt Test calls this after each data row, also a failed one, so a server database does not
    // live on into the next row.
    void cleanup() { m_server.reset(); }

    void storedView_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("csv");
        // The expected text starts with this character because the export marks its CSV as
        // Unicode.
        const QString bom = QString(QChar(0xFEFF));
        // The filter asks for ваз and finds ads 1, 3 and 4 whatever their letter case, dropping
        // Ока. Price descending then gives 200000, 6000, 1000, which is IDs 3, 4, 1.
        QTest::newRow("filter, sort and stored columns")
            << QString::fromUtf8(kAds) + QString::fromUtf8(kLayout) +
                   "INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (-1, 'Марка авто', 'Содержит', 'ваз');"
            << bom + "\"ID\", \"Цена\", \"Марка авто\"\r\n\"3\", \"200000\", \"ваз 2109\"\r\n"
                     "\"4\", \"6000\", \"ВАЗ 2106\"\r\n\"1\", \"1000\", \"ВАЗ 2107\"\r\n";
        // Without a filter all four ads appear. Ads 2 and 4 both cost 6000, so the lower ID goes
        // first, and each quote inside the model is doubled within the quoted field.
        QTest::newRow("quote inside a value, ties broken by ID")
            << QString::fromUtf8(kAds) + QString::fromUtf8(kLayout)
            << bom + "\"ID\", \"Цена\", \"Марка авто\"\r\n\"3\", \"200000\", \"ваз 2109\"\r\n"
                     "\"2\", \"6000\", \"Ока \"\"люкс\"\"\"\r\n\"4\", \"6000\", \"ВАЗ 2106\"\r\n"
                     "\"1\", \"1000\", \"ВАЗ 2107\"\r\n";
    }
    void storedView()
    {
        QFETCH(QString, sql);
        QFETCH(QString, csv);
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")), sql);
        QVERIFY(!db.isEmpty());
        const Run toStdout = run({QStringLiteral("--db"), db});
        QCOMPARE(toStdout.rc, 0);
        // A successful export must leave the error stream empty, so that warnings do not slip by
        // unnoticed.
        QCOMPARE(toStdout.err, QString());
        QCOMPARE(toStdout.out, csv);

        const QString file = dir.filePath(QStringLiteral("ads.csv"));
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--output"), file}).rc, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Compared as UTF-8 bytes and read without text mode, so a changed line end or a lost byte
        // order mark would fail here.
        QCOMPARE(f.readAll(), csv.toUtf8());
    }

    // To standard output the rows go out as they are read, as to a file,
    // not gathered into one text first; the bytes are the file's.
    void standardOutputStreamed()
    {
        QTemporaryDir dir;
        // The recursive query makes 20000 ads with i as the price. In SQLite's printf, %.150c
        // repeats the character 150 times, which pads the ads enough to pass the size check below.
        const QString db =
            collection(dir.filePath(QStringLiteral("ads.sqlite")),
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                      "20000) INSERT INTO tblAd (Ad, Model, Price) SELECT 'Продаю ВАЗ 2107 № ' || "
                                      "i || printf(', %.150c', 'x'), 'ВАЗ 2107', i FROM n;"));
        QVERIFY(!db.isEmpty());
        WriteSizes sink;
        QString in, e;
        QTextStream sin(&in), sout(&sink), serr(&e);
        // The sink counts bytes, so the stream must encode as the file does or the two totals
        // could not be compared.
        sout.setEncoding(QStringConverter::Utf8);
        CliStreams streams{sin, sout, serr};
        // Nothing flushes sout afterwards, so the total below matches the file only if the command
        // has flushed the stream itself.
        QCOMPARE(
            runCli({QStringLiteral("karvista-cli"), QStringLiteral("export"), QStringLiteral("--db"), db}, streams), 0);
        const QString file = dir.filePath(QStringLiteral("ads.csv"));
        QCOMPARE(run({QStringLiteral("--db"), db, QStringLiteral("--output"), file}).rc, 0);
        const qint64 size = QFileInfo(file).size();
        // Guards the test's own premise: with more than 4000000 bytes, a quarter is over 1000000,
        // far above an ordinary stream buffer.
        QVERIFY(size > 4000000);
        QCOMPARE(sink.total, size);
        // An export gathered into one text would arrive as one write about as large as the file.
        // The limit of a quarter leaves the buffer size free.
        QVERIFY2(sink.largest < size / 4, qPrintable(QString::number(sink.largest)));
    }

    void nothingStoredShowsEveryColumn()
    {
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")), QString::fromUtf8(kAds));
        QVERIFY(!db.isEmpty());
        const Run r = run({QStringLiteral("--db"), db});
        QCOMPARE(r.rc, 0);
        const QStringList lines = r.out.split(QStringLiteral("\r\n"));
        // The header, four ads and the empty piece that split() yields after the last line end
        // make six.
        QCOMPARE(lines.size(), 6);
        QVERIFY(lines.at(0).startsWith(QStringLiteral("\uFEFF\"ID\", \"Полный текст объявления\", \"Газета\"")));
        QVERIFY(lines.at(0).endsWith(QStringLiteral("\"Впервые\", \"Цена тогда, $\"")));
        // 35 separators stand between 36 columns.
        QCOMPARE(lines.at(0).count(QStringLiteral("\", \"")), 35);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("\"1\", \"a\"")));
    }

    // A file of an earlier version declares Ad VARCHAR(255); an ad stored
    // whole in it is written whole.
    void longAdOfAnOlderFileWrittenWhole()
    {
        if (onServer())
            QSKIP("an older file's declaration");
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("old.sqlite"));
        // Made directly rather than through collection(), because the schema is altered before the
        // export.
        QVERIFY(makeDb(db));
        const QString ad = QStringLiteral("Продаю ВАЗ 2107, 2001 г.в., ") +
                           QStringLiteral("ухоженный салон, ").repeated(120) + QStringLiteral("цена 3500$");
        QVERIFY(ad.size() > 2000);
        // SQLite does not enforce a VARCHAR length, so only the declaration changes and the long
        // ad is stored whole. The declaration is rewritten before the insert, and writable_schema
        // is switched off again in between.
        QCOMPARE(execOnFile(db, QStringLiteral("PRAGMA writable_schema = ON;"
                                               "UPDATE sqlite_schema SET sql = replace(sql, 'Ad VARCHAR(32767)', "
                                               "'Ad VARCHAR(255)') WHERE name = 'tblAd';"
                                               "PRAGMA writable_schema = OFF;"
                                               "INSERT INTO tblAd (Ad, Model) VALUES ('") +
                                    ad + QStringLiteral("', 'ВАЗ 2107');")),
                 QString());
        const Run r = run({QStringLiteral("--db"), db});
        QCOMPARE(r.rc, 0);
        // The quotes on both sides are part of the search, so an ad cut at 255 characters would
        // not match.
        QVERIFY2(r.out.contains(QLatin1Char('"') + ad + QLatin1Char('"')), qPrintable(r.err));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("withDb");
        QTest::addColumn<int>("rc");
        QTest::newRow("unbalanced brackets")
            << "INSERT INTO tblAdFilters (TurnOn, LeftBracket, Field, Op, Value) VALUES (-1, '(', 'Цена', '<', '1');"
            << true << 1;
        QTest::newRow("no ad table") << "DROP TABLE tblAd;" << true << 2;
        // A database is still made for this row; its name is just not passed on.
        QTest::newRow("no --db") << "" << false << 2;
    }
    void failures()
    {
        QFETCH(QString, sql);
        QFETCH(bool, withDb);
        QFETCH(int, rc);
        if (onServer() && sql.startsWith(QLatin1String("DROP")))
            QSKIP("a collection without its ad table is not copied to a server");
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")), sql);
        QVERIFY(!db.isEmpty());
        const Run r = run(withDb ? QStringList{QStringLiteral("--db"), db} : QStringList{});
        QCOMPARE(r.rc, rc);
        // Not even the byte order mark or the header may go out before the failure is known.
        QCOMPARE(r.out, QString());
        QVERIFY(!r.err.isEmpty());
    }

    void formats_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("start"); // of the output; of the error when rc is not 0
        // This format puts no blank after the comma and quotes just the field that needs it. The
        // price tie again puts ID 2 second; later rows are not compared, since only the start is
        // checked.
        QTest::newRow("csv-rfc to standard output")
            << QStringList{QStringLiteral("--format"), QStringLiteral("csv-rfc")} << 0
            << QStringLiteral("\uFEFFID,Цена,Марка авто\r\n3,200000,ваз 2109\r\n2,6000,\"Ока \"\"люкс\"\"\"\r\n");
        QTest::newRow("csv named") << QStringList{QStringLiteral("--format"), QStringLiteral("csv")} << 0
                                   << QStringLiteral("\uFEFF\"ID\", \"Цена\", \"Марка авто\"\r\n");
        QTest::newRow("xlsx needs a file") << QStringList{QStringLiteral("--format"), QStringLiteral("xlsx")} << 2
                                           << QStringLiteral("export: книга Excel пишется только в файл");
        QTest::newRow("unknown format") << QStringList{QStringLiteral("--format"), QStringLiteral("ods")} << 2
                                        << QStringLiteral("export: неизвестный формат «ods»");
    }
    void formats()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, start);
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")),
                                      QString::fromUtf8(kAds) + QString::fromUtf8(kLayout));
        QVERIFY(!db.isEmpty());
        const Run r = run(QStringList{QStringLiteral("--db"), db} + args);
        QCOMPARE(r.rc, rc);
        // The start is looked for in the output on success and in the error text on failure.
        QVERIFY2((rc == 0 ? r.out : r.err).startsWith(start), qPrintable(rc == 0 ? r.out : r.err));
    }

    void workbookByExtension()
    {
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")),
                                      QString::fromUtf8(kAds) + QString::fromUtf8(kLayout));
        QVERIFY(!db.isEmpty());
        const QString file = dir.filePath(QStringLiteral("ads.xlsx"));
        // No --format is given, so the .xlsx ending alone has to select the workbook.
        const Run r = run({QStringLiteral("--db"), db, QStringLiteral("--output"), file});
        QCOMPARE(r.rc, 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.read(2) == "PK"); // a zip container, not CSV text

        // A folder in the way: the failure names the file it could not write.
        const Run blocked = run({QStringLiteral("--db"), db, QStringLiteral("--output"), dir.path()});
        // The call itself is well formed, hence 1 and not the 2 given for wrong arguments.
        QCOMPARE(blocked.rc, 1);
        QVERIFY2(blocked.err.startsWith(QStringLiteral("export: ") + dir.path() + QStringLiteral(": ")),
                 qPrintable(blocked.err));
    }

    void realToolKeepsTheBytes()
    {
        QTemporaryDir dir;
        const QString db = collection(dir.filePath(QStringLiteral("ads.sqlite")),
                                      QString::fromUtf8(kAds) + QString::fromUtf8(kLayout));
        QVERIFY(!db.isEmpty());
        // A separate process shows what string streams cannot: the encoding and line ends that
        // really reach standard output.
        QProcess p;
        p.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
                {QStringLiteral("export"), QStringLiteral("--db"), db});
        // False when the tool does not start or runs longer than 30 seconds.
        QVERIFY(p.waitForFinished(30000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput();
        QVERIFY(out.startsWith("\xEF\xBB\xBF\"ID\", \"Цена\", \"Марка авто\"\r\n"));
        // One line end for the header and one for each of the four ads.
        QCOMPARE(out.count("\r\n"), 5);
    }
};

QTEST_GUILESS_MAIN(TestExportCli)
#include "tst_exportcli.moc"
