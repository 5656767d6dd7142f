// Statements and transactions over a connection, the page store of the
// extractors and the typed per-database settings, on both engines: an SQLite
// file and a collection on the test run's PostgreSQL server.
#include "analysis/KvError.h"
#include "db/AdStore.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "db/PostgresEngine.h"
#include "db/ServerSchema.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"

#include <QtTest>

namespace {

// Runs the same checks of statements, transactions, ad pages and settings once for each engine
// row. Before every test init() builds a new database with a small table t and connects Db() to
// it; cleanup() takes both down, also after a failure. Tests reach the connection through con(),
// which asks Db() at each call and so follows a reconnect. This name belongs to a second
// connection, which prepares the server collection or holds a file's write lock against the first.
const QString kOther = QStringLiteral("tst_statement_other");

// The table name goes into the SQL as it is, without quoting, so it has to be a plain identifier.
int countRows(const QSqlDatabase& con, const QString& table)
{
    return runForFirstValue(con, QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
}

} // namespace

class TestStatement : public DbTestCase
{
    Q_OBJECT

    QSqlDatabase con() const { return Db().connection(); }
    // Reads the current engine row, so it works only while Qt Test is running one. The rows must
    // have a bool column named "server".
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }

    // Stays null on the SQLite rows, where the reset in cleanup() does nothing.
    std::unique_ptr<PgTestDatabase> m_server;

private slots:
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        setUpDb();
        if (onServer()) {
            m_server = std::make_unique<PgTestDatabase>();
            QVERIFY2(m_server->made(), qPrintable(m_server->error()));
            m_path = m_server->address();
            {
                QString why;
                // This handle lives in a block of its own so that it is gone before
                // closeDbConnection() removes the connection.
                QSqlDatabase made = openDbConnection(kOther, m_path, &why);
                QVERIFY2(made.isValid(), qPrintable(why));
                QVERIFY2(createServerCollection(made, &why), qPrintable(why));
                // The wide types matter: INTEGER on PostgreSQL has 32 bits and could not hold the
                // 1 << 40 bound below, and its REAL has four bytes and would lose the last bits of
                // 0.1 + 0.2.
                execOrThrow(made, "CREATE TABLE t (k BIGINT PRIMARY KEY, i BIGINT, r DOUBLE PRECISION, s TEXT)");
            }
            closeDbConnection(kOther);
        } else {
            QVERIFY(
                makeDb(m_path, QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, i INTEGER, r REAL, s TEXT);")));
        }
        // A copy is passed so that m_path keeps its value for the tests that connect again.
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        // Guards against a row that passes on the wrong engine.
        QCOMPARE(Db().isServer(), onServer());
    }
    void cleanup()
    {
        // The second connection may still be open if a test returned early. The server database
        // goes last, after the connections to it.
        closeDbConnection(kOther);
        tearDownDb();
        m_server.reset();
    }

    void bindsAndReadsEachType_data()
    {
        // "bound" and "read" are separate columns because a value may come back in another type:
        // true goes in as a bool and returns as the 64-bit integer 1.
        QTest::addColumn<QString>("column");
        QTest::addColumn<QVariant>("bound");
        QTest::addColumn<int>("type");
        QTest::addColumn<QVariant>("read");
        const QString i = QStringLiteral("i"), r = QStringLiteral("r"), s = QStringLiteral("s");
        QTest::newRow("integer") << i << QVariant(qint64(1) << 40) << int(ColumnType::Integer)
                                 << QVariant(qint64(1) << 40);
        QTest::newRow("negative") << i << QVariant(-1) << int(ColumnType::Integer) << QVariant(qint64(-1));
        QTest::newRow("bool") << i << QVariant(true) << int(ColumnType::Integer) << QVariant(qint64(1));
        QTest::newRow("real") << r << QVariant(2.5) << int(ColumnType::Float) << QVariant(2.5);
        // Read back to the last bit.
        QTest::newRow("real, shortest form")
            << r << QVariant(0.1 + 0.2) << int(ColumnType::Float) << QVariant(0.1 + 0.2);
        // The text holds a quote, a backslash and two things that look like placeholders. All of
        // it has to travel as a value and not be read as SQL.
        QTest::newRow("text") << s << QVariant(QStringLiteral("Ёж, 'x' \\ ?1 :k")) << int(ColumnType::Text)
                              << QVariant(QStringLiteral("Ёж, 'x' \\ ?1 :k"));
        // An empty text stays a text: the engine must not take it for NULL.
        QTest::newRow("empty text") << s << QVariant(QStringLiteral("")) << int(ColumnType::Text)
                                    << QVariant(QStringLiteral(""));
        QTest::newRow("null") << s << QVariant() << int(ColumnType::Null) << QVariant();
    }
    void bindsAndReadsEachType()
    {
        QFETCH(QString, column);
        QFETCH(QVariant, bound);
        QFETCH(int, type);
        QFETCH(QVariant, read);
        // Mixes a named and a numbered placeholder. By SQLite's numbering :k takes number 1 as the
        // first one, so ?2 is free for the value.
        Statement insert(con(), QStringLiteral("INSERT INTO t (k, %1) VALUES (:k, ?2)").arg(column));
        QVERIFY2(insert.prepared(), qPrintable(insert.errorText()));
        QVERIFY(insert.bind(QByteArrayLiteral(":k"), 7));
        QVERIFY(insert.bind(2, bound));
        QVERIFY2(insert.run(), qPrintable(insert.errorText()));

        Statement select(con(), QStringLiteral("SELECT %1 FROM t WHERE k = ?").arg(column));
        select.bind(1, qint64(7));
        QVERIFY(select.step());
        QCOMPARE(int(select.type(0)), type);
        QCOMPARE(select.value(0), read);
        // step() returns false at the end of the rows and also on an error; failed() tells the two
        // apart.
        QVERIFY(!select.step());
        QVERIFY(!select.failed());
    }

