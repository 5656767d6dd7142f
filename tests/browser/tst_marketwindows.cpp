// The market commands of the ad browser on small databases with the market
// columns filled by hand: the below-market filter, the price history of a
// car, the chart of the listed ads and the bold new ads.
#include "browser/widgets/AdTableModel.h"
#include "browser/core/CarHistory.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/GridCommands.h"
#include "browser/widgets/MarketChartWindow.h"
#include "browser/widgets/PriceHistoryWindow.h"
#include "db/AdDatabase.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"

#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QLabel>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QPlainTextEdit>
#include <QtTest>

namespace {

// Ads 1-3 are one car (the telephone once as Phone2, mileages within 10 %);
// 4 is 20 % off in mileage, 5 another year, 6 another model; 8 and 9 one
// car without mileage, 10 the same without it known only on one side.
const char* kCars =
    "INSERT INTO tblAd (ID, Ad, Newspaper, Model, Year, Price, PriceCurrency, PriceUsd, FairPrice, PriceDeviation,"
    " Distance, Phone1, Phone2, AddTime) VALUES"
    " (1, 'a1', 'Изрук', 'ВАЗ 2107', 1995, 3000, '$', 3000, 4000, -25, 100000, '1112233', '', '2026-03-01 10:00:00'),"
    " (2, 'a2', 'Шанс', 'ВАЗ 2107', 1995, 2800, 'у.е.', 2800, 3500, -20, 105000, '1112233', '', '2026-02-01 10:00:00'),"
    " (3, 'a3', 'Изрук', 'ВАЗ 2107', 1995, 90000, 'руб', 3200, 4000, -19, 108000, '1112233', '', '2026-04-01 "
    "09:00:00'),"
    " (4, 'a4', 'Изрук', 'ВАЗ 2107', 1995, 3100, '$', 3100, 3000, 3, 125000, '1112233', '', '2026-03-02 10:00:00'),"
    " (5, 'a5', 'Изрук', 'ВАЗ 2107', 1996, 3100, '$', 3100, 3000, 3, 100000, '1112233', '', '2026-03-03 10:00:00'),"
    " (6, 'a6', 'Изрук', 'Opel', 1995, 3100, '$', 3100, 3000, 3, 100000, '1112233', '', '2026-03-04 10:00:00'),"
    " (7, 'a7', 'Изрук', 'ВАЗ 2107', 1995, NULL, '', NULL, NULL, NULL, 100000, '9998877', '', '2026-03-05 10:00:00'),"
    " (8, 'a8', 'Изрук', 'ГАЗ 3110', 2001, 5000, '$', 5000, 5200, -4, NULL, '5550000', '', '2026-01-05 10:00:00'),"
    " (9, 'a9', 'Изрук', 'ГАЗ 3110', 2001, 5100, '$', 5100, 5200, -2, NULL, '5550000', '', '2026-01-04 10:00:00'),"
    " (10, 'a10', 'Изрук', 'ГАЗ 3110', 2001, 5100, '$', 5100, 5200, -2, 50000, '5550000', '', '2099-01-01 00:00:00');";

// Returns the ids in row order, so comparing the result with a list checks the order of the grid
// as well as which ads are in it.
QList<qlonglong> listedIds(const AdTableModel* model)
{
    QList<qlonglong> ids;
    for (int row = 0; row < model->adCount(); ++row)
        ids << model->idAt(row);
    return ids;
}

} // namespace

// Each test gets a fresh folder, user fake and grid from init(), then calls open() with its own
// SQL before it touches the grid. cleanup() takes all of it down again, so no test sees another's
// rows.
class TestMarketWindows : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase_data();
    void init();
    void cleanup();
    void belowMarketAddsAndAppliesItsRow();
    void carHistory_data();
    void carHistory();
    void priceHistoryDialog();
    void newAdsAreBoldAndCounted();
    void databaseWithoutMarkHasNothingNew();
    void closingUnseenKeepsTheMark();
    void chartGroupsModelsAndDrawsTheCurve();
    void chartClickAndSave();
    void chartFollowsTheGridFilter();

