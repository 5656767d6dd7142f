// Filling the derived columns: which columns each row gets, from the real
// ad object, and the progress on the status line; on a file and on a server
// collection with the same rows.
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"
#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "db/TableColumns.h"
#include "db/DbColorTable.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"
#include "upkeep/AdFill.h"

#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Tests below count on particular words here: kAd1 names two telephones, so that a filled Phone2
// can be checked, and its model has to start with ВАЗ; kAd2 gives a metallic colour and 800$; kAd3
// has to give a model starting with ГАЗ. Changing a text changes those expectations.
const QString kAd1 = QStringLiteral("ВАЗ 21099, 1998 г.в., пробег 85 тыс. км, цвет белый, инжектор, фаркоп, "
                                    "тонировка, сост. отл., 2500 у.е. Тел. 312-45-67, 555-12-34");
const QString kAd2 = QStringLiteral("Москвич 2141, 1993 г., серебристый металлик, 800$, тел. 325-50-00");
const QString kAd3 = QStringLiteral("ГАЗ 3110, 2001 г., черный, 120 т.км, 4500$, т. 8-911-123-45-67");
} // namespace

// The usual path is: open() builds tblAd from SQL and connects the shared Db(), AdFill works on
// that connection, and the result is read back through it or after a reconnect. Expected values
// often come from an AdText given the same text and newspaper, so what is tested is which columns
// are written, not how an ad is read.
class TestAdFill : public DbTestCase
{
    Q_OBJECT
private slots:
    // Global data: Qt Test runs each test function once for every row added here, and onServer()
    // reads the current row's "server" column.
    void initTestCase_data() { addEngineRows(); }
    void init() { setUpDb(); }
    void cleanup()
    {
        // The server database is let go after tearDownDb(), so it outlives the fixture's own
        // teardown. On a file row the pointer is null and the reset does nothing.
        tearDownDb();
        m_server.reset();
    }

    // A file made of sql, on a server row copied to a fresh server database,
    // opened; m_path is then the server's address.
    void open(const QString& sql)
    {
        // The file is built first for either engine; a server row then copies it, so both begin
        // with the same rows.
        QVERIFY(makeDb(m_path, sql));
        if (onServer()) {
            QString error;
            // Held in a member, not a local, because the test goes on using the database after
            // open() returns; cleanup() releases it.
            m_server = std::make_unique<PgTestDatabase>();
            QVERIFY2(m_server->made(), qPrintable(error = m_server->error()));
            QVERIFY2(copyToServer(m_path, m_server->address(), &error), qPrintable(error));
            m_path = m_server->address();
        }
        // A copy is passed, so m_path keeps the address that later reconnects and lock checks use.
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
    }

    // Qt Test does not run this as a test although it stands among the private slots, because it
    // takes a parameter; the same holds for open().
    QSqlRecord row(int id)
    {
        QSqlQuery q(Db().connection());
        q.prepare(QStringLiteral("SELECT * FROM tblAd WHERE ID=?"));
        q.addBindValue(id);
        // A failed query and a missing ID both give an empty record, whose values are all null and
        // read as empty text. A check for null or empty therefore needs another one beside it that
        // proves the row was found.
        if (!q.exec() || !q.next())
            return QSqlRecord();
        return q.record();
    }

    // With no rows to go through no percentage is shown, yet the run still ends with its closing
    // text, marks the database for compacting and leaves busy off.
    void emptyTable()
    {
        open(QString());
        AdFill(Db()).run(QString());
        QCOMPARE(m_io->statusHistory.filter(QStringLiteral("Заполняем")), QStringList());
        QCOMPARE(m_io->statusText(), QStringLiteral("Заполнили."));
        QVERIFY(Db().compactNeeded());
        QVERIFY(!m_io->busy);
    }

