// The ad grid's keyset model and the filter list model on real databases:
// an SQLite file, and the same rows in a collection on the test run's
// PostgreSQL server.
#include "browser/widgets/AdTableModel.h"
#include "browser/core/FilterCondition.h"
#include "browser/widgets/FilterListModel.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Runs the ad grid's model and the filter list's model against a freshly seeded database for each
// test, once per engine row. init builds an SQLite file and, for the server row, copies it into a
// PostgreSQL collection, leaving m_db open on whichever is in use. A grid test then gives a model
// m_db and a catalogue, calls requery, and checks edits, deletes and reads through the model's
// signals and through plain SQL on the same connection. cleanup has to release m_db before the
// storage beneath it goes. Expected IDs and values follow from the seeding formula in init.
class TestAdModel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void pagesAreReadAsShown();
    void stalePageIsDropped();
    void conditionsRunOnTheEngine_data();
    void conditionsRunOnTheEngine();
    void editWritesOneRow();
    void refusedEditKeepsTheValue();
    void colourLookupAfterEdit();
    void newLineInsertsAnAd();
    void editsUnderAHeldLockAreKept();
    void editOfACellChangedElsewhere();
    void deleteByIds();
    void failingQueryLeavesNoRows();
    void filterListEdits();
    void filterListOnReadOnlyFile();

private:
    QList<qint64> ids(const AdTableModel& m) const;
    // Created in init and deleted in cleanup, so each test gets an empty directory and no file
    // survives from the test before it.
    QTemporaryDir* m_dir = nullptr;
    // Where the tests open further connections: the file's path, or the server address once init
    // has copied the rows there. A test that uses it as a file has to skip the server row first.
    QString m_path;
    // A handle on the connection named m_name. While it exists it keeps that connection in use,
    // which is why cleanup empties it before closing the connection.
    QSqlDatabase m_db;
    const QString m_name = QStringLiteral("admodel");
    // Set for the server row of the run and null for the file row.
    std::unique_ptr<PgTestDatabase> m_server;
    // Reads the "server" column of the global data table, so it can be called only while QtTest is
    // running a global row, which includes init and the test functions but not initTestCase_data.
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }
};

// The global rows added here make QtTest repeat each test function per engine; a function with its
// own data table runs once for each pair of global row and local row.
void TestAdModel::initTestCase_data()
{
    addEngineRows();
}

// Runs before each test and each data row, so a test may change or delete ads freely. The tests
// count on IDs following insertion order: ads 1 to 200 come from the series, 201 is the one with a
// quote in its text, 202 the one with a percent sign.
void TestAdModel::init()
{
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath(QStringLiteral("ads.sqlite"));
    // 200 ads: every fifth a favourite, models by tens, prices by ID.
    QString sql =
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
                       "INSERT INTO tblAd (Ad, Model, Price, Color, Favorites, PubDate) "
                       "SELECT 'Продаю авто номер ' || i, 'ВАЗ 21' || (i % 10), i * 1000, '', "
                       "CASE WHEN i % 5 = 0 THEN -1 ELSE 0 END, '2004-05-' || printf('%02d', i % 28 + 1) "
                       "FROM n;"
                       "INSERT INTO tblAd (Ad, Model, Price) VALUES ('x''; DROP TABLE tblAd; --', 'Ford', NULL);"
                       "INSERT INTO tblAd (Ad, Model) VALUES ('скидка 50%', 'ваз 2107');"
                       "DELETE FROM tblColors;"
                       "INSERT INTO tblColors VALUES ('синий', 'синий цвет', 16711680, -1), "
                       "('белый', NULL, NULL, 0);");
    QVERIFY(makeDb(m_path, sql));
    QString error;
    if (onServer()) {
        // The same rows, copied from the file.
        m_server = std::make_unique<PgTestDatabase>();
        QVERIFY2(m_server->made(), qPrintable(m_server->error()));
        // The file needs a connection name of its own, since m_name is taken by the server
        // connection that stays open for the test.
        const QString fileName = m_name + QStringLiteral("-file");
        {
            // Both handles live in this block so that they are gone before closeDbConnection
            // removes the file's connection; Qt warns about a connection removed while a handle
            // still refers to it.
            const QSqlDatabase file = openDbConnection(fileName, m_path, &error);
            const QSqlDatabase server = openDbConnection(m_name, m_server->address(), &error);
            QVERIFY2(server.isOpen(), qPrintable(error));
            QVERIFY2(copyCollection(file, server, {}, nullptr, &error), qPrintable(error));
        }
        closeDbConnection(fileName);
        // From here on a test that opens m_path reaches the copied collection and not the file.
        m_path = m_server->address();
        // The connection was opened in the block above, so it is fetched by name; false tells Qt
        // not to try opening it again.
        m_db = QSqlDatabase::database(m_name, false);
        return;
    }
    m_db = openDbConnection(m_name, m_path, &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
}

