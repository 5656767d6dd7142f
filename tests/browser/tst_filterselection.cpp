// The filter list selects the same ads from the same rows in an SQLite file
// and in a collection on the test run's PostgreSQL server: the condition the
// builder writes, run as the grid runs it, with the case-blind Cyrillic
// comparisons (kvfold) and our LIKE masks on each engine.
#include "browser/core/AdColumn.h"
#include "browser/core/FilterCondition.h"
#include "tests/browser/FilterRows.h"
#include "db/DbFile.h"
#include "db/ServerSchema.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads the same six ads into an SQLite file and a PostgreSQL database once, then puts each data
// row through both. For every row the filter is built twice, each time from the catalogue of the
// database it will run on; the two condition texts are compared first, and then each one selects
// IDs from its own database. The connections live in Qt's registry under the two names below, so
// the test functions fetch them by name. After initTestCase the ads are only read, so the data
// rows do not depend on one another.
const QString kModel = QStringLiteral("Марка авто");
const QString kAd = QStringLiteral("Полный текст объявления");
const QString kPrice = QStringLiteral("Цена");
const QString kYear = QStringLiteral("Год выпуска");
const QString kMetallic = QStringLiteral("Металлик");
const QString kAdded = QStringLiteral("Время извлечения");
const QString kFile = QStringLiteral("tst_filterselection_file");
const QString kServer = QStringLiteral("tst_filterselection_server");

// IDs 1..6.
const QString kAds = QStringLiteral(
    "INSERT INTO tblAd (ID, Ad, Model, Price, Year, Metallic, AddTime) VALUES"
    " (1, 'ВАЗ 2107, 1998 г.в., белый', 'ВАЗ 2107', 1500, 1998, 0, '2003-05-01 10:00:00'),"
    " (2, 'ваз 2109, 1999 г.в., СЕРЕБРИСТЫЙ металлик', 'ваз 2109', 2500.5, 1999, -1, '2003-05-02 11:30:00'),"
    " (3, 'Ёлка-палка ГАЗ 3110 [торг] 50%', 'ГАЗ 3110', 4500, 2001, 0, '2003-05-03'),"
    " (4, 'Toyota Camry, 2002', 'TOYOTA Camry', 12000, 2002, -1, NULL),"
    " (5, 'елка', 'Москвич 412', NULL, NULL, 0, '2003-05-01 23:59:59'),"
    " (6, 'Opel Astra', '', 3000, 1995, 0, '2003-04-30');");

// Returns the IDs in ascending order, so the result can be compared directly with a literal list.
// An empty condition leaves out WHERE and selects the whole table.
QList<qint64> selected(const QSqlDatabase& con, const QString& where)
{
    QList<qint64> ids;
    QSqlQuery q(con);
    const QString sql = QStringLiteral("SELECT ID FROM tblAd") +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                        QStringLiteral(" ORDER BY ID");
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(where), qPrintable(q.lastError().text()));
        // No ad has the ID -1, so a query that failed cannot pass for a filter that selected
        // nothing.
        return {-1};
    }
    while (q.next())
        ids << q.value(0).toLongLong();
    return ids;
}

} // namespace

class TestFilterSelection : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Made in initTestCase and kept until cleanupTestCase, because the server connection uses its
    // address throughout.
    std::unique_ptr<PgTestDatabase> m_server;