    // One fill meets three starting states: row 1 has empty phones and no price, row 2 a stored
    // phone and price, row 3 null phones and no price. What is kept and what is read from the text
    // can thus be compared side by side.
    void columnGroups()
    {
        open(
            QStringLiteral("ALTER TABLE tblAd ADD COLUMN UDF1 VARCHAR(255);"
                           "DELETE FROM tblAtsZonesSpb; INSERT INTO tblAtsZonesSpb VALUES ('312', 'Центральный'), "
                           "('325', 'Невский');"
                           "INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, UserNotes, Favorites, UDF1, Tonic) VALUES"
                           " (:a1, 'Изрук', '', '', 'заметка', -1, 'своё', 0),"
                           " (:a2, 'Шанс', '(812)3255000', '', '', 0, NULL, -1),"
                           " (:a3, 'Шанс', NULL, NULL, '', 0, NULL, 0);"
                           "UPDATE tblAd SET Price=999, PriceCurrency='руб' WHERE ID=2;")
                .replace(QStringLiteral(":a1"), sqlText(kAd1))
                .replace(QStringLiteral(":a2"), sqlText(kAd2))
                .replace(QStringLiteral(":a3"), sqlText(kAd3)));
        AdFill(Db()).run(QString());
        // The percentage counts the rows before the current one and is rounded: for three rows
        // 0/3, 1/3 and 2/3 give 0, 33 and 67, so 100 does not appear here.
        QCOMPARE(m_io->statusHistory.filter(QStringLiteral("Заполняем")),
                 (QStringList{QStringLiteral("Заполняем вычисляемые поля... (0%)"),
                              QStringLiteral("Заполняем вычисляемые поля... (33%)"),
                              QStringLiteral("Заполняем вычисляемые поля... (67%)")}));
        QCOMPARE(m_io->statusText(), QStringLiteral("Заполнили."));

        // Declared before ad, which is given its address, and so destroyed after it.
        DbColorTable colors(Db().connection());
        AdText ad(&colors);
        ad.init(kAd1, QStringLiteral("Изрук"), QString());
        const QSqlRecord r1 = row(1);
        QCOMPARE(r1.value(QStringLiteral("Model")).toString(), ad.model());
        // Two empty models would make the comparison above pass without any fill; this rules that
        // out.
        QVERIFY(!ad.model().isEmpty());
        QCOMPARE(r1.value(QStringLiteral("Price")).toString(), ad.price());
        QCOMPARE(r1.value(QStringLiteral("PriceCurrency")).toString(), ad.priceCurrency());
        QCOMPARE(r1.value(QStringLiteral("Color")).toString(), ad.color());
        // Yes/no columns hold -1 for true and 0 for false, hence the conversion.
        QCOMPARE(r1.value(QStringLiteral("Injector")).toInt(), ad.injector() ? -1 : 0);
        QCOMPARE(r1.value(QStringLiteral("Tonic")).toInt(), ad.tonic() ? -1 : 0);
        // Empty phones are refilled, in column order, and their districts come
        // from the phones as they were stored (empty here).
        QCOMPARE(r1.value(QStringLiteral("Phone1")).toString(), ad.phone1());
        QCOMPARE(r1.value(QStringLiteral("Phone2")).toString(), ad.phone2());
        QVERIFY(!ad.phone2().isEmpty());
        QCOMPARE(r1.value(QStringLiteral("Phone1District")).toString(), QString());
        // Never touched.
        QCOMPARE(r1.value(QStringLiteral("UserNotes")).toString(), QStringLiteral("заметка"));
        QCOMPARE(r1.value(QStringLiteral("Favorites")).toInt(), -1);
        QCOMPARE(r1.value(QStringLiteral("UDF1")).toString(), QStringLiteral("своё"));
        QCOMPARE(r1.value(QStringLiteral("Ad")).toString(), kAd1);

        // "Шанс" with a stored price keeps it; a stored phone is kept and
        // gives its district; Phone2 stays empty since Phone1 was not read.
        const QSqlRecord r2 = row(2);
        // 999 differs from the 800$ in the ad's text, so a price read again from the text would
        // show up here.
        QCOMPARE(r2.value(QStringLiteral("Price")).toInt(), 999);
        QCOMPARE(r2.value(QStringLiteral("PriceCurrency")).toString(), QStringLiteral("руб"));
        QCOMPARE(r2.value(QStringLiteral("Phone1")).toString(), QStringLiteral("(812)3255000"));
        QCOMPARE(r2.value(QStringLiteral("Phone2")).toString(), QString());
        // The stored phone (812)3255000 starts with 325 after the area code, which the zones
        // inserted above map to this district.
        QCOMPARE(r2.value(QStringLiteral("Phone1District")).toString(), QStringLiteral("Невский"));
        AdText ad2(&colors);
        ad2.init(kAd2, QStringLiteral("Шанс"), QString());
        // The comma operator calls color() first and drops its result; only metallic() decides
        // between -1 and 0.
        QCOMPARE(r2.value(QStringLiteral("Metallic")).toInt(), (ad2.color(), ad2.metallic()) ? -1 : 0);

        // "Шанс" without a price gets it from the text; null phones stay null.
        AdText ad3(&colors);
        ad3.init(kAd3, QStringLiteral("Шанс"), QString());
        const QSqlRecord r3 = row(3);
        QCOMPARE(r3.value(QStringLiteral("Price")).toString(), ad3.price());
        // This also proves that row 3 was found: an empty record would pass the two null checks
        // that follow.
        QVERIFY(!r3.value(QStringLiteral("Price")).isNull());
        QVERIFY(r3.value(QStringLiteral("Phone1")).isNull());
        QVERIFY(r3.value(QStringLiteral("Phone2")).isNull());

        // Clear, then update again: the same values come back.
        const QSqlRecord before = row(1);
        AdFill(Db()).clear(QString());
        QCOMPARE(row(1).value(QStringLiteral("Model")).toString(), QString());
        // Clearing emptied the phones too, so this run starts from the same stored state as the
        // first and Phone1District comes out empty again. Without the clear, Phone1 would count as
        // a stored phone and could give a district.
        AdFill(Db()).run(QStringLiteral("ID=1"));
        QCOMPARE(row(1), before);
    }