// The order matters: the handle goes first, then the named connection, then the server database or
// the directory. Turned round, the storage would be released under an open connection. On the file
// row the reset of m_server does nothing.
void TestAdModel::cleanup()
{
    m_db = QSqlDatabase();
    closeDbConnection(m_name);
    m_server.reset();
    delete m_dir;
    m_dir = nullptr;
}

// The IDs in the order shown. Counting to adCount and not to rowCount leaves out the empty line at
// the end, which has no ad behind it.
QList<qint64> TestAdModel::ids(const AdTableModel& m) const
{
    QList<qint64> list;
    for (int r = 0; r < m.adCount(); ++r)
        list << m.idAt(r);
    return list;
}

void TestAdModel::pagesAreReadAsShown()
{
    AdTableModel m;
    // Checks the model's signals and indexes during each change and reports a breach as a test
    // failure. It is declared after the model so that it is destroyed before it.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    // Set up after the database and catalogue are given, so the single reset counted below belongs
    // to requery alone.
    QSignalSpy reset(&m, &QAbstractItemModel::modelReset);
    QVERIFY(m.requery(QString(), QStringLiteral("Price DESC, ID")));
    QCOMPARE(reset.count(), 1);
    QCOMPARE(m.adCount(), 202);
    QCOMPARE(m.rowCount(), 203); // and the empty line
    QVERIFY(m.isNewLine(202));
    // The highest price is ad 200's. This also requires the two NULL prices to sort last in a
    // descending order on both engines: SQLite does that by itself, while PostgreSQL puts NULLs
    // first in DESC unless told otherwise.
    QCOMPARE(m.idAt(0), 200);
    // Requery may already have read pages, so the limits below are counted from this point and not
    // from zero.
    const int reads = m.pageReads();

    const int price = m.catalogue().indexOfDataField(QStringLiteral("Price"));
    QCOMPARE(m.index(0, price).data().toString(), QStringLiteral("200000"));
    // Row 199 is ad 1, the cheapest with a price; the two ads without one are in rows 200 and 201.
    // Jumping from row 0 to here may cost two page reads at the most, so the pages between must
    // not be read.
    QCOMPARE(m.index(199, price).data().toString(), QStringLiteral("1000"));
    QVERIFY(m.pageReads() <= reads + 2);
    // Row by row through the list: one read per page, never more pages kept than allowed.
    for (int r = 0; r < m.adCount(); ++r)
        QVERIFY(m.index(r, 1).data().toString().size() > 0);
    QVERIFY(m.cachedPages() <= AdTableModel::kMaxPages);
    QVERIFY(m.pageReads() <= reads + 4); // 202 rows: pages 0 to 3

    // Presentation by kind.
    const int pub = m.catalogue().indexOfDataField(QStringLiteral("PubDate"));
    const int fav = m.catalogue().indexOfDataField(QStringLiteral("Favorites"));
    QCOMPARE(m.index(0, pub).data().toString(), QStringLiteral("05.05.2004"));
    // The database holds -1 for a ticked box, and the model turns it into a check state.
    QCOMPARE(m.index(0, fav).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(m.flags(m.index(0, 0)) & Qt::ItemIsSelectable);
    QVERIFY(!(m.flags(m.index(0, 0)) & Qt::ItemIsEditable)); // ID is the database's
    QVERIFY(!m.index(0, price).data(Qt::ForegroundRole).isValid());
    // Row 0 is ad 200, a favourite (200 % 5 = 0), and turns blue once the highlight is on. Row 1
    // is ad 199, which is not, so its colour stays unset. The check just before shows that the
    // highlight starts switched off.
    m.setFavoritesHighlight(true);
    QCOMPARE(m.index(0, price).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    QVERIFY(!m.index(1, price).data(Qt::ForegroundRole).isValid());
}

void TestAdModel::stalePageIsDropped()
{
    AdTableModel m;
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QString(), QStringLiteral("ID")));
    // Plays a slow page read by hand: the request is taken and its rows fetched under one query,
    // and the result is delivered after another query has replaced it.
    const AdTableModel::PageRequest old = m.pageRequest(0);
    const auto rows = m.fetchRows(old.ids);
    QVERIFY(m.requery(QStringLiteral("Price > 100000"), QStringLiteral("ID DESC")));
    // The old request asks for the first page of the ID order, but row 0 now belongs to ad 200
    // (Price > 100000, ID DESC). Accepting the rows would show ad 1's data there, so applyPage has
    // to refuse them and leave the cache empty.
    QVERIFY(!m.applyPage(old, rows));
    QCOMPARE(m.cachedPages(), 0);
    QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("200"));
}