private:
    void open(const QString& sql);
    // Reads the column that initTestCase_data() fills. QFETCH_GLOBAL finds its value only while a
    // test function is running, so this cannot be called from a constructor or a static.
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }
    // Runs sql on the collection past the grid's connection; "" or the engine's text.
    QString execElsewhere(const QString& sql) const
    {
        // m_server is set only by open() in a server run, so its presence decides the route. The
        // grid is not told of such a change, which is why the tests call refresh() before they
        // look at the result.
        return m_server ? m_server->exec(sql.toUtf8()) : execOnFile(m_path, sql);
    }
    QTemporaryDir* m_dir = nullptr;
    QString m_path; // the file, or the server's address
    // Stays null in a file run. In a server run it must outlive the connections opened on its
    // address.
    std::unique_ptr<PgTestDatabase> m_server;
    // The test's own handle on the connection named "market". It stays usable after the grid's
    // closeDatabase(), so a test can then read what closing wrote.
    QSqlDatabase m_db;
    // Answers in place of the user: tests queue file names in it beforehand and count the errors
    // reported to it afterwards.
    ScriptedUserIo* m_io = nullptr;
    AdBrowser* m_grid = nullptr;
};

void TestMarketWindows::initTestCase_data()
{
    // These are global rows, so Qt Test runs every test function once for each of them, and a test
    // with its own data rows once for each pair.
    addEngineRows();
}

void TestMarketWindows::init()
{
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath(QStringLiteral("m.sqlite"));
    m_io = new ScriptedUserIo;
    // The grid starts without a database; open() hands it one once the rows are in place.
    m_grid = new AdBrowser;
    new GridCommands(m_grid, Db());
    m_grid->resize(900, 600);
    // Showing the grid matters beyond painting: closing moves the last-look mark only if the grid
    // was on the screen since the mark last moved, and newAdsAreBoldAndCounted() counts on that.
    m_grid->show();
}

void TestMarketWindows::cleanup()
{
    // The order matters. The grid lets go of the database first, then m_db drops its handle,
    // because Qt wants no live copy of a connection when it is removed. The server goes last, when
    // nothing is connected to it any more.
    m_grid->closeDatabase();
    delete m_grid;
    m_grid = nullptr;
    m_db = QSqlDatabase();
    closeDbConnection(QStringLiteral("market"));
    m_server.reset();
    // Whatever the fake noted as unexpected fails the test here, one entry to a line, even if all
    // the checks in the test body passed.
    QVERIFY2(m_io->unexpected.isEmpty(), qPrintable(m_io->unexpected.join(QLatin1Char('\n'))));
    delete m_io;
    delete m_dir;
}