    // Columns the ad object has no property for, and text cut to its size.
    void columnsFoundAtRunTime()
    {
        if (onServer())
            QSKIP("a table of another make: a server's collection is made from the program's schema");
        QVERIFY(makeDb(
            m_path, QStringLiteral("DROP TABLE tblAd; CREATE TABLE tblAd (ID INTEGER PRIMARY KEY AUTOINCREMENT,"
                                   " Ad VARCHAR(255), Newspaper VARCHAR(255), Model VARCHAR(3), Extra VARCHAR(10));"
                                   "INSERT INTO tblAd (Ad, Newspaper, Model, Extra) VALUES (:a, 'Изрук', 'x', 'old');")
                        .replace(QStringLiteral(":a"), sqlText(kAd1))));
        QString name = m_path;
        Db().connectToDb(name);
        AdFill(Db()).run(QString());
        // No colour table is passed, as the table made here has no Color column to compare.
        AdText ad;
        ad.init(kAd1, QStringLiteral("Изрук"), QString());
        // Model is VARCHAR(3), so just the first three characters are expected, in place of the
        // stored 'x'.
        QCOMPARE(row(1).value(QStringLiteral("Model")).toString(), ad.model().left(3));
        // Text in a column without a property does not survive: 'old' becomes empty.
        QCOMPARE(row(1).value(QStringLiteral("Extra")).toString(), QString());

        // A number column without a property: the row's statement is refused.
        runForFirstValue(Db().connection(), QStringLiteral("ALTER TABLE tblAd ADD COLUMN ExtraNum REAL"));
        // 'y' and 7 are marks. Both still being there after the fill shows that the refusal covers
        // the whole row, not ExtraNum alone.
        runForFirstValue(Db().connection(), QStringLiteral("UPDATE tblAd SET Model='y', ExtraNum=7"));
        // Closed and opened again, so that the fill starts on a connection made after the column
        // was added.
        Db().closeConnection();
        Db().connectToDb(name);
        AdFill(Db()).run(QString());
        QCOMPARE(row(1).value(QStringLiteral("Model")).toString(), QStringLiteral("y"));
        QCOMPARE(row(1).value(QStringLiteral("ExtraNum")).toInt(), 7);
        // A refused row does not change the closing text: the run still counts as completed, not
        // as stopped.
        QCOMPARE(m_io->statusText(), QStringLiteral("Заполнили."));
    }