// The expected lists hold either the complete result or, when they have three entries, its first
// three by ID. A new row with exactly three expected IDs therefore does not prove that nothing
// follows them.
void TestAdModel::conditionsRunOnTheEngine_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QList<qint64>>("expected");

    QTest::newRow("case-blind =") << "Марка авто"
                                  << "="
                                  << "ВАЗ 2107" << QList<qint64>{202};
    // Ads 1, 11, 21 and so on have 'ВАЗ 211' and drop out, so the list starts at 2.
    QTest::newRow("case-blind <>") << "Марка авто"
                                   << "<>"
                                   << "ваз 211" << QList<qint64>{2, 3, 4};
    // The class matches a last digit of 1 or 2, which gives ads 1, 2, 11, 12, 21 and so on.
    QTest::newRow("LIKE with class") << "Марка авто"
                                     << "LIKE"
                                     << "ваз 21[1-2]" << QList<qint64>{1, 2, 11};
    // Each # stands for one digit and * for any tail, so 'ВАЗ 210' matches with an empty tail. Ad
    // 202, 'ваз 2107', fits as well but lies past the first three.
    QTest::newRow("LIKE # and *") << "Марка авто"
                                  << "LIKE"
                                  << "ВАЗ ##0*" << QList<qint64>{10, 20, 30};
    // 19 matches with nothing after it, then 190 to 199 follow.
    QTest::newRow("percent typed in Содержит is a wildcard") << "Полный текст объявления"
                                                             << "Содержит"
                                                             << "номер 19%" << QList<qint64>{19, 190, 191};
    QTest::newRow("injection text matches literally") << "Полный текст объявления"
                                                      << "="
                                                      << "x'; DROP TABLE tblAd; --" << QList<qint64>{201};
    QTest::newRow("quote inside Содержит") << "Полный текст объявления"
                                           << "Содержит"
                                           << "'; DROP" << QList<qint64>{201};
    // Semicolons separate alternatives. 2000,0 is read with the Russian decimal comma, and abc,
    // which is no number, is passed over without failing the condition.
    QTest::newRow("number alternatives") << "Цена"
                                         << "="
                                         << "1000;2000,0;abc" << QList<qint64>{1, 2};
    // An empty value compared with = finds the ads whose price is NULL: 201 was given NULL
    // outright, and 202 was inserted without a price.
    QTest::newRow("empty number") << "Цена"
                                  << "="
                                  << "" << QList<qint64>{201, 202};
    // Day 28 needs i % 28 = 27, so i is 27, 55, 83 and so on. The value is typed day first, while
    // the column holds year-first text.
    QTest::newRow("date") << "Дата публикации"
                          << ">="
                          << "28.05.2004" << QList<qint64>{27, 55, 83};
}