// Builds the collection from sql and opens it in the grid. The rows first go into an SQLite file
// on both engines, so each test writes its data in one dialect only; a server run then copies the
// file across.
void TestMarketWindows::open(const QString& sql)
{
    QVERIFY(makeDb(m_path, sql));
    QString error;
    if (onServer()) {
        // The same rows, copied from the file.
        m_server = std::make_unique<PgTestDatabase>();
        QVERIFY2(m_server->made(), qPrintable(m_server->error()));
        {
            // The inner block ends the life of both handles before their connections are closed by
            // name below.
            const QSqlDatabase file = openDbConnection(QStringLiteral("marketfile"), m_path, &error);
            const QSqlDatabase server = openDbConnection(QStringLiteral("marketserver"), m_server->address(), &error);
            QVERIFY2(server.isOpen(), qPrintable(error));
            QVERIFY2(copyCollection(file, server, {}, nullptr, &error), qPrintable(error));
        }
        closeDbConnection(QStringLiteral("marketfile"));
        closeDbConnection(QStringLiteral("marketserver"));
        // From here on the path means the server, so the lines below open either engine in the
        // same way.
        m_path = m_server->address();
    }
    m_db = openDbConnection(QStringLiteral("market"), m_path, &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_grid->openDatabase(m_db);
}

void TestMarketWindows::belowMarketAddsAndAppliesItsRow()
{
    open(QString::fromUtf8(kCars));
    FilterListModel* filters = m_grid->filterModel();
    // The first run goes through the button, the later ones through runCommand(), so both ways to
    // the command are covered.
    m_grid->toolButton(AdBrowser::CmdBelowMarket)->click();
    QCOMPARE(filters->filterCount(), 1);
    const FilterRow row = filters->rows().first();
    QVERIFY(row.TurnOn);
    QCOMPARE(row.Field, QStringLiteral("Отклонение, %"));
    QCOMPARE(row.Op, QStringLiteral("<="));
    // Ad 1 deviates by -25 and ad 2 by exactly -20, which the "<=" lets in. Ad 7 has NULL there
    // and fails the comparison.
    QCOMPARE(row.Value, QStringLiteral("-20"));
    // -20 is in, -19 and an ad without an estimate are not.
    QCOMPARE(listedIds(m_grid->adModel()), (QList<qlonglong>{1, 2}));
    QVERIFY(m_grid->countLabel()->text().endsWith(QStringLiteral(" (отфильтровано)")));

    // Again: no second row; a turned-off one is turned on again.
    QVERIFY(filters->setData(filters->index(0, FilterListModel::ColTurnOn), Qt::Unchecked, Qt::CheckStateRole));
    // With the only row switched off the refreshed grid lists all ten ads, so the drop to two
    // further down can only come from the command.
    m_grid->refresh();
    QCOMPARE(m_grid->adModel()->adCount(), 10);
    m_grid->runCommand(AdBrowser::CmdBelowMarket);
    QCOMPARE(filters->filterCount(), 1);
    QVERIFY(filters->rows().first().TurnOn);
    QCOMPARE(m_grid->adModel()->adCount(), 2);

    // A file that takes no changes is told so and keeps its list.
    QVERIFY(execElsewhere(QStringLiteral("DELETE FROM tblAdFilters;")).isEmpty());
    // The grid reads the emptied filter table again, so the command has to insert a row instead of
    // turning on an old one.
    m_grid->refresh();
    // Makes each insert of a filter row fail while reading still works. PostgreSQL needs a
    // function behind the trigger; SQLite raises the error in the trigger body itself.
    QVERIFY(execElsewhere(onServer() ? QStringLiteral("CREATE FUNCTION noFilters() RETURNS trigger LANGUAGE plpgsql "
                                                      "AS $$BEGIN RAISE EXCEPTION 'read-only'; END$$;"
                                                      "CREATE TRIGGER noFilters BEFORE INSERT ON tblAdFilters "
                                                      "FOR EACH ROW EXECUTE FUNCTION noFilters();")
                                     : QStringLiteral("CREATE TRIGGER noFilters BEFORE INSERT ON tblAdFilters "
                                                      "BEGIN SELECT RAISE(ABORT, 'read-only'); END;"))
                .isEmpty());
    m_grid->runCommand(AdBrowser::CmdBelowMarket);
    // The refused insert is reported once, and the row must not stay behind in the filter model,
    // or the list would be filtered by something the database does not hold.
    QCOMPARE(m_io->errors.size(), 1);
    QCOMPARE(filters->filterCount(), 0);
    QCOMPARE(m_grid->adModel()->adCount(), 10);
}

void TestMarketWindows::carHistory_data()
{
    // The expected list includes the ad asked about and runs from the oldest AddTime to the
    // newest, whatever the ids are.
    QTest::addColumn<qlonglong>("ad");
    QTest::addColumn<QList<qlonglong>>("car");
    // Ad 2 is from February, 1 from March and 3 from April, hence 2, 1, 3. Their mileages, 100000,
    // 105000 and 108000, are at most 8 % apart.
    QTest::newRow("by time") << 1LL << QList<qlonglong>{2, 1, 3};
    QTest::newRow("from another of its ads") << 3LL << QList<qlonglong>{2, 1, 3};
    // 125000 is 25 % above the 100000 of ad 1 and still over 15 % above the 108000 of ad 3, so ad
    // 4 joins none of them, though its telephone, model and year agree.
    QTest::newRow("mileage 25 % off") << 4LL << QList<qlonglong>{4};
    // The mileage is the same 100000 as that of ad 1; the year alone keeps them apart.
    QTest::newRow("another year") << 5LL << QList<qlonglong>{5};
    QTest::newRow("another model") << 6LL << QList<qlonglong>{6};
    // Two unknown mileages count as a match. Ad 9 was added a day before ad 8 and so comes first.
    QTest::newRow("no mileage on both") << 8LL << QList<qlonglong>{9, 8};
    // Ad 10 has 50000 where 8 and 9 have NULL. A known mileage does not match an unknown one, so
    // the ad stands alone.
    QTest::newRow("mileage on one side only") << 10LL << QList<qlonglong>{10};
}

void TestMarketWindows::carHistory()
{
    QFETCH(qlonglong, ad);
    QFETCH(QList<qlonglong>, car);
    open(QString::fromUtf8(kCars));
    QString error;
    QCOMPARE(carHistoryAds(m_db, ad, &error), car);
    QVERIFY(error.isEmpty());
    // No ad has the id 99. An ad's history holds at least the ad itself, so an empty list comes
    // with an error text, and the check above made sure that text was empty before.
    QVERIFY(carHistoryAds(m_db, 99, &error).isEmpty());
    QVERIFY(!error.isEmpty());
}

void TestMarketWindows::priceHistoryDialog()
{
    open(QString::fromUtf8(kCars));
    // The row is looked up by id, since its number depends on how the grid orders its ads.
    const int row = m_grid->adModel()->rowOfId(3);
    m_grid->showPriceHistory(row);
    auto* dialog = m_grid->findChild<PriceHistoryWindow*>();
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("История цены"));
    QTableWidget* table = dialog->table();
    QCOMPARE(table->rowCount(), 3);
    QStringList captions;
    for (int c = 0; c < table->columnCount(); ++c)
        captions << table->horizontalHeaderItem(c)->text();
    QCOMPARE(captions, (QStringList{"Время извлечения", "Цена", "Цена, $", "Пробег", "Газета"}));
    // Oldest first; the price as written with its currency; the ad opened on in bold.
    QVERIFY(table->item(0, 0)->text().startsWith(QStringLiteral("01.02.2026")));
    // Only the ending is compared, which leaves the format of the number open. Ad 2 was entered in
    // "у.е." and shows that, not the dollar sign.
    QVERIFY(table->item(0, 1)->text().endsWith(QStringLiteral(" у.е.")));
    QCOMPARE(table->item(0, 4)->text(), QStringLiteral("Шанс"));
    // Ad 3 costs 90000 roubles; its dollar price of 3200 belongs in the next column and must not
    // replace the price as written.
    QVERIFY(table->item(2, 1)->text().endsWith(QStringLiteral(" руб")));
    QVERIFY(table->item(2, 0)->font().bold());
    QVERIFY(!table->item(0, 0)->font().bold());
    QVERIFY(dialog->heading()->text().contains(QStringLiteral("ВАЗ 2107")));
    QVERIFY(dialog->heading()->text().contains(QStringLiteral("1112233")));
    // The current line's ad in full below the lines.
    QCOMPARE(dialog->adText()->toPlainText(), QStringLiteral("a3"));
    table->setCurrentCell(0, 2);
    QCOMPARE(dialog->adText()->toPlainText(), QStringLiteral("a2"));
    dialog->close();
}