    // Many rows (analysed on several threads, written in batches) give the
    // values of the one-by-one analysis.
    void manyRows()
    {
        QString sql = QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ");
        const QStringList texts = {kAd1, kAd2, kAd3};
        QStringList values;
        // The three texts take turns, so a result written to a neighbouring row would show as a
        // wrong model; the number at the end makes each text different.
        for (int i = 0; i < 5000; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')")
                          .arg(sqlText(texts.at(i % 3) + QStringLiteral(" №%1").arg(i)));
        open(sql + values.join(QLatin1Char(',')));
        AdFill(Db()).run(QString());
        DbColorTable colors(Db().connection());
        QSqlQuery q(Db().connection());
        QVERIFY(q.exec(QStringLiteral("SELECT Ad, Model, Price, Color, Phone1, Phone2 FROM tblAd ORDER BY ID")));
        int n = 0;
        while (q.next()) {
            AdText ad(&colors);
            ad.init(q.value(0).toString(), QStringLiteral("Изрук"), QString());
            QCOMPARE(q.value(1).toString(), ad.model());
            QCOMPARE(q.value(2).toString(), ad.price());
            QCOMPARE(q.value(3).toString(), ad.color());
            QCOMPARE(q.value(4).toString(), ad.phone1());
            QCOMPARE(q.value(5).toString(), ad.phone2());
            ++n;
        }
        // The loop above would also pass on an empty result, so the count proves that every row
        // was compared.
        QCOMPARE(n, 5000);
        // The line shows each percentage once, as it changes.
        const QStringList progress = m_io->statusHistory.filter(QStringLiteral("Заполняем"));
        // The numbers 0 to 100 make 101 texts. The last of the 5000 rows has 4999 before it, 99.98
        // percent, which rounds to 100, unlike the three-row case above.
        QCOMPARE(progress.size(), 101);
        QCOMPARE(progress.first(), QStringLiteral("Заполняем вычисляемые поля... (0%)"));
        QCOMPARE(progress.last(), QStringLiteral("Заполняем вычисляемые поля... (100%)"));
    }

    // With no window events (the command line) batches share transactions:
    // by the end every one is committed, also when the batch after the last
    // full one comes out empty, and no transaction is left open.
    void fillWithoutEvents_data()
    {
        QTest::addColumn<int>("ads");
        // A batch is 2048 rows, as the stop tests below show: 4096 is exactly two batches, 5000 is
        // two and 904 rows more.
        QTest::newRow("whole batches only") << 4096;
        QTest::newRow("a part batch at the end") << 5000;
    }
    void fillWithoutEvents()
    {
        QFETCH(int, ads);
        QStringList values;
        for (int i = 0; i < ads; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')").arg(sqlText(kAd2 + QStringLiteral(" №%1").arg(i)));
        open(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
             values.join(QLatin1Char(',')));
        FillOutcome outcome;
        {
            // quiet lasts only to the closing brace; outcome is declared outside the block so that
            // it can be checked afterwards.
            QuietUserIoScope quiet;
            outcome = AdFill(Db()).run(QString());
        }
        QVERIFY(!outcome.stopped);
        QCOMPARE(outcome.written, ads);
        // BEGIN IMMEDIATE asks SQLite for the write lock, so it is refused while a transaction
        // that has written is still open on another connection. On a server row m_path is no file,
        // and the || skips the check.
        QVERIFY(onServer() || execOnFile(m_path, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")).isEmpty());
        // Reconnecting before the count makes sure that it sees committed rows: work left
        // uncommitted would be lost with the old connection.
        Db().closeConnection();
        QString name = m_path;
        Db().connectToDb(name);
        QCOMPARE(
            runForFirstValue(Db().connection(),
                             QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model = 'МОСКВИЧ-2141' AND Price = 800"))
                .toInt(),
            ads);
    }

    // Without window events a read that fails after a batch is written but
    // not yet committed rolls that batch back and leaves the file unlocked.
    // The condition reads the next rows only while nothing is filled yet;
    // after the first batch it asks for an unclosed "[" pattern.
    void readFailureWithoutEventsRollsBack()
    {
        QStringList values;
        for (int i = 0; i < 5000; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')").arg(sqlText(kAd2 + QStringLiteral(" №%1").arg(i)));
        open(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
             values.join(QLatin1Char(',')));
        {
            QuietUserIoScope quiet;
            // The condition counts filled rows on the fill's own connection, so it sees the first
            // batch before that is committed; this is what makes the failure fall between writing
            // and commit.
            QVERIFY_THROWS_EXCEPTION(
                KvError, AdFill(Db()).run(QStringLiteral("(SELECT COUNT(*) FROM tblAd WHERE Model IS NOT NULL) = 0 "
                                                         "OR Ad LIKE '['")));
        }
        QVERIFY(onServer() || execOnFile(m_path, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")).isEmpty());
        // All 5000 being null proves the rollback: had the first batch of 2048 been kept, 2952
        // would be left.
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL"))
                     .toInt(),
                 5000);
        // The connection is usable: the next fill runs and commits.
        {
            QuietUserIoScope quiet;
            // The full 5000 also shows that nothing of the failed run counts as done.
            QCOMPARE(AdFill(Db()).run(QString()).written, 5000);
        }
        QVERIFY(onServer() || execOnFile(m_path, QStringLiteral("BEGIN IMMEDIATE; ROLLBACK;")).isEmpty());
    }

    // Window events run between batches with no transaction open: a note
    // typed meanwhile stays though another database is opened next; a stop
    // keeps the batches written and says how many.
    void eventsDuringAFill_data()
    {
        QTest::addColumn<bool>("closeAfterEdit");
        QTest::newRow("edit, then another database") << true;
        QTest::newRow("edit, then Stop") << false;
    }
    void eventsDuringAFill()
    {
        QFETCH(bool, closeAfterEdit);
        QStringList values;
        for (int i = 0; i < 5000; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')").arg(sqlText(kAd1 + QStringLiteral(" №%1").arg(i)));
        open(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
             values.join(QLatin1Char(',')));
        // The timer is set after open(), and the test runs no event loop itself, so it fires when
        // the fill first processes events, that is after the first batch. m_io passes those events
        // on because runEvents is true by default.
        QTimer::singleShot(0, [closeAfterEdit] {
            // Row 4000 lies in the second batch, rows 2049 to 4096, which is not written yet when
            // the note is typed.
            runForFirstValue(Db().connection(),
                             QStringLiteral("UPDATE tblAd SET UserNotes='моя заметка', Favorites=-1 WHERE ID=4000"));
            if (closeAfterEdit)
                Db().closeConnection();
            else
                Db().stopFill();
        });
        // Both data rows expect the same outcome: closing the database and calling stopFill() each
        // end the run after one batch.
        const FillOutcome outcome = AdFill(Db()).run(QString());
        QVERIFY(outcome.stopped);
        QCOMPARE(outcome.written, 2048);
        QCOMPARE(m_io->statusText(), QStringLiteral("Остановлено. Заполнено объявлений: 2048 из 5000."));
        // Read through a new connection, so that the note and the batch are shown to be committed.
        Db().closeConnection();
        QString name = m_path;
        Db().connectToDb(name);
        // In SQL || joins the two values as text, giving the note followed by -1. A null in either
        // column would make the whole result null, so one comparison covers both.
        QCOMPARE(runForFirstValue(Db().connection(),
                                  QStringLiteral("SELECT UserNotes || Favorites FROM tblAd WHERE ID=4000"))
                     .toString(),
                 QStringLiteral("моя заметка-1"));
        QCOMPARE(
            runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NOT NULL"))
                .toInt(),
            2048);
    }

    // The events processed after each batch may close the database: the
    // upkeep stops writing, keeps the batch written and says it stopped.
    void databaseClosedMeanwhile()
    {
        QStringList values;
        for (int i = 0; i < 3000; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')").arg(sqlText(kAd1 + QStringLiteral(" №%1").arg(i)));
        open(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
             values.join(QLatin1Char(',')));
        // Runs inside the fill, at the first processing of events; the fill then has to notice
        // that its connection is gone.
        QTimer::singleShot(0, [] { Db().closeConnection(); });
        const FillOutcome outcome = AdFill(Db()).run(QString());
        QVERIFY(!Db().isOpen());
        QVERIFY(outcome.stopped);
        // One batch of 2048 was committed before the close; the other 952 rows stay unfilled.
        QCOMPARE(outcome.written, 2048);
        QCOMPARE(m_io->statusText(), QStringLiteral("Остановлено. Заполнено объявлений: 2048 из 3000."));
        QVERIFY(onServer() || execOnFile(m_path, QStringLiteral("SELECT 1")).isEmpty());
    }

    // Clearing: every derived column emptied, the user's columns and the
    // extraction time kept, a "Шанс" price kept, rows outside the condition
    // left alone.
    void clear()
    {
        // Tonic is -1 in all three rows, so that a 0 afterwards marks a row as cleared whatever
        // its other columns keep.
        open(QStringLiteral(
            "ALTER TABLE tblAd ADD COLUMN UDF1 VARCHAR(255);"
            "INSERT INTO tblAd (Ad, Newspaper, Model, Price, PriceCurrency, Year, State, Color, ColorExample, Metallic,"
            " Tonic, Phone1, Phone1District, UserNotes, Favorites, UDF1, AddTime) VALUES"
            " ('a', 'Изрук', 'ВАЗ', 3000, '$', 1999, 'хор', 'белый', 255, -1, -1, '(812)3123456', 'Центр', 'мне', -1, "
            "'u', '2004-03-07 09:05:03'),"
            " ('b', 'Шанс', 'ГАЗ', 4000, 'руб', 2001, '', '', NULL, 0, -1, '', '', '', 0, NULL, '2004-03-08 00:00:00'),"
            " ('c', 'Изрук', 'Ока', 500, '$', 1995, '', '', NULL, 0, -1, '', '', '', 0, NULL, '2004-03-08 "
            "00:00:00');"));
        AdFill(Db()).clear(QStringLiteral("ID<3"));
        QVERIFY(Db().compactNeeded());
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Очишаем вычисляемые поля...")));
        QCOMPARE(m_io->statusText(), QStringLiteral("Очистили."));
        QSqlQuery q(Db().connection());
        // The checks below go by position, from 0 for Model to 13 for AddTime, so a change to this
        // list moves them all.
        QVERIFY(q.exec(
            QStringLiteral("SELECT Model, Price, PriceCurrency, Year, State, ColorExample, Metallic, Tonic,"
                           " Phone1, Phone1District, UserNotes, Favorites, UDF1, AddTime FROM tblAd ORDER BY ID")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QString());
        // Cleared text becomes an empty string, while the price, the year and the colour sample
        // become null and the flags 0. The null test is needed because toString() gives empty text
        // for both.
        QVERIFY(!q.value(0).isNull());
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(2).toString(), QString());
        QVERIFY(q.value(3).isNull());
        QVERIFY(q.value(5).isNull());
        QCOMPARE(q.value(6).toInt(), 0);
        QCOMPARE(q.value(7).toInt(), 0);
        QCOMPARE(q.value(8).toString(), QString());
        QCOMPARE(q.value(9).toString(), QString());
        QCOMPARE(q.value(10).toString(), QStringLiteral("мне"));
        QCOMPARE(q.value(11).toInt(), -1);
        QCOMPARE(q.value(12).toString(), QStringLiteral("u"));
        QCOMPARE(q.value(13).toString(), QStringLiteral("2004-03-07 09:05:03"));
        QVERIFY(q.next()); // "Шанс": the price stays
        QCOMPARE(q.value(1).toInt(), 4000);
        QCOMPARE(q.value(2).toString(), QStringLiteral("руб"));
        // The row was cleared like the first; only its price and currency were spared.
        QCOMPARE(q.value(7).toInt(), 0);
        QVERIFY(q.next()); // outside the condition
        QCOMPARE(q.value(0).toString(), QStringLiteral("Ока"));
        QCOMPARE(q.value(1).toInt(), 500);
        // Still -1: the condition ID<3 kept this row out.
        QCOMPARE(q.value(7).toInt(), -1);
    }

    // A row the server refuses (a check of its own here) is left as it was
    // and counted; the rest of its batch is written.
    void refusedRowsOnAServer()
    {
        if (!onServer())
            QSKIP("a server's own check");
        QStringList values;
        // Every third row, from i = 0, gets the ГАЗ ad: 1000 of 3000, spread over each batch, so
        // refused and accepted rows are written together.
        for (int i = 0; i < 3000; ++i)
            values << QStringLiteral("(%1, 'Изрук', '', '')")
                          .arg(sqlText((i % 3 ? kAd1 : kAd3) + QStringLiteral(" №%1").arg(i)));
        open(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") +
             values.join(QLatin1Char(',')));
        // Added after the copy but before the fill. It accepts the unfilled rows, as a check on a
        // null model is not false; only writing a ГАЗ model breaks it.
        QCOMPARE(m_server->exec("ALTER TABLE tblad ADD CONSTRAINT nogaz CHECK (model NOT LIKE 'ГАЗ%')"), QString());
        FillOutcome outcome;
        {
            QuietUserIoScope quiet;
            outcome = AdFill(Db()).run(QString());
        }
        QCOMPARE(outcome.skipped, 1000);
        QCOMPARE(outcome.written, 2000);
        // The refused rows keep the null model they were copied with, so this count has to equal
        // outcome.skipped.
        QCOMPARE(m_server->scalar("SELECT COUNT(*) FROM tblad WHERE model IS NULL"), QStringLiteral("1000"));
        QCOMPARE(m_server->scalar("SELECT COUNT(*) FROM tblad WHERE model LIKE 'ВАЗ%'"), QStringLiteral("2000"));
    }

    // The same rows filled on a file and on a server: every column of every
    // row the same, the market columns included.
    void aServerIsFilledAsAFileIs()
    {
        if (onServer())
            QSKIP("fills both engines itself");
        QStringList values;
        const QStringList texts = {kAd1, kAd2, kAd3};
        const QStringList papers = {QStringLiteral("Изрук"), QStringLiteral("Шанс"), QStringLiteral("")};
        // The remainders mix the cases. Rows with i % 3 = 0 take "Шанс" for even i and an empty
        // newspaper for odd i, the rest "Изрук"; every fifth Phone1 is null and every eleventh
        // Phone2 is stored. For i = 13 this gives kAd2, "Изрук", two empty phones and the date
        // 2004-05-13.
        for (int i = 0; i < 3000; ++i)
            values << QStringLiteral("(%1, '%2', %3, %4, '2004-0%5-1%6 10:00:00')")
                          .arg(sqlText(texts.at(i % 3) + QStringLiteral(" №%1").arg(i)),
                               papers.at(i % 3 ? 0 : i % 2 + 1), i % 5 ? QStringLiteral("''") : QStringLiteral("NULL"),
                               i % 11 ? QStringLiteral("''") : QStringLiteral("'(812)3124567'"))
                          .arg(i % 9 + 1)
                          .arg(i % 10);
        const QString file = m_path;
        QVERIFY(makeDb(file, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime) VALUES ") +
                                 values.join(QLatin1Char(',')) +
                                 QStringLiteral("; UPDATE tblAd SET Price = 700 + ID, PriceCurrency = '$' "
                                                "WHERE Newspaper = 'Шанс' AND ID % 2 = 0;")));
        // A local of this test: it runs on the file row alone, where m_server is not set.
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QString error;
        QVERIFY2(copyToServer(file, server.address(), &error), qPrintable(error));
        // An empty condition fills all 3000 rows; ID % 3 = 0 selects 3, 6 and so on to 3000, which
        // is 1000 rows.
        for (const QString& where : {QString(), QStringLiteral("ID % 3 = 0")}) {
            for (QString path : {file, server.address()}) {
                QuietUserIoScope quiet;
                Db().connectToDb(path);
                QVERIFY(Db().isOpen());
                const FillOutcome outcome = AdFill(Db()).run(where);
                QCOMPARE(outcome.written, where.isEmpty() ? 3000 : 1000);
                QCOMPARE(outcome.skipped, 0);
                Db().closeConnection();
            }
            // Index 0 is the file's digest and index 1 the server's.
            QByteArray digests[2];
            for (int k = 0; k < 2; ++k) {
                const QString name = QStringLiteral("filled-%1").arg(k);
                {
                    // con lives in an inner block, because Qt wants no QSqlDatabase object left on
                    // a connection when it is removed; closeDbConnection() is called after the
                    // block.
                    const QSqlDatabase con = openDbConnection(name, k ? server.address() : file, &error);
                    QVERIFY2(con.isOpen(), qPrintable(error));
                    QStringList columns;
                    // The names are read from each database itself, so the digest covers whatever
                    // columns its tblAd has.
                    for (const TableColumn& c : tableColumns(con, QStringLiteral("tblAd")))
                        columns << c.name;
                    QVERIFY(columns.contains(QStringLiteral("FirstPrice")));
                    qint64 rows = 0;
                    digests[k] = tableDigest(con, QStringLiteral("tblAd"), columns, &rows, &error);
                    QVERIFY2(!digests[k].isEmpty(), qPrintable(error));
                    QCOMPARE(rows, 3000);
                    // Two tables left unfilled would have equal digests too, so more than 100 rows
                    // must have a fair price, a phone shared by several ads and a model.
                    QVERIFY(runForFirstValue(con, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE FairPrice IS NOT "
                                                                 "NULL AND PhoneAds > 1 AND Model <> ''"))
                                .toInt() > 100);
                }
                closeDbConnection(name);
            }
            QCOMPARE(digests[1], digests[0]);
            // Cleared alike too, before the next round fills again.
            for (QString path : {file, server.address()}) {
                QuietUserIoScope quiet;
                Db().connectToDb(path);
                // Without this the ID % 3 round would compare rows still filled by the first
                // round, and a condition applied wrongly would not show.
                AdFill(Db()).clear(QString());
                Db().closeConnection();
            }
        }
    }

private:
    // Works in any test, as the column belongs to the global data and not to the test's own rows.
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }
    static bool copyToServer(const QString& file, const QString& address, QString* error)
    {
        bool ok = false;
        {
            const QSqlDatabase from = openDbConnection(QStringLiteral("fill-from"), file, error);
            const QSqlDatabase to = openDbConnection(QStringLiteral("fill-to"), address, error);
            // The && stops at the first failure, so nothing is copied unless both connections are
            // open.
            ok = from.isOpen() && to.isOpen() && copyCollection(from, to, {}, nullptr, error);
        }
        // Called after the block has destroyed from and to, and on failure as well, so that the
        // next call can use the same two names.
        closeDbConnection(QStringLiteral("fill-from"));
        closeDbConnection(QStringLiteral("fill-to"));
        return ok;
    }

    // Null on file rows; set by open() on a server row and released in cleanup().
    std::unique_ptr<PgTestDatabase> m_server;
};

// Makes a QCoreApplication without a GUI, which is enough for the timers and the event processing
// the stop tests rely on.
QTEST_GUILESS_MAIN(TestAdFill)
#include "tst_adfill.moc"