    void resetKeepsTheStatementForTheNextValues()
    {
        Statement insert(con(), QByteArrayView("INSERT INTO t (k, i) VALUES (?1, ?2)"), Statement::Reuse::Persistent);
        for (qint64 k : {1, 2, 3}) {
            // Also called before the first run, when there is nothing to reset yet, so it must do
            // no harm on a new statement.
            insert.reset();
            insert.bind(1, k);
            const QByteArray text = QByteArray::number(k * 10);
            // The number arrives as text and has to land in the integer column as a number. The
            // local variable keeps the bytes alive until run() is done.
            insert.bindUtf8(2, text, true);
            QVERIFY(insert.run());
        }
        Statement sum(con(), QByteArrayView("SELECT SUM(i), COUNT(*) FROM t"));
        QVERIFY(sum.step());
        // 10 + 20 + 30: each pass stored its own value and not one left from the pass before.
        QCOMPARE(sum.int64(0), 60);
        QCOMPARE(sum.integer(1), 3);
    }

    void failuresAreReportedNotThrown()
    {
        // The missing table is noticed while preparing. A later step() must then fail quietly,
        // with the first error still readable.
        Statement bad(con(), QByteArrayView("SELECT x FROM nowhere"));
        QVERIFY(!bad.prepared());
        QVERIFY(!bad.step());
        QVERIFY(bad.failed());
        QVERIFY2(bad.errorText().contains(QLatin1String("nowhere")), qPrintable(bad.errorText()));

        Statement insert(con(), QByteArrayView("INSERT INTO t (k, s) VALUES (1, 'a')"));
        QVERIFY(insert.run());
        insert.reset();
        QVERIFY(!insert.run()); // the same key again
        QVERIFY(insert.failed());
        // The engines use different error codes for a repeated key, so the test asks the helper
        // and compares no code itself.
        QVERIFY(isConstraintRefusal(insert.errorCode()));

        // A default QSqlDatabase has no working driver behind it; the statement has to report that
        // through errorText().
        Statement closed(QSqlDatabase(), QByteArrayView("SELECT 1"));
        QVERIFY(!closed.prepared());
        QVERIFY(!closed.errorText().isEmpty());
    }

    void transactionCommitsOrRollsBackOnScopeExit()
    {
        {
            Transaction transaction(con());
            QVERIFY(transaction.owns());
            // Nothing commits this transaction, so leaving the block undoes the insert and the
            // count below is 0.
            runForFirstValue(con(), QStringLiteral("INSERT INTO t (k) VALUES (1)"));
        }
        QCOMPARE(countRows(con(), QStringLiteral("t")), 0);
        {
            Transaction transaction(con());
            runForFirstValue(con(), QStringLiteral("INSERT INTO t (k) VALUES (1)"));
            QVERIFY(transaction.commit());
        }
        QCOMPARE(countRows(con(), QStringLiteral("t")), 1);
        // One opened inside another joins it: the outer one decides.
        {
            Transaction outer(con());
            {
                Transaction inner(con());
                QVERIFY(inner.active());
                QVERIFY(!inner.owns());
                runForFirstValue(con(), QStringLiteral("INSERT INTO t (k) VALUES (2)"));
                // The inner commit succeeds but ends nothing, as the inner one does not own the
                // transaction. The rollback of the outer one still removes row 2, so the count
                // stays 1.
                QVERIFY(inner.commit());
            }
            outer.rollback();
        }
        QCOMPARE(countRows(con(), QStringLiteral("t")), 1);
    }