void TestMarketWindows::newAdsAreBoldAndCounted()
{
    // The mark lies in the middle of March, so just ad 3, from April, and ad 10, from 2099, are
    // later than it; that gives the two new ads counted below.
    open(QString::fromUtf8(kCars) +
         QStringLiteral("INSERT INTO tblSettings VALUES ('LastLookTime', '2026-03-15 00:00:00');"));
    AdTableModel* model = m_grid->adModel();
    // Finds the row again on each call, because refreshing and filtering move the ads to other
    // rows.
    auto bold = [model](qlonglong id) {
        return model->index(model->rowOfId(id), 1).data(Qt::FontRole).value<QFont>().bold();
    };
    QVERIFY(bold(3));
    QVERIFY(bold(10));
    QVERIFY(!bold(1));
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 10, новых 2"));

    // A TurnOn of -1 means the row is on. The model matches ads 1 to 5 and 7, six in all, and of
    // these ad 3 alone is later than the mark.
    QVERIFY(execElsewhere(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) "
                                         "VALUES (-1, '', 'Марка авто', '=', 'ВАЗ 2107')"))
                .isEmpty());
    m_grid->refresh();
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 6, новых 1 (отфильтровано)"));

    // Leaving the tab: the mark is now, and what was added before it is seen.
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // The mark is written as year, month, day and time with leading zeros, so comparing the
    // strings compares the times. The check allows equality because both may fall in the same
    // second.
    m_grid->markLooked();
    QVERIFY(m_grid->lastLookTime() >= before);
    // Holds only when the clock of the machine is past the AddTime of ad 3.
    QVERIFY(!bold(3));
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 6 (отфильтровано)"));
    QVERIFY(execElsewhere(QStringLiteral("DELETE FROM tblAdFilters")).isEmpty());
    m_grid->refresh();
    QVERIFY(bold(10)); // added after the mark
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 10, новых 1"));
    // Removing the last new ad lowers both numbers without a refresh, and the part about new ads
    // disappears instead of showing zero.
    QVERIFY(model->removeRows(model->rowOfId(10), 1));
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 9"));

    // Closing the grid (another database, quitting) moves the mark too.
    QVERIFY(execElsewhere(QStringLiteral("UPDATE tblSettings SET SettingValue = '2000-01-01 00:00:00' "
                                         "WHERE SettingName = 'LastLookTime'"))
                .isEmpty());
    // The mark was just set back to 2000 behind the grid's back, so a later value found below can
    // only have been written by closing.
    m_grid->closeDatabase();
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName = 'LastLookTime'")) &&
            q.next());
    QVERIFY(q.value(0).toString() >= before);
}