void TestAdModel::conditionsRunOnTheEngine()
{
    QFETCH(QString, field);
    QFETCH(QString, op);
    QFETCH(QString, value);
    QFETCH(QList<qint64>, expected);
    // The same catalogue goes to the condition builder and to the model, so that the field
    // captions in the rows resolve to the columns the model queries.
    const AdCatalogue catalogue = AdCatalogue::fromDatabase(m_db);
    FilterRow row;
    row.TurnOn = true;
    row.Field = field;
    row.Op = op;
    row.Value = value;
    // The locale is fixed, not taken from the machine, because the decimal comma and the day-first
    // date in the data rows depend on it.
    const FilterCondition cond = buildFilterCondition({row}, catalogue, QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(cond.status, FilterCondition::Status::Ok);
    AdTableModel m;
    m.setDatabase(m_db);
    m.setCatalogue(catalogue);
    QVERIFY2(m.requery(cond.where(), QStringLiteral("ID")), qPrintable(cond.where()));
    QList<qint64> got = ids(m);
    // Cuts the result only when three IDs are expected; shorter lists are compared whole, so a
    // surplus row fails there.
    if (expected.size() == 3 && got.size() > 3)
        got = got.mid(0, 3); // the first ones are enough
    QCOMPARE(got, expected);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(1) FROM tblAd")) && q.next());
    QCOMPARE(q.value(0).toInt(), 202); // nothing else ran
}

void TestAdModel::editWritesOneRow()
{
    AdTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    // Needed for the price typed below: in this locale the comma is the decimal sign and the space
    // groups thousands, so "1 500,5" becomes 1500.5.
    m.setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QString(), QStringLiteral("ID")));
    const int notes = m.catalogue().indexOfDataField(QStringLiteral("UserNotes"));
    const int price = m.catalogue().indexOfDataField(QStringLiteral("Price"));
    const int fav = m.catalogue().indexOfDataField(QStringLiteral("Favorites"));
    const int model = m.catalogue().indexOfDataField(QStringLiteral("Model"));
    QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);

    // Row 3 is ad 4, as the order is by ID from 1. The apostrophe shows that the text reaches the
    // database intact.
    QVERIFY(m.setData(m.index(3, notes), QStringLiteral("звонил O'Neil")));
    QCOMPARE(changed.count(), 1);
    // The signal's range must begin and end at the edited row, so a view has no other rows to
    // repaint.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 3);
    QCOMPARE(changed.first().at(1).toModelIndex().row(), 3);
    QVERIFY(m.setData(m.index(3, price), QStringLiteral("1 500,5")));
    QVERIFY(m.setData(m.index(3, fav), Qt::Checked, Qt::CheckStateRole));
    // Text is cut to the declared size.
    QVERIFY(m.setData(m.index(3, model), QString(80, QChar(0x0416))));
    QCOMPARE(m.index(3, price).data().toString(), QStringLiteral("1500,5"));

    QSqlQuery q(m_db);
    // Read back by SQL, so the values come from the table and not from the model's cache. length
    // counts characters here, so the 80 letters typed give 50 although each takes two bytes in
    // UTF-8.
    QVERIFY(q.exec(QStringLiteral("SELECT UserNotes, Price, Favorites, length(Model) FROM tblAd WHERE ID = 4")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("звонил O'Neil"));
    QCOMPARE(q.value(1).toDouble(), 1500.5);
    QCOMPARE(q.value(2).toInt(), -1);
    QCOMPARE(q.value(3).toInt(), 50);
    // Ads without a note hold NULL or empty text and neither passes this comparison, so a count of
    // 1 means the edit touched a single row.
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(1) FROM tblAd WHERE UserNotes <> ''")) && q.next());
    QCOMPARE(q.value(0).toInt(), 1);
}

void TestAdModel::refusedEditKeepsTheValue()
{
    AdTableModel m;
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QString(), QStringLiteral("ID")));
    const int price = m.catalogue().indexOfDataField(QStringLiteral("Price"));
    const int pub = m.catalogue().indexOfDataField(QStringLiteral("PubDate"));
    // Three edits turned down for different reasons: text that is no number, a day that February
    // does not have, and a column the user may not change.
    QVERIFY(!m.setData(m.index(0, price), QStringLiteral("дорого")));
    QVERIFY(!m.setData(m.index(0, pub), QStringLiteral("31.02.2004")));
    QVERIFY(!m.setData(m.index(0, 0), 99)); // ID
    // The unique ad text refuses a copy of another ad, and says why.
    QSignalSpy refused(&m, &AdTableModel::writeRefused);
    QVERIFY(!m.setData(m.index(0, 1), QStringLiteral("Продаю авто номер 2")));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), AdTableModel::duplicateAdMessage());
    // A duplicate is refused for good and the cell goes back to the stored text. That differs from
    // a busy file, where the typed value is kept as unsaved.
    QCOMPARE(m.unsavedCount(), 0);
    QCOMPARE(m.index(0, price).data().toString(), QStringLiteral("1000"));
    QCOMPARE(m.index(0, 1).data().toString(), QStringLiteral("Продаю авто номер 1"));
    // A short date is accepted, with 04 read as 2004, and is kept in the year-first form that the
    // date condition compares.
    QVERIFY(m.setData(m.index(0, pub), QStringLiteral("1.6.04")));
    QCOMPARE(m.index(0, pub).data(AdTableModel::RawRole).toString(), QStringLiteral("2004-06-01"));
    // Clearing a number cell stores NULL, not zero, so the ad is then found by a search for an
    // empty price.
    QVERIFY(m.setData(m.index(0, price), QString()));
    QVERIFY(m.index(0, price).data(AdTableModel::RawRole).isNull());
}