private slots:
    void initTestCase()
    {
        const QString file = m_dir.filePath(QStringLiteral("ads.sqlite"));
        QVERIFY(makeDb(file, kAds));
        QString why;
        QVERIFY2(openDbConnection(kFile, file, &why).isValid(), qPrintable(why));
        m_server = std::make_unique<PgTestDatabase>();
        // Checked before address() is used on the next line, so a missing server is reported with
        // its own error text.
        QVERIFY2(m_server->made(), qPrintable(m_server->error()));
        const QSqlDatabase server = openDbConnection(kServer, m_server->address(), &why);
        QVERIFY2(server.isValid(), qPrintable(why));
        // The tables must exist before kAds can be inserted. On the file side makeDb receives the
        // same statement.
        QVERIFY2(createServerCollection(server, &why), qPrintable(why));
        QSqlQuery q(server);
        QVERIFY2(q.exec(kAds), qPrintable(q.lastError().text()));
    }
    void cleanupTestCase()
    {
        // Both connections are closed before m_server goes, so none outlives the object that
        // stands for its database.
        closeDbConnection(kFile);
        closeDbConnection(kServer);
        m_server.reset();
    }

    void sameAdsOnBothEngines_data()
    {
        QTest::addColumn<QList<FilterRow>>("rows");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("= folds Cyrillic case") << QList{row(kModel, "=", "ВАЗ 2109")} << QList<qint64>{2};
        // Only ad 4 drops out, stored as 'TOYOTA Camry'. Ad 6 stays, as its model is an empty
        // string and not NULL.
        QTest::newRow("<> folds") << QList{row(kModel, "<>", "toyota camry")} << QList<qint64>{1, 2, 3, 5, 6};
        QTest::newRow("contains, any case") << QList{row(kModel, "Содержит", "ваз")} << QList<qint64>{1, 2};
        QTest::newRow("contains Ё as ё") << QList{row(kAd, "Содержит", "ёлка")} << QList<qint64>{3};
        QTest::newRow("ё is not е") << QList{row(kAd, "Начинается с", "елк")} << QList<qint64>{5};
        QTest::newRow("Latin case") << QList{row(kModel, "Начинается с", "toyota")} << QList<qint64>{4};
        QTest::newRow("does not contain") << QList{row(kModel, "Не содержит", "ваз")} << QList<qint64>{3, 4, 5, 6};
        QTest::newRow("ends with") << QList{row(kModel, "Кончается на", "07")} << QList<qint64>{1};
        // # takes one digit, so 199# matches 1998 in ad 1 and 1999 in ad 2; the stars allow text
        // on both sides.
        QTest::newRow("mask with a digit class") << QList{row(kAd, "LIKE", "*199# г.в.*")} << QList<qint64>{1, 2};
        QTest::newRow("mask with a list") << QList{row(kModel, "LIKE", "[вг]аз*")} << QList<qint64>{1, 2, 3};
        // A double negative: [!в]* wants a first character other than в, and NOT LIKE turns that
        // round. Ads 1 and 2 begin with в in either case; ad 6 is kept because an empty model has
        // no first character to match.
        QTest::newRow("mask with a negated list") << QList{row(kModel, "NOT LIKE", "[!в]*")} << QList<qint64>{1, 2, 6};
        QTest::newRow("a percent sign in the value") << QList{row(kAd, "Содержит", "50%")} << QList<qint64>{3};
        // Ad 2 costs 2500.5 and passes, so the fraction counts. Ad 5 has no price and is left out.
        QTest::newRow("number >") << QList{row(kPrice, ">", "2500")} << QList<qint64>{2, 3, 4, 6};
        QTest::newRow("number with a comma") << QList{row(kPrice, "=", "2500,5")} << QList<qint64>{2};
        QTest::newRow("yes/no") << QList{row(kMetallic, "=", "Да")} << QList<qint64>{2, 4};
        // A date without a time means its midnight, so ads 1 and 5, added later on 1 May, count as
        // after it. Ad 4 has no time and drops out.
        QTest::newRow("date and time >") << QList{row(kAdded, ">", "01.05.2003")} << QList<qint64>{1, 2, 3, 5};
        QTest::newRow("date and time <") << QList{row(kAdded, "<", "02.05.2003")} << QList<qint64>{1, 5, 6};
        // An empty value on a date column selects the ads whose date is NULL, here ad 4.
        QTest::newRow("empty date") << QList{row(kAdded, "LIKE", "")} << QList<qint64>{4};
        // (year >= 2001 or model contains 412) gives ads 3, 4 and 5, and the last row removes ad
        // 4, which is metallic. Without the brackets AND would bind first and ad 4 would stay.
        QTest::newRow("brackets, or") << QList{row(kYear, ">=", "2001", QStringLiteral("AND"), QStringLiteral("(")),
                                               row(kModel, "Содержит", "412", QStringLiteral("OR"), {},
                                                   QStringLiteral(")")),
                                               row(kMetallic, "=", "Нет")}
                                      << QList<qint64>{3, 5};
    }
    void sameAdsOnBothEngines()
    {
        QFETCH(QList<FilterRow>, rows);
        QFETCH(QList<qint64>, ids);
        // The false asks for the registered connection as it is, without trying to open it.
        const QSqlDatabase file = QSqlDatabase::database(kFile, false);
        const QSqlDatabase server = QSqlDatabase::database(kServer, false);
        QString why;
        const AdCatalogue fileColumns = AdCatalogue::fromDatabase(file, &why);
        const AdCatalogue serverColumns = AdCatalogue::fromDatabase(server, &why);
        // The locale is fixed so that "2500,5" and "01.05.2003" are read alike whatever the
        // machine's own settings are.
        const FilterCondition onFile =
            buildFilterCondition(rows, fileColumns, QLocale(QLocale::Russian, QLocale::Russia));
        const FilterCondition onServer =
            buildFilterCondition(rows, serverColumns, QLocale(QLocale::Russian, QLocale::Russia));
        QCOMPARE(onServer.text, onFile.text);
        QCOMPARE(selected(file, onFile.where()), ids);
        QCOMPARE(selected(server, onServer.where()), ids);
    }
};

// Nothing here needs a window, so the test runs on a QCoreApplication without a display.
QTEST_GUILESS_MAIN(TestFilterSelection)
#include "tst_filterselection.moc"