void TestMarketWindows::databaseWithoutMarkHasNothingNew()
{
    open(QString::fromUtf8(kCars));
    // Without a stored mark the present time serves as one: ad 3 is already old, and an ad dated
    // in the future is still new.
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 10, новых 1")); // the ad from 2099
    QVERIFY(!m_grid->lastLookTime().isEmpty());
    QVERIFY(!m_grid->adModel()->isNewAd(m_grid->adModel()->rowOfId(3)));
}

// A grid that was not on the screen since the mark last moved (the user
// stayed on a site tab) leaves the mark where it was when it closes.
void TestMarketWindows::closingUnseenKeepsTheMark()
{
    open(QString::fromUtf8(kCars));
    // Hiding must come before markLooked(). The mark then moves while the grid is off the screen,
    // and the grid is not seen again until it closes.
    m_grid->hide();
    m_grid->markLooked();
    QVERIFY(execElsewhere(QStringLiteral("UPDATE tblSettings SET SettingValue = '2000-01-01 00:00:00' "
                                         "WHERE SettingName = 'LastLookTime'"))
                .isEmpty());
    m_grid->closeDatabase();
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName = 'LastLookTime'")) &&
            q.next());
    // The exact old value must still be there; had closing written the mark, the present time
    // would stand here.
    QCOMPARE(q.value(0).toString(), QStringLiteral("2000-01-01 00:00:00"));
}

namespace {

// Ten models, M<k> with k + 1 ads; four ads lack a dollar price or a year.
// M9's estimates: 1000 ... 10000, odd ones in 2000, even ones in 2001.
QString chartAds()
{
    QStringList rows;
    int id = 0;
    // Gives 1 + 2 + ... + 10 = 55 complete ads with ids 1 to 55. M9 has the last ten of them, 46
    // to 55, which other tests rely on.
    for (int k = 0; k < 10; ++k) {
        for (int j = 0; j <= k; ++j) {
            ++id;
            const QString fair = k == 9 ? QString::number(1000 * (j + 1)) : QStringLiteral("NULL");
            rows << QStringLiteral("(%1, 'c%1', 'M%2', %3, %4, %5)")
                        .arg(id)
                        .arg(k)
                        .arg(k == 9 ? 2000 + j % 2 : 1990 + k)
                        .arg(1000 + 100 * id)
                        .arg(fair);
        }
    }
    // Ad 101 has no year, 102 and 104 no price, 103 neither. Ad 104 does have an estimate, which
    // is not enough to put it on the chart.
    rows << QStringLiteral("(101, 'n1', 'M9', NULL, 5000, NULL)")
         << QStringLiteral("(102, 'n2', 'M9', 2000, NULL, NULL)")
         << QStringLiteral("(103, 'n3', 'M1', NULL, NULL, NULL)") << QStringLiteral("(104, 'n4', 'M0', 1999, NULL, 3)");
    return QStringLiteral("INSERT INTO tblAd (ID, Ad, Model, Year, PriceUsd, FairPrice) VALUES ") + rows.join(',') +
           QLatin1Char(';');
}

} // namespace

