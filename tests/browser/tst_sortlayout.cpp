// The grids' layout saved in one database and restored from it: widths,
// visibility, display order and row height, per database, and a stored list
// shorter than the columns. Also the sign pictures the heading draws.
#include "browser/widgets/GridLayout.h"
#include "browser/data/SettingStore.h"
#include "browser/data/SortOrder.h"
#include "browser/widgets/SortSigns.h"
#include "db/UserSettings.h"
#include "AdTestDb.h"

#include <QFile>
#include <QHeaderView>
#include <QSettings>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A table view with its own three-row model. The view does not own the model, so the model is
// declared first and is destroyed after the view.
struct Grid
{
    QStandardItemModel model;
    QTableView view;
    explicit Grid(int columns) : model(3, columns)
    {
        view.setModel(&model);
        view.resize(800, 300);
    }
    // Lists the logical column at each visual position, from left to right. The stored
    // GridColOrder is the inverse, the position of each logical column.
    QList<int> visualOrder() const
    {
        QList<int> out;
        for (int v = 0; v < model.columnCount(); ++v)
            out << view.horizontalHeader()->logicalIndex(v);
        return out;
    }
};

} // namespace

class TestSortLayout : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    // Each case on a file and on the test run's server (AdTestDb.h).
    void initTestCase_data() { addEngineRows(); }
    // Runs before each test function, once per engine row, so the flag is set before the test
    // opens a database.
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        adtestdb::onServer() = server;
    }
    void roundTripPerDatabase()
    {
        QSqlDatabase a = adtestdb::open(m_dir.filePath(QStringLiteral("a.sqlite")), QStringLiteral("a"));
        QSqlDatabase b = adtestdb::open(m_dir.filePath(QStringLiteral("b.sqlite")), QStringLiteral("b"));
        QVERIFY(adtestdb::create(a, {}));
        QVERIFY(adtestdb::create(b, {}));
        {
            // The stores and grids live in an inner scope so that they are gone before the
            // connections are closed and removed below.
            SqlSettingStore sa(a), sb(b);
            {
                Grid g(5);
                g.view.setColumnWidth(1, 200);
                g.view.setColumnHidden(3, true);
                g.view.horizontalHeader()->moveSection(4, 1); // visual: 0 4 1 2 3
                g.view.verticalHeader()->setDefaultSectionSize(40);
                GridLayout::saveAdGrid(&g.view, sa);
                // The second grid differs in one width only. Restoring it later must show neither
                // the hidden column nor the moved section of the first.
                Grid other(5);
                other.view.setColumnWidth(2, 77);
                GridLayout::saveAdGrid(&other.view, sb);
            }
            QCOMPARE(sa.value(QStringLiteral("GridColVisible")), QStringLiteral("1 1 1 0 1"));
            // Position per logical column: after the move column 4 stands at 1, so columns 1, 2
            // and 3 stand at 2, 3 and 4.
            QCOMPARE(sa.value(QStringLiteral("GridColOrder")), QStringLiteral("0 2 3 4 1"));
            // Sizes are stored at 15 units to the pixel: 40 pixels become 600.
            QCOMPARE(sa.value(QStringLiteral("GridRowHeight")), QStringLiteral("600"));

            Grid g(5);
            GridLayout::restoreAdGrid(&g.view, sa);
            QCOMPARE(g.view.columnWidth(1), 200);
            QVERIFY(g.view.isColumnHidden(3));
            QCOMPARE(g.visualOrder(), (QList<int>{0, 4, 1, 2, 3}));
            QCOMPARE(g.view.verticalHeader()->defaultSectionSize(), 40);

            Grid h(5);
            GridLayout::restoreAdGrid(&h.view, sb);
            QCOMPARE(h.view.columnWidth(2), 77);
            QCOMPARE(h.visualOrder(), (QList<int>{0, 1, 2, 3, 4}));
            QVERIFY(!h.view.isColumnHidden(3));
        }
        a.close();
        b.close();
        // The handles have to be dropped before removeDatabase, or Qt warns that the connection is
        // still in use.
        a = b = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("a"));
        QSqlDatabase::removeDatabase(QStringLiteral("b"));
    }

    // After two user columns were added the stored lists have fewer items.
    void shorterListAppliesAsFarAsItGoes()
    {
        QSqlDatabase db = adtestdb::open(m_dir.filePath(QStringLiteral("c.sqlite")), QStringLiteral("c"));
        QVERIFY(adtestdb::create(db, {}));
        {
            SqlSettingStore s(db);
            // 1500 units give column 0 a width of 100 pixels. The "x" is no number, so column 2
            // keeps the width it had.
            s.setValue(QStringLiteral("GridColWidth"), QStringLiteral("1500 3000 x"));
            s.setValue(QStringLiteral("GridColVisible"), QStringLiteral("1 0 1"));
            // Column 0 goes to position 2, column 1 to 0 and column 2 to 1, which shows as 1, 2,
            // 0. Columns 3 and 4 have no entry and stay behind them, visible.
            s.setValue(QStringLiteral("GridColOrder"), QStringLiteral("2 0 1"));
            // A decimal comma is accepted: 262.5 units are 17.5 pixels, rounded to 18.
            s.setValue(QStringLiteral("GridRowHeight"), QStringLiteral("262,5"));
            Grid g(5);
            const int defaultWidth = g.view.columnWidth(2);
            GridLayout::restoreAdGrid(&g.view, s);
            QCOMPARE(g.view.columnWidth(0), 100);
            QCOMPARE(g.view.columnWidth(2), defaultWidth);
            QVERIFY(g.view.isColumnHidden(1));
            QVERIFY(!g.view.isColumnHidden(3));
            QVERIFY(!g.view.isColumnHidden(4));
            QCOMPARE(g.visualOrder(), (QList<int>{1, 2, 0, 3, 4}));
            QCOMPARE(g.view.verticalHeader()->defaultSectionSize(), 18);

            const StoredLayout stored = StoredLayout::load(s, QStringLiteral("Grid"));
            // The display order 1, 2, 0, 3, 4 without the hidden column 1.
            QCOMPARE(stored.displayedColumns(5), (QList<int>{2, 0, 3, 4}));

            // The stored lists are those of the ad grid; the filter grid must not take its column
            // order from them.
            Grid filters(8);
            GridLayout::restoreFilterGrid(&filters.view, s);
            QCOMPARE(filters.visualOrder(), (QList<int>{0, 1, 2, 3, 4, 5, 6, 7}));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("c"));
    }

    void listSizePerUser()
    {
        UserSettings& user = UserSettings::instance();
        // The directory outlives a single test and this one runs again for each engine row, so a
        // file left by the previous run would spoil the first comparison.
        QFile::remove(m_dir.filePath(QStringLiteral("user.ini")));
        user.setFile(m_dir.filePath(QStringLiteral("user.ini")));
        // With nothing saved the size passed in comes back; after saveListSize the same argument
        // is ignored in favour of the saved size.
        QCOMPARE(GridLayout::restoreListSize(user, QSize(7080, 970)), QSize(7080, 970));
        GridLayout::saveListSize(user, QSize(6000, 1500));
        QCOMPARE(GridLayout::restoreListSize(user, QSize(7080, 970)), QSize(6000, 1500));
        QCOMPARE(user.value(QStringLiteral("Settings"), QStringLiteral("W")), QStringLiteral("6000"));
        // The settings object is shared by the whole process, so it is taken off the temporary
        // file again.
        user.setFile(QString());
    }

    void signPictures()
    {
        QCOMPARE(signPicture(QStringLiteral("imgSign")).size(), QSize(10, 10));
        // A numbered sign is 4 pixels wider than a plain one. Numbers end at 3, so imgSign4 has no
        // picture, and neither has an empty tag.
        QCOMPARE(signPicture(QStringLiteral("imgSignDesc3")).size(), QSize(14, 10));
        QVERIFY(signPicture(QStringLiteral("imgSign4")).isNull());
        QVERIFY(signPicture(QString()).isNull());
    }
};

// The table views are widgets and need a QApplication, so the guiless main would not do here.
QTEST_MAIN(TestSortLayout)
#include "tst_sortlayout.moc"