void TestAdModel::colourLookupAfterEdit()
{
    AdTableModel m;
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QString(), QStringLiteral("ID")));
    const int color = m.catalogue().indexOfDataField(QStringLiteral("Color"));
    const int desc = m.catalogue().indexOfDataField(QStringLiteral("ColorDesc"));
    const int example = m.catalogue().indexOfDataField(QStringLiteral("ColorExample"));
    const int metallic = m.catalogue().indexOfDataField(QStringLiteral("Metallic"));

    // Typed with a capital while the table has 'синий', so the lookup must ignore case for
    // Cyrillic too. The edit of one cell also fills the description, example and metallic columns.
    QVERIFY(m.setData(m.index(0, color), QStringLiteral("Синий")));
    QCOMPARE(m.index(0, desc).data().toString(), QStringLiteral("синий цвет"));
    QCOMPARE(m.index(0, example).data(AdTableModel::RawRole).toLongLong(), 16711680);
    QCOMPARE(m.index(0, metallic).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // The swatch: red in the lowest byte, so 0xff0000 is blue.
    QCOMPARE(m.index(0, example).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    QCOMPARE(m.index(0, example).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));

    // The user's own description stays while the colour does not change.
    QVERIFY(m.setData(m.index(0, desc), QStringLiteral("мой")));
    QVERIFY(m.setData(m.index(0, 1), QStringLiteral("другой текст")));
    QCOMPARE(m.index(0, desc).data().toString(), QStringLiteral("мой"));
    // A colour with nulls in the table: description emptied, metallic and example kept.
    QVERIFY(m.setData(m.index(0, color), QStringLiteral("белый")));
    QCOMPARE(m.index(0, desc).data().toString(), QString());
    QCOMPARE(m.index(0, example).data(AdTableModel::RawRole).toLongLong(), 16711680);
    QCOMPARE(m.index(0, metallic).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    // An unknown colour changes nothing else.
    QVERIFY(m.setData(m.index(1, color), QStringLiteral("бурый")));
    QVERIFY(m.index(1, example).data(AdTableModel::RawRole).isNull());
}

void TestAdModel::newLineInsertsAnAd()
{
    AdTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    // Three ads are shown, so the empty line is row 3, the row the edits below address.
    QVERIFY(m.requery(QStringLiteral("ID <= 3"), QStringLiteral("ID")));
    QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
    QSignalSpy count(&m, &AdTableModel::countChanged);
    QSignalSpy refused(&m, &AdTableModel::newLineRefused);
    const int color = m.catalogue().indexOfDataField(QStringLiteral("Color"));
    const int metallic = m.catalogue().indexOfDataField(QStringLiteral("Metallic"));
    // Values put on the empty line wait there for its ad text: no blank ad.
    QVERIFY(m.setData(m.index(3, metallic), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(m.setData(m.index(3, color), QStringLiteral("синий")));
    QCOMPARE(inserted.count(), 0);
    QCOMPARE(m.adCount(), 3);
    QCOMPARE(m.index(3, color).data().toString(), QStringLiteral("синий"));
    QCOMPARE(m.index(3, metallic).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd")) && q.next());
    QCOMPARE(q.value(0).toInt(), 202);
    // The ad text is what turns the waiting line into a stored ad, and the colour and tick entered
    // earlier go in with it.
    QVERIFY(m.setData(m.index(3, 1), QStringLiteral("Новое объявление")));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(count.count(), 1);
    // The new ad has ID 203 and does not satisfy ID <= 3, yet it stays in the list: the row is
    // added in place, without running the query again.
    QCOMPARE(m.adCount(), 4);
    QVERIFY(m.isNewLine(4));
    // The next number after the 202 seeded ads. On the server row this also requires numbering to
    // go on past the copied IDs.
    QCOMPARE(m.idAt(3), 203);
    QCOMPARE(m.value(3, QStringLiteral("ColorDesc")).toString(), QStringLiteral("синий цвет"));
    QCOMPARE(m.index(4, color).data().toString(), QString()); // the empty line is empty again
    QVERIFY(m.setData(m.index(3, 1), QStringLiteral("Новое объявление, правка")));
    QCOMPARE(m.adCount(), 4); // an edit of the new row, not another row
    QVERIFY(q.exec(QStringLiteral("SELECT Ad, Color, Metallic FROM tblAd WHERE ID = 203")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Новое объявление, правка"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("синий"));
    QCOMPARE(q.value(2).toInt(), -1);
    // The text of a stored ad adds no row; the line keeps it and says why.
    QVERIFY(!m.setData(m.index(4, 1), QStringLiteral("Продаю авто номер 1")));
    QCOMPARE(m.adCount(), 4);
    QCOMPARE(m.index(4, 1).data().toString(), QStringLiteral("Продаю авто номер 1"));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("Такое объявление уже есть в базе"));
    QVERIFY(m.setData(m.index(4, 1), QStringLiteral("Продаю авто номер 1, другое")));
    QCOMPARE(m.adCount(), 5);
}

void TestAdModel::editsUnderAHeldLockAreKept()
{
    if (onServer())
        QSKIP("a file's write lock; several writers on a server are still to come");
    // Another program holds the write lock past the busy timeout (shortened here).
    QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout = 50")));
    QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
    holder.setDatabaseName(m_path);
    QVERIFY(holder.open());
    // IMMEDIATE takes the write lock at once, without writing anything. Readers are still let in,
    // so the queries below work while every write fails.
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));

    AdTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QStringLiteral("ID <= 3"), QStringLiteral("ID")));
    QSignalSpy refused(&m, &AdTableModel::writeRefused);
    QSignalSpy lineRefused(&m, &AdTableModel::newLineRefused);
    const int notes = m.catalogue().indexOfDataField(QStringLiteral("UserNotes"));
    const int fav = m.catalogue().indexOfDataField(QStringLiteral("Favorites"));
    const QString busy = QStringLiteral("файл занят другой программой");

    QVERIFY(!m.setData(m.index(0, notes), QStringLiteral("звонил в среду")));
    QVERIFY(!m.setData(m.index(1, fav), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(refused.count(), 2);
    QVERIFY2(refused.at(0).at(0).toString().contains(busy), qPrintable(refused.at(0).at(0).toString()));
    QVERIFY(refused.at(0).at(0).toString().contains(m_path));
    // The typed values stay in their cells, marked, across a requery.
    QVERIFY(m.requery(QStringLiteral("ID <= 3"), QStringLiteral("ID")));
    QCOMPARE(m.index(0, notes).data().toString(), QStringLiteral("звонил в среду"));
    QCOMPARE(m.index(1, fav).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QVERIFY(m.isUnsaved(0, notes) && m.isUnsaved(1, fav) && !m.isUnsaved(0, fav));
    QCOMPARE(m.index(0, notes).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
    // Counts the two edited cells. After the insert is refused below the number is still 2, so
    // text waiting on the empty line is not part of it.
    QCOMPARE(m.unsavedCount(), 2);

    // A new ad on the empty line and a delete: refused with the cause, nothing lost.
    QVERIFY(!m.setData(m.index(3, 1), QStringLiteral("Новое под замком")));
    QCOMPARE(lineRefused.count(), 1);
    QVERIFY(lineRefused.at(0).at(0).toString().contains(busy));
    QCOMPARE(m.index(3, 1).data().toString(), QStringLiteral("Новое под замком"));
    QString error;
    // The row must stay in the list when the database refuses the delete, hence the count of 3
    // that follows.
    QVERIFY(!m.deleteIds({2}, &error));
    QVERIFY2(error.contains(busy), qPrintable(error));
    QCOMPARE(m.adCount(), 3);
    QString why;
    QVERIFY(!m.saveUnsaved(&why));
    QVERIFY(why.contains(busy));
    QCOMPARE(m.unsavedCount(), 2);

    // The lock goes: the next edit writes, and the refused ones go in with it.
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("COMMIT")));
    // Writing ad 3 succeeds, and that success carries the two waiting cells of ads 1 and 2 into
    // the database; no separate saveUnsaved call is needed.
    QVERIFY(m.setData(m.index(2, notes), QStringLiteral("третье")));
    QCOMPARE(m.unsavedCount(), 0);
    QVERIFY(!m.isUnsaved(0, notes));
    // The text on the empty line is not sent along with other edits, so it has to be entered again
    // to become an ad.
    QVERIFY(m.setData(m.index(3, 1), QStringLiteral("Новое под замком")));
    QCOMPARE(m.adCount(), 4);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT UserNotes, Favorites FROM tblAd WHERE ID IN (1, 2, 3) ORDER BY ID")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("звонил в среду"));
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toInt(), -1);
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("третье"));
    holder.close();
    // The handle must be let go before removeDatabase, or Qt reports the connection as still in
    // use.
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
}

void TestAdModel::editOfACellChangedElsewhere()
{
    // Another window on the same file writes after this one has shown the rows.
    QString error;
    QSqlDatabase other = openDbConnection(QStringLiteral("other"), m_path, &error);
    QVERIFY2(other.isOpen(), qPrintable(error));
    // QVERIFY2 returns from the lambda and not from the test, so a failed statement is recorded
    // while the test carries on.
    auto otherWrites = [&](const QString& sql) { QVERIFY2(QSqlQuery(other).exec(sql), qPrintable(sql)); };
    // Reads the table past the model's cache. It gives an invalid QVariant when no ad has the ID,
    // which the check on the deleted ad relies on.
    auto stored = [&](const QString& field, int id) {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT %1 FROM tblAd WHERE ID = %2").arg(field).arg(id));
        return q.next() ? q.value(0) : QVariant();
    };

    // Supplies the user's answers and records the questions asked. It is never passed to the
    // model, so it has to exist before the first edit that may ask something and until the last.
    ScriptedUserIo io;
    AdTableModel m;
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QStringLiteral("ID <= 5"), QStringLiteral("ID")));
    const int notes = m.catalogue().indexOfDataField(QStringLiteral("UserNotes"));
    const int fav = m.catalogue().indexOfDataField(QStringLiteral("Favorites"));
    QSignalSpy refused(&m, &AdTableModel::writeRefused);
    // Reading the cells makes the model load the rows now. Those old values are what it later
    // compares with the table to notice a change made elsewhere; without this step it would read
    // the new values and have nothing to ask.
    for (int row = 0; row < 5; ++row)
        QVERIFY(m.index(row, notes).data().toString().isEmpty()); // shown

    otherWrites(QStringLiteral("UPDATE tblAd SET UserNotes = 'звонил Пётр' WHERE ID IN (1, 2)"));
    otherWrites(QStringLiteral("UPDATE tblAd SET Price = 777 WHERE ID = 3"));
    otherWrites(QStringLiteral("UPDATE tblAd SET Favorites = -1 WHERE ID = 4"));
    otherWrites(QStringLiteral("DELETE FROM tblAd WHERE ID = 5"));

    // The same cell, declined: the other edit stays and the cell shows it.
    io.answers << false;
    // The model thinks the note is empty but the table has 'звонил Пётр', so it asks first. On a
    // no, the edit is dropped rather than kept as unsaved, and the cell takes the other value.
    QVERIFY(!m.setData(m.index(0, notes), QStringLiteral("моя заметка")));
    QCOMPARE(io.questions.size(), 1);
    QVERIFY2(io.questions.at(0).contains(QStringLiteral("звонил Пётр")), qPrintable(io.questions.at(0)));
    QCOMPARE(stored(QStringLiteral("UserNotes"), 1).toString(), QStringLiteral("звонил Пётр"));
    QCOMPARE(m.index(0, notes).data().toString(), QStringLiteral("звонил Пётр"));
    QCOMPARE(m.unsavedCount(), 0);
    // The same cell, replaced when the user says so.
    io.answers << true;
    QVERIFY(m.setData(m.index(1, notes), QStringLiteral("моя заметка")));
    QCOMPARE(io.questions.size(), 2);
    QCOMPARE(stored(QStringLiteral("UserNotes"), 2).toString(), QStringLiteral("моя заметка"));
    // Another cell of a changed ad, and a cell set to what the other wrote: no question.
    QVERIFY(m.setData(m.index(2, notes), QStringLiteral("третья")));
    QCOMPARE(stored(QStringLiteral("Price"), 3).toInt(), 777);
    // Both sides want -1 here, so the edit succeeds and the number of questions stays at 2.
    QVERIFY(m.setData(m.index(3, fav), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(io.questions.size(), 2);
    // An ad deleted meanwhile: said, not written back.
    QVERIFY(!m.setData(m.index(4, notes), QStringLiteral("пятая")));
    QCOMPARE(refused.count(), 1);
    QVERIFY(refused.at(0).at(0).toString().contains(QStringLiteral("удалено")));
    QVERIFY(!stored(QStringLiteral("ID"), 5).isValid());
    QCOMPARE(m.unsavedCount(), 0);
    QVERIFY(io.unexpected.isEmpty());
    other = QSqlDatabase();
    closeDbConnection(QStringLiteral("other"));
}

void TestAdModel::deleteByIds()
{
    AdTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QStringLiteral("ID <= 10"), QStringLiteral("ID DESC")));
    QSignalSpy removed(&m, &QAbstractItemModel::rowsRemoved);
    // The rows run 10, 9, 8 down to 1, so 9 and 8 are rows 1 and 2 and 3 is row 7. Ad 150 is
    // outside the shown list but is still deleted from the table, without a removal signal.
    QVERIFY(m.deleteIds({9, 8, 3, 150}));
    QCOMPARE(removed.count(), 2); // two runs of rows: 9-8 and 3
    QCOMPARE(ids(m), (QList<qint64>{10, 7, 6, 5, 4, 2, 1}));
    // Rows 0 and 1 are now ads 10 and 7. Removing rows deletes the ads themselves: with the four
    // above that makes the 6 missing from the table at the end.
    QVERIFY(m.removeRows(0, 2));
    QCOMPARE(ids(m), (QList<qint64>{6, 5, 4, 2, 1}));
    QCOMPARE(m.index(0, 0).data().toString(), QStringLiteral("6"));
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(1) FROM tblAd")) && q.next());
    QCOMPARE(q.value(0).toInt(), 202 - 6);
}