    void busyFileRefusesTheTransactionAtOnce()
    {
        if (onServer())
            QSKIP("the server takes no write lock at the start of a transaction");
        // The lock has to be held from another connection: on the same one the second Transaction
        // would join the first instead of being refused.
        QSqlDatabase other = openDbConnection(kOther, m_path);
        QVERIFY(other.isOpen());
        Transaction holder(other);
        QVERIFY(holder.owns());
        // Without a waiting time SQLite reports a busy file at once; otherwise the refusal would
        // come only after the timeout.
        runForFirstValue(con(), QStringLiteral("PRAGMA busy_timeout = 0"));
        Transaction refused(con());
        QVERIFY(!refused.active());
        QVERIFY(!refused.commit());
        QVERIFY(!refused.errorText().isEmpty());
    }

    void adStoreTellsNewAdsAndKeepsPagesWhole()
    {
        const AdStore::Columns izruk = {{QStringLiteral("Newspaper"), QStringLiteral("Изрук")}};
        AdStore store(Db());
        store.beginPage();
        QVERIFY(store.storeAd(QStringLiteral("Ока, 1995, 500$"), izruk) == AdStore::Outcome::Stored);
        // Still in the same page, so the repeat is found against an ad that is not yet committed.
        QVERIFY(store.storeAd(QStringLiteral("Ока, 1995, 500$"), izruk) == AdStore::Outcome::Repeat); // met before
        store.endPage();
        QVERIFY(!store.pageOpen());
        QCOMPARE(countRows(con(), QStringLiteral("tblAd")), 1);

        store.beginPage();
        QVERIFY(store.storeAd(QStringLiteral("ВАЗ 2106, 1990 г.в., 600$"), izruk) == AdStore::Outcome::Stored);
        // Drops the ad reported as Stored just above, so the count stays at 1.
        store.abortPage();
        QCOMPARE(countRows(con(), QStringLiteral("tblAd")), 1);

        // A repeat inside a page leaves the page whole (on a server a refused
        // statement would end its transaction).
        store.beginPage();
        QVERIFY(store.storeAd(QStringLiteral("Ока, 1995, 500$"), izruk) == AdStore::Outcome::Repeat);
        QVERIFY(store.storeAd(QStringLiteral("Таврия, 1993, 400$"), izruk) == AdStore::Outcome::Stored);
        store.endPage();
        QCOMPARE(countRows(con(), QStringLiteral("tblAd")), 2);
        if (onServer())
            return; // the rest is about a file's write lock

        // A busy file is refused at the page's start, naming the file.
        QSqlDatabase other = openDbConnection(kOther, m_path);
        Transaction holder(other);
        runForFirstValue(con(), QStringLiteral("PRAGMA busy_timeout = 0"));
        // Written out by hand because the message is checked as well as the exception type.
        try {
            store.beginPage();
            QFAIL("a busy file was not refused");
        } catch (const KvError& e) {
            QVERIFY2(e.description().contains(QLatin1String("ads.sqlite")), qPrintable(e.description()));
        }
        QVERIFY(!store.pageOpen());
        // Frees the write lock, or the next beginPage() would be refused too.
        holder.rollback();

        // The database closed while a page is open: the page is gone, and
        // its end says so instead of touching the closed connection.
        runForFirstValue(con(), QStringLiteral("PRAGMA busy_timeout = 5000"));
        store.beginPage();
        QVERIFY(store.storeAd(QStringLiteral("Москвич 412, 1980, 300$"), izruk) == AdStore::Outcome::Stored);
        Db().closeConnection();
        QVERIFY_THROWS_EXCEPTION(KvError, store.endPage());
        QVERIFY(!store.pageOpen());
        // Reconnects to look at what was kept: the count of 2 shows that the ad of the unfinished
        // page was not saved.
        QString name = m_path;
        Db().connectToDb(name);
        QCOMPARE(countRows(con(), QStringLiteral("tblAd")), 2);
    }

    void settingsHaveTheirDefaults()
    {
        DbSettings settings = Db().settings();
        QVERIFY(!settings.watchFiltered());
        settings.setWatchFiltered(true);
        // Reads through a second settings object, so the value is not just remembered by the one
        // that wrote it.
        QVERIFY(Db().settings().watchFiltered());
        QCOMPARE(settings.value(DbSettings::watchFilteredKey()), QStringLiteral("1"));
        QCOMPARE(settings.gridSort(), QString());
        settings.setGridSort(QStringLiteral("Price Desc"));
        QCOMPARE(settings.gridSort(), QStringLiteral("Price Desc"));
        // The version comes with the new database; this number has to follow when the schema's
        // version is raised.
        QCOMPARE(settings.version(), QStringLiteral("5"));

        execOrThrow(con(), "DROP TABLE tblSettings");
        QCOMPARE(settings.version(), QString()); // no settings table: no version, no error
        // It was set to true above, so false here shows the fallback to the default once the table
        // is gone.
        QVERIFY(!settings.watchFiltered());
    }
};

QTEST_GUILESS_MAIN(TestStatement)
#include "tst_statement.moc"