void TestMarketWindows::chartGroupsModelsAndDrawsTheCurve()
{
    open(chartAds());
    const ChartAds ads = readChartAds(m_db, QString());
    QCOMPARE(ads.ads.size(), 55);
    QCOMPARE(ads.leftOut, 4);
    MarketChartWindow chart(ads, QStringLiteral("M9"), Db());
    // The eight largest models get their own names, from M9 with 10 ads down to M2 with 3. M1 with
    // 2 and M0 with 1 are put together as the rest, 3 ads, and the curve comes last.
    QStringList expected;
    for (int k = 9; k >= 2; --k)
        expected << QStringLiteral("M%1 (%2)").arg(k).arg(k + 1);
    expected << QStringLiteral("остальные (3)") << QStringLiteral("Оценка, $: M9");
    QCOMPARE(chart.legendNames(), expected);
    // One point a year, at the middle of that year's estimates: 1000, 3000, 5000, 7000, 9000 give
    // 5000 for 2000, and 2000 to 10000 give 6000 for 2001.
    QCOMPARE(chart.curvePoints(), (QList<QPointF>{{2000, 5000}, {2001, 6000}}));
    QVERIFY(chart.chart()->title().contains(QStringLiteral("объявлений 55")));
    QVERIFY(chart.chart()->title().contains(QStringLiteral("не показано 4")));

    // A model without estimates draws no curve; nothing to show is an empty chart.
    QCOMPARE(MarketChartWindow(ads, QStringLiteral("M3"), Db()).legendNames().size(), 9);
    QCOMPARE(MarketChartWindow(ChartAds(), QString(), Db()).legendNames(), QStringList());
}

void TestMarketWindows::chartClickAndSave()
{
    open(chartAds());
    m_grid->runCommand(AdBrowser::CmdChart);
    auto* chart = m_grid->findChild<MarketChartWindow*>();
    QVERIFY(chart);
    // The points have places in pixels only once the window is laid out on the screen, so the
    // clicks wait for that.
    QVERIFY(QTest::qWaitForWindowExposed(chart));
    // The three ads belong to M3, M7 and M9, so the clicks hit different series.
    for (const qlonglong id : {7LL, 30LL, 55LL}) {
        const QPoint at = chart->pointOf(id);
        QVERIFY(chart->view()->viewport()->rect().contains(at));
        QTest::mouseClick(chart->view()->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(m_grid->currentAdId(), id);
    }
    // Far from every point a click chooses nothing.
    QCOMPARE(chart->adAt(QPoint(2, 2)), 0);

    const QString png = m_dir->filePath(QStringLiteral("chart.png"));
    m_io->fileNames << png;
    chart->findChild<QToolButton*>(QStringLiteral("cmdSavePng"))->click();
    const QImage saved(png);
    QVERIFY(!saved.isNull());
    // The picture is saved in device pixels, so on a scaled screen it is larger than the view's
    // logical size.
    QCOMPARE(saved.size(), chart->view()->size() * chart->view()->devicePixelRatio());
    // The folder does not exist, so writing fails and one error is reported. The cancelled save
    // after it must leave the count at one.
    m_io->fileNames << m_dir->filePath(QStringLiteral("no/such/folder/chart.png"));
    chart->saveAs();
    QCOMPARE(m_io->errors.size(), 1);
    m_io->fileNames << QString(); // cancelled
    chart->saveAs();
    QCOMPARE(m_io->errors.size(), 1);

    // Escape closes it, as it does the other windows over the grid.
    chart->activateWindow();
    // The key goes to the viewport inside the window, as it would after a click on the chart, and
    // must still reach the window.
    QTest::keyClick(chart->view()->viewport(), Qt::Key_Escape);
    QTRY_VERIFY(!chart->isVisible());
}

void TestMarketWindows::chartFollowsTheGridFilter()
{
    open(chartAds() + QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) "
                                     "VALUES (-1, '', 'Марка авто', '=', 'M9');"));
    // The ten complete M9 ads and the incomplete 101 and 102. The chart below shows the ten and
    // counts the other two as not shown.
    QCOMPARE(m_grid->adModel()->adCount(), 12);
    m_grid->showAd(50); // an M9 ad: its curve
    m_grid->runCommand(AdBrowser::CmdChart);
    auto* chart = m_grid->findChild<MarketChartWindow*>();
    QVERIFY(chart);
    QCOMPARE(chart->legendNames(), (QStringList{"M9 (10)", "Оценка, $: M9"}));
    QVERIFY(chart->chart()->title().contains(QStringLiteral("не показано 2")));
    // A second chart replaces the first.
    m_grid->runCommand(AdBrowser::CmdChart);
    // The old window may go only when the event loop runs, so the count is tried again until one
    // is left.
    QTRY_COMPARE(m_grid->findChildren<MarketChartWindow*>().size(), 1);
}

QTEST_MAIN(TestMarketWindows)
#include "tst_marketwindows.moc"