void TestAdModel::failingQueryLeavesNoRows()
{
    AdTableModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery(QString(), QStringLiteral("ID")));
    QString error;
    // The first requery succeeded, so this shows that a failure clears the rows of the earlier
    // query. Even the empty line goes, as there is no open query to add an ad to.
    QVERIFY(!m.requery(QStringLiteral("NoSuchColumn = 1"), QStringLiteral("ID"), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!m.isOpen());
    QCOMPARE(m.rowCount(), 0);
}

void TestAdModel::filterListEdits()
{
    FilterListModel m;
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.setDatabase(m_db);
    m.setCatalogue(AdCatalogue::fromDatabase(m_db));
    QVERIFY(m.requery());
    QCOMPARE(m.rowCount(), 1); // only the empty line
    QVERIFY(!(m.flags(m.index(0, FilterListModel::ColConj)) & Qt::ItemIsEnabled));

    // A first line: the defaults, the edited cell, and AND under the hatch.
    QVERIFY(m.setData(m.index(0, FilterListModel::ColField), QStringLiteral("Марка авто")));
    QCOMPARE(m.filterCount(), 1);
    FilterRow r = m.rows().at(0);
    QVERIFY(r.TurnOn);
    QCOMPARE(r.Conj, QStringLiteral("AND"));
    QCOMPARE(r.Op, QStringLiteral("="));
    // Field changes keep an operator the new kind offers, else "=".
    QVERIFY(m.setData(m.index(0, FilterListModel::ColOp), QStringLiteral("Содержит")));
    QVERIFY(m.setData(m.index(0, FilterListModel::ColField), QStringLiteral("Цвет")));
    QCOMPARE(m.rows().at(0).Op, QStringLiteral("Содержит"));
    QVERIFY(m.setData(m.index(0, FilterListModel::ColField), QStringLiteral("Цена")));
    QCOMPARE(m.rows().at(0).Op, QStringLiteral("="));
    QVERIFY(m.setData(m.index(0, FilterListModel::ColOp), QStringLiteral("<=")));
    QVERIFY(m.setData(m.index(0, FilterListModel::ColField), QStringLiteral("Пробег")));
    QCOMPARE(m.rows().at(0).Op, QStringLiteral("<="));
    // Limits and the check box.
    QVERIFY(m.setData(m.index(0, FilterListModel::ColValue), QString(300, QLatin1Char('9'))));
    QCOMPARE(m.rows().at(0).Value.size(), 255);
    QVERIFY(m.setData(m.index(0, FilterListModel::ColTurnOn), Qt::Unchecked, Qt::CheckStateRole));
    QVERIFY(m.index(0, FilterListModel::ColField).data(Qt::FontRole).value<QFont>().strikeOut());

    // An appended row takes the table's defaults; its first edit gives it AND.
    QCOMPARE(m.appendRow(), 1);
    QVERIFY(!m.rows().at(1).TurnOn);
    QVERIFY(m.flags(m.index(1, FilterListModel::ColConj)) & Qt::ItemIsEditable);
    QVERIFY(m.setData(m.index(1, FilterListModel::ColField), QStringLiteral("Цена")));
    QCOMPARE(m.rows().at(1).Conj, QStringLiteral("AND"));
    QCOMPARE(m.appendRow(), 2);
    // Deletes the rows on either side of the middle one, so the IDs must be taken before the rows
    // shift.
    QVERIFY(m.deleteIds({m.idAt(0), m.idAt(2)}));
    QCOMPARE(m.filterCount(), 1);

    const QList<FilterRow> stored = readFilterRows(m_db);
    QCOMPARE(stored.size(), 1);
    // The first filter had <=, so finding = in the table shows that the middle row is the one
    // left.
    QCOMPARE(stored.at(0).Op, QStringLiteral("="));
}

void TestAdModel::filterListOnReadOnlyFile()
{
    if (onServer())
        QSKIP("a file that cannot be written");
    // The filter is put in through a writable connection first, because the one opened next cannot
    // add it. An empty result string means that no error occurred.
    QVERIFY(execOnFile(m_path, QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) "
                                              "VALUES (-1, 'Цена', '<', '5000')"))
                .isEmpty());
    QSqlDatabase ro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("ro"));
    // Set before open, since the option has no effect on a connection that is already open.
    ro.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    ro.setDatabaseName(m_path);
    QVERIFY(ro.open());
    {
        FilterListModel m;
        m.setDatabase(ro);
        QVERIFY(m.requery());
        QCOMPARE(m.filterCount(), 1);
        // A delete, an edit and an append are each refused, and the list must go on showing what
        // the file holds: one filter with the value 5000.
        QVERIFY(!m.removeRow(0));
        QVERIFY(!m.setData(m.index(0, FilterListModel::ColValue), QStringLiteral("1")));
        QCOMPARE(m.rows().at(0).Value, QStringLiteral("5000"));
        QCOMPARE(m.appendRow(), -1);
        QCOMPARE(m.filterCount(), 1);
    }
    ro = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("ro"));
}

QTEST_MAIN(TestAdModel)
#include "tst_admodel.moc"
