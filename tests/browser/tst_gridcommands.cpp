// The ad browser on a real database opened by the program's database object,
// an SQLite file and the same rows in a collection on the test run's server:
// sorting by the headings, the layout coming back with the database, the
// toolbar's delete, print, export and find, and a user field of each type.
#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/GridCommands.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/PrintPreviewWindow.h"
#include "browser/widgets/MarketChartWindow.h"
#include "browser/widgets/FindDialog.h"
#include "db/AdDatabase.h"
#include "browser/widgets/AdReport.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Opens and closes the browser as the window does when the database changes.
class GridUser : public ScriptedUserIo
{
public:
    // Borrowed, not owned. It is null until init attaches the browser, and cleanup clears it
    // before the browser is destroyed; both overrides do without a grid in between.
    AdBrowser* grid = nullptr;
    void openGrid() override
    {
        // The base runs first and does its own part with or without a grid; init and deleteAll
        // read gridOpened, which this class leaves to the base.
        ScriptedUserIo::openGrid();
        if (grid)
            grid->openDatabase(Db().connection());
    }
    void closeGrid() override
    {
        ScriptedUserIo::closeGrid();
        if (grid)
            grid->closeDatabase();
    }
};

// No IDs are given, so the ads are numbered 1 to 5 in this order, and the tests count on it. Ads 3
// and 4 share a price, ads 2 and 3 a phone, and two years occur twice, which gives the sorting and
// merging tests their ties.
const char* kAds = "INSERT INTO tblAd (Ad, Model, Price, Year, Phone1) VALUES"
                   " ('a', 'ВАЗ 2106', 3000, 1990, '1'), ('b', 'Ока', 1000, 2001, '2'), ('c', 'ГАЗ', 2000, 1995, '2'),"
                   " ('d', 'ЗИЛ', 2000, 2001, '3'), ('e', 'УАЗ', 5000, 1995, '4');";

} // namespace

// Every test starts from a fresh set of five ads in a browser shown on the screen, and the whole
// class runs once for each engine row. init builds the file, copies it to a server database when
// that engine is being tested, and then opens it through the program's own Db() object, whose
// callbacks reach the browser by way of GridUser. The tests act through commands and heading
// clicks, feed prepared answers to m_io, and read the results from the model, the stored settings
// and the recorded messages.
class TestGridCommands : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path; // the file, or the server's address
    // Null while the file engine is tested; execElsewhere chooses its engine by that.
    std::unique_ptr<PgTestDatabase> m_server;
    std::unique_ptr<GridUser> m_io;
    std::unique_ptr<AdBrowser> m_grid;

    // Looked up among the browser's children, which own it, so the pointer is good only as long as
    // m_grid lives.
    GridCommands* commands() const { return m_grid->findChild<GridCommands*>(); }
    AdTableModel* model() const { return m_grid->adModel(); }
    int column(const QString& field) const { return m_grid->catalogue().indexOfDataField(field); }
    // The IDs in the order shown. It counts with adCount because the grid has an empty line for a
    // new ad after the last one, which has no ad behind it.
    QList<qint64> ids() const
    {
        QList<qint64> out;
        for (int r = 0; r < model()->adCount(); ++r)
            out << model()->idAt(r);
        return out;
    }
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }
    // Runs sql on the collection past the program's connection; "" or the engine's text.
    QString execElsewhere(const QString& sql) const
    {
        // The browser does not learn of such a change by itself, so the tests follow it with a
        // refresh or a reopening.
        return m_server ? m_server->exec(sql.toUtf8()) : execOnFile(m_path, sql);
    }
    // Closes and opens the same database as the program would, so whatever is still there
    // afterwards was stored and not just kept in widgets. connectToDb gets a copy of the path,
    // which leaves m_path as it was.
    void reopen()
    {
        Db().closeConnection();
        QString path = m_path;
        Db().connectToDb(path);
        QVERIFY(Db().isOpen());
    }

private slots:
    // Global data: each test function below runs once for every engine row added here.
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        // Keeps the user's own settings out of the test; cleanup sets the file again.
        UserSettings::instance().setFile(m_dir.filePath(QStringLiteral("user.ini")));
        m_path = m_dir.filePath(QStringLiteral("ads.sqlite"));
        // m_dir lasts for the whole class, so the previous test's file has to go before a new one
        // is made with IDs from 1.
        QFile::remove(m_path);
        QVERIFY(makeDb(m_path, QString::fromUtf8(kAds)));
        if (onServer()) {
            // The same rows, copied from the file.
            m_server = std::make_unique<PgTestDatabase>();
            QVERIFY2(m_server->made(), qPrintable(m_server->error()));
            QString error;
            {
                // The inner block ends the life of both handles before closeDbConnection, since Qt
                // complains when a connection is removed while a QSqlDatabase still refers to it.
                const QSqlDatabase file = openDbConnection(QStringLiteral("gridfile"), m_path, &error);
                const QSqlDatabase server = openDbConnection(QStringLiteral("gridserver"), m_server->address(), &error);
                QVERIFY2(server.isOpen(), qPrintable(error));
                QVERIFY2(copyCollection(file, server, {}, nullptr, &error), qPrintable(error));
            }
            closeDbConnection(QStringLiteral("gridfile"));
            closeDbConnection(QStringLiteral("gridserver"));
            // From here on the tests use the server's address just as they would the file's path.
            m_path = m_server->address();
        }
        m_io = std::make_unique<GridUser>();
        m_grid = std::make_unique<AdBrowser>();
        // The browser is the parent and deletes this object, so it is not kept in a member.
        new GridCommands(m_grid.get(), Db());
        m_grid->resize(900, 600);
        m_grid->show();
        // Must come before connectToDb: the opening calls openGrid, which passes the connection on
        // only if a grid is attached.
        m_io->grid = m_grid.get();
        QString path = m_path;
        Db().connectToDb(path);
        QVERIFY(Db().isOpen());
        QCOMPARE(m_io->gridOpened, 1);
    }
    void cleanup()
    {
        // The order matters. The database closes while the grid is still attached, so the grid is
        // told to let go of it; then the grid is detached and destroyed, then the io object, and
        // the server database goes last, when nothing is connected to it.
        Db().closeConnection();
        m_io->grid = nullptr;
        m_grid.reset();
        m_io.reset();
        m_server.reset();
        UserSettings::instance().setFile(QString());
    }

    void plainHeaderClicks()
    {
        QCOMPARE(ids(), (QList<qint64>{1, 2, 3, 4, 5}));
        QVERIFY(!model()->headerIcon(column(QStringLiteral("ID"))).isNull());
        const int price = column(QStringLiteral("Price"));
        QSignalSpy refreshed(m_grid.get(), &AdBrowser::refreshed);
        // A real click, 5 pixels into the Price heading, covers the path from the mouse to the
        // sort; the later clicks call the handler directly, with false for no Shift.
        QTest::mouseClick(m_grid->adHeader()->viewport(), Qt::LeftButton, {},
                          QPoint(m_grid->adHeader()->sectionViewportPosition(price) + 5, 5));
        QCOMPARE(Db().settings().value(QStringLiteral("GridSort"), {}), QStringLiteral("Price"));
        QCOMPARE(ids(), (QList<qint64>{2, 3, 4, 1, 5})); // equal prices in ID order
        commands()->headerClicked(price, false);
        QCOMPARE(Db().settings().value(QStringLiteral("GridSort"), {}), QStringLiteral("Price Desc"));
        // Descending prices are 5000, 3000, 2000, 2000, 1000. The tie stays in ascending ID order,
        // 3 before 4, and is not reversed with the price.
        QCOMPARE(ids(), (QList<qint64>{5, 1, 3, 4, 2}));
        QCOMPARE(refreshed.count(), 2);
        QVERIFY(model()->headerIcon(column(QStringLiteral("ID"))).isNull());
        QVERIFY(!model()->headerIcon(price).isNull());
    }

    void phoneCellsMergedOnlyWhenSortedByThem()
    {
        const int phone = column(QStringLiteral("Phone1"));
        commands()->headerClicked(phone, false);
        // Phones 1, 2, 2, 3, 4 already follow the IDs, so the order does not change and only the
        // merging is new.
        QCOMPARE(ids(), (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(m_grid->adGrid()->rowSpan(1, phone), 2); // ads 2 and 3 share '2'
        QCOMPARE(m_grid->adGrid()->rowSpan(0, phone), 1);
        // By price the order is 2, 3, 4, 1, 5, so ads 2 and 3 are still neighbours with the same
        // phone. Their cells must be separate all the same: merging depends on the sort column,
        // not on equal neighbours.
        commands()->headerClicked(column(QStringLiteral("Price")), false);
        QCOMPARE(m_grid->adGrid()->rowSpan(0, phone), 1);
        QCOMPARE(m_grid->adGrid()->rowSpan(1, phone), 1);
    }

    void shiftSortAppliedOnRelease()
    {
        QSignalSpy refreshed(m_grid.get(), &AdBrowser::refreshed);
        // With Shift the clicks only collect columns: Year, then Price, and the second click on
        // Price turns it to descending. The list is not read again until the key is released.
        commands()->headerClicked(column(QStringLiteral("Year")), true);
        commands()->headerClicked(column(QStringLiteral("Price")), true);
        commands()->headerClicked(column(QStringLiteral("Price")), true);
        QCOMPARE(refreshed.count(), 0);
        QTest::keyRelease(m_grid->adGrid(), Qt::Key_Shift);
        QCOMPARE(refreshed.count(), 1);
        QCOMPARE(Db().settings().value(QStringLiteral("GridSort"), {}), QStringLiteral("Year, Price Desc"));
        // 1990 gives ad 1; 1995 gives 5 before 3 (5000, 2000); 2001 gives 4 before 2 (2000, 1000).
        QCOMPARE(ids(), (QList<qint64>{1, 5, 3, 4, 2}));
        // Nothing has been collected since the last release, so letting Shift go again must not
        // cause another refresh.
        QTest::keyRelease(m_grid->adGrid(), Qt::Key_Shift);
        QCOMPARE(refreshed.count(), 1);

        // The order and its signs come back with the database.
        reopen();
        QCOMPARE(ids(), (QList<qint64>{1, 5, 3, 4, 2}));
        // Price is the second sort column and descending, and its sign says both.
        QCOMPARE(commands()->sortOrder().tag(column(QStringLiteral("Price"))), QStringLiteral("imgSignDesc2"));
    }

    void layoutComesBackWithTheDatabase()
    {
        QTableView* grid = m_grid->adGrid();
        grid->setColumnWidth(column(QStringLiteral("Model")), 211);
        m_grid->setAdColumnVisible(column(QStringLiteral("Newspaper")), false);
        // moveSection counts in visual positions, so the column's logical index is translated
        // first.
        grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(column(QStringLiteral("Price"))),
                                              1);
        reopen();
        // Fetched again after the reopening, so the checks below use the browser's present grid.
        grid = m_grid->adGrid();
        QCOMPARE(grid->columnWidth(column(QStringLiteral("Model"))), 211);
        QVERIFY(grid->isColumnHidden(column(QStringLiteral("Newspaper"))));
        QCOMPARE(grid->horizontalHeader()->logicalIndex(1), column(QStringLiteral("Price")));
        QVERIFY(!Db().settings().value(QStringLiteral("FltGridColWidth"), {}).isEmpty());
        // The height of the filter pane is kept in the user's settings, while the sort and the
        // filter list's column widths are kept with the database.
        QVERIFY(!UserSettings::instance().get(UserSettings::Key::FilterHeight, {}).isEmpty());
    }

    void deleteSelectedAndCurrent()
    {
        QTableView* grid = m_grid->adGrid();
        // In ID order rows 0, 2 and 3 are ads 1, 3 and 4, so ads 2 and 5 must remain once the
        // answer is yes.
        for (int r : {0, 2, 3})
            grid->selectionModel()->select(model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_io->answers << false;
        m_grid->runCommand(AdBrowser::CmdDelete);
        QCOMPARE(m_io->questions.last(), QStringLiteral("Удалить выделенные записи (всего 3)? [default No]"));
        QCOMPARE(ids().size(), 5);
        // Already true here, although the answer was No and all five ads are still there.
        QVERIFY(Db().compactNeeded());
        m_io->answers << true;
        m_grid->runCommand(AdBrowser::CmdDelete);
        QCOMPARE(ids(), (QList<qint64>{2, 5}));

        grid->clearSelection();
        // With no rows marked, the command takes the current one and names it by ID. Row 0 is ad 2
        // by now, as ad 1 has gone.
        grid->setCurrentIndex(model()->index(0, 1));
        m_io->answers << true;
        m_grid->runCommand(AdBrowser::CmdDelete);
        QCOMPARE(m_io->questions.last(), QStringLiteral("Удалить текущую запись (ID=2)? [default No]"));
        QCOMPARE(ids(), (QList<qint64>{5}));
        QCOMPARE(grid->currentIndex().row(), 0);

        const int asked = static_cast<int>(m_io->questions.size());
        // The line below the last ad holds nothing to delete, so the command must end without even
        // asking.
        grid->setCurrentIndex(model()->index(model()->adCount(), 1)); // the empty new line
        m_grid->runCommand(AdBrowser::CmdDelete);
        QCOMPARE(m_io->questions.size(), asked);
    }

    void editsUnderAHeldLock()
    {
        if (onServer())
            QSKIP("a file's write lock; the server has none to hold");
        // Another program holds the write lock past the busy timeout (shortened here).
        QVERIFY(QSqlQuery(Db().connection()).exec(QStringLiteral("PRAGMA busy_timeout = 50")));
        QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        holder.setDatabaseName(m_path);
        QVERIFY(holder.open());
        // IMMEDIATE takes the write lock at once; a plain BEGIN would wait for its first write and
        // hold nothing yet. The program can still read meanwhile.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
        const int notes = column(QStringLiteral("UserNotes"));
        // The edit is refused, but the model keeps the typed text as unsaved and does not drop it.
        QVERIFY(!model()->setData(model()->index(0, notes), QStringLiteral("звонил")));
        // Waits with the event loop running, so the report may come after setData has returned.
        // The failed deletion below is checked at once.
        QTRY_COMPARE(m_io->errors.size(), 1);
        QVERIFY2(m_io->errors.at(0).contains(QStringLiteral("файл занят другой программой")),
                 qPrintable(m_io->errors.at(0)));
        m_grid->adGrid()->setCurrentIndex(model()->index(1, 1));
        m_io->answers << true;
        m_grid->runCommand(AdBrowser::CmdDelete);
        QCOMPARE(m_io->errors.size(), 2);
        QVERIFY(m_io->errors.at(1).startsWith(QStringLiteral("Объявления не удалены. ")));
        QVERIFY(m_io->errors.at(1).contains(QStringLiteral("файл занят другой программой")));
        QCOMPARE(ids().size(), 5);
        // Still refused at a refresh: the note stays in its cell.
        m_grid->runCommand(AdBrowser::CmdRefresh);
        QCOMPARE(model()->index(0, notes).data().toString(), QStringLiteral("звонил"));

        // Ends the transaction and with it the lock, so the next refresh can write the waiting
        // note.
        QVERIFY(QSqlQuery(holder).exec(QStringLiteral("COMMIT")));
        holder.close();
        // The handle has to let go of the connection first; otherwise removeDatabase warns that it
        // is still in use.
        holder = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        m_grid->runCommand(AdBrowser::CmdRefresh);
        QCOMPARE(model()->unsavedCount(), 0);
        // Read from the table, not from the model, which showed the note even while it was
        // unsaved.
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT UserNotes FROM tblAd WHERE ID = 1")),
                 QVariant(QStringLiteral("звонил")));
        // Still the two errors from before: neither refresh added one, not even the one that was
        // refused.
        QCOMPARE(m_io->errors.size(), 2);
    }

    void deleteAll()
    {
        // A filter row that is switched off: it hides no ads, and is there to show that deleting
        // everything empties the filter table too.
        QVERIFY(execElsewhere(
                    QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (0, 'Цена', '=', '1');"))
                    .isEmpty());
        m_io->answers << true;
        m_grid->runCommand(AdBrowser::CmdDeleteAll);
        QCOMPARE(m_io->questions.last(),
                 QStringLiteral("Удалить абсолютно все записи таблицы (всего 5)? [default No]"));
        QVERIFY(Db().isOpen());
        QCOMPARE(Db().countTotalAds(), 0);
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAdFilters")).toInt(), 0);
        QCOMPARE(model()->adCount(), 0);
        // The first opening was in init, so a second one shows that the grid was closed and opened
        // again around the deletion.
        QVERIFY(m_io->gridOpened >= 2);
    }

    void printMarkedRows()
    {
        commands()->headerClicked(column(QStringLiteral("Price")), false);
        QTableView* grid = m_grid->adGrid();
        // By price, rows 3 and 1 are ads 1 and 3. Only the marked rows go into the report, and the
        // heading gives their number.
        for (int r : {3, 1})
            grid->selectionModel()->select(model()->index(r, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
        m_grid->runCommand(AdBrowser::CmdPrint);
        PrintPreviewWindow* preview = commands()->preview();
        QVERIFY(preview);
        QCOMPARE(preview->report().heading(), QStringLiteral("Отмеченные объявления (всего 2)"));
        QCOMPARE(preview->report().rowCount(), 2);
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Показываем отчет...")));
        preview->close();
    }

    void bigReportAsksFirst()
    {
        // Adds 1000 ads to the five, in SQL that both engines accept. They come in past the
        // program's connection, hence the refresh below.
        QVERIFY(execElsewhere(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                             "WHERE i < 1000) INSERT INTO tblAd (Ad, Price) "
                                             "SELECT 'more ' || i, i FROM n"))
                    .isEmpty());
        m_grid->refresh();
        QCOMPARE(model()->adCount(), 1005);
        m_io->answers << false;
        m_grid->runCommand(AdBrowser::CmdPrint);
        QCOMPARE(m_io->questions.size(), 1);
        // The number of pages is matched as any number, since it depends on fonts and paper; the
        // 1005 ads must be exact. The default is Yes here, unlike the deletions.
        QVERIFY2(QRegularExpression(QStringLiteral("^Будет напечатано 1005 объявлений \\(около \\d+ страниц\\)\\. "
                                                   "Продолжить\\? \\[default Yes\\]$"))
                     .match(m_io->questions.first())
                     .hasMatch(),
                 qPrintable(m_io->questions.first()));
        // After No there must be no preview at all, not just a hidden one.
        QVERIFY(!commands()->preview());
        m_io->answers << true;
        m_grid->runCommand(AdBrowser::CmdPrint);
        QVERIFY(commands()->preview());
        QCOMPARE(commands()->preview()->report().rowCount(), 1005);
        commands()->preview()->close();
    }

    void exportShownList()
    {
        // Sorting by price (2, 3, 4, 1, 5) makes the file show whether the export follows the
        // list's order and not the IDs.
        commands()->headerClicked(column(QStringLiteral("Price")), false);
        for (int c = 0; c < model()->columnCount(); ++c)
            if (c != column(QStringLiteral("ID")) && c != column(QStringLiteral("Model")))
                m_grid->setAdColumnVisible(c, false);
        const QString out = m_dir.filePath(QStringLiteral("ads.csv"));
        QFile::remove(out);
        // One answer for each of the two commands: the first is a cancelled file dialog, the
        // second a name.
        m_io->fileNames << QString() << out;
        m_grid->runCommand(AdBrowser::CmdExport); // cancelled
        QVERIFY(!QFile::exists(out));
        m_grid->runCommand(AdBrowser::CmdExport);
        QVERIFY2(m_io->errors.isEmpty(), qPrintable(m_io->errors.join(QLatin1Char('\n'))));
        // The file starts with the UTF-8 byte order mark, has the captions as its first line and
        // ends lines with CR LF. Every value is quoted, numbers too, and hidden columns are left
        // out.
        QCOMPARE(fileBytes(out), QByteArray("\xEF\xBB\xBF\"ID\", \"Марка авто\"\r\n\"2\", \"Ока\"\r\n\"3\", \"ГАЗ\"\r\n"
                                            "\"4\", \"ЗИЛ\"\r\n\"1\", \"ВАЗ 2106\"\r\n\"5\", \"УАЗ\"\r\n"));
    }

    // A file that cannot be written is browsed whole: sorting, a filter,
    // find, print, export and the chart work, and the file stays as it was.
    void readOnlyFileIsBrowsed()
    {
        if (onServer())
            QSKIP("a read-only file");
        Db().closeConnection();
        // Must be written before the file is locked against writing. The filter is switched on and
        // drops ad 2, which costs 1000, so four ads are expected all through this test.
        QVERIFY(execElsewhere(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) "
                                             "VALUES (-1, 'Цена', '>=', '2000')"))
                    .isEmpty());
        // Taken after the filter row is in and with the database closed, so the comparison at the
        // end covers only what browsing does.
        const QByteArray before = fileBytes(m_path);
        {
            // Holds the file read-only for the length of this block. The database is closed before
            // the block ends, so the program never sees the file writable again.
            ReadOnlyFile readOnly(m_path);
            if (!readOnly.made())
                QSKIP("file permissions do not bind the superuser and chattr is not available");
            reopen();
            QVERIFY(Db().isReadOnly());
            QCOMPARE(ids(), (QList<qint64>{1, 3, 4, 5}));
            commands()->headerClicked(column(QStringLiteral("Price")), false);
            // The sort works on screen although it cannot be stored in this file: 2000, 2000,
            // 3000, 5000.
            QCOMPARE(ids(), (QList<qint64>{3, 4, 1, 5}));
            m_grid->adGrid()->setCurrentIndex(model()->index(0, column(QStringLiteral("Model"))));
            m_grid->runCommand(AdBrowser::CmdFind);
            FindDialog* find = commands()->findDialog();
            QVERIFY(find);
            find->findChild<QComboBox*>(QStringLiteral("cboFindWhat"))->setEditText(QStringLiteral("уаз"));
            find->findNext();
            // УАЗ is ad 5, which the price order puts last, in row 3.
            QCOMPARE(m_grid->adGrid()->currentIndex().row(), 3);
            find->close();
            m_grid->runCommand(AdBrowser::CmdPrint);
            QVERIFY(commands()->preview());
            QCOMPARE(commands()->preview()->report().rowCount(), 4);
            commands()->preview()->close();
            const QString out = m_dir.filePath(QStringLiteral("ro.csv"));
            m_io->fileNames << out;
            m_grid->runCommand(AdBrowser::CmdExport);
            QVERIFY(fileBytes(out).contains("УАЗ"));
            m_grid->runCommand(AdBrowser::CmdChart);
            QVERIFY(commands()->chartWindow());
            commands()->chartWindow()->close();
            // A write command reached by its key does nothing and says why.
            m_grid->runCommand(AdBrowser::CmdDelete);
            QCOMPARE(m_io->statusText(), AdDatabase::readOnlyReason());
            QVERIFY2(m_io->errors.isEmpty(), qPrintable(m_io->errors.join(QLatin1Char('\n'))));
            // No question or other call came up that the test had not prepared for, so the delete
            // command stopped before asking.
            QVERIFY(m_io->unexpected.isEmpty());
            Db().closeConnection();
        }
        // Byte for byte the same: the sort, the find and the closing left no trace in the file.
        QCOMPARE(fileBytes(m_path), before);
    }

    void findOpensOnCurrentColumn()
    {
        m_grid->adGrid()->setCurrentIndex(model()->index(0, column(QStringLiteral("Model"))));
        m_grid->runCommand(AdBrowser::CmdFind);
        FindDialog* find = commands()->findDialog();
        QVERIFY(find && find->isVisible());
        // The dialog opens on the column of the current cell and shows its caption, not the name
        // of the data field.
        QCOMPARE(find->findChild<QComboBox*>(QStringLiteral("cboField"))->currentText(), QStringLiteral("Марка авто"));
        find->findChild<QComboBox*>(QStringLiteral("cboFindWhat"))->setEditText(QStringLiteral("зил"));
        find->findNext();
        QCOMPARE(m_grid->adGrid()->currentIndex().row(), 3);
    }

    void userFieldOfEachType_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("operators");
        QTest::addColumn<int>("emptyEquals"); // ads a filter "= (empty)" on the new field keeps
        QTest::newRow("text") << "optTypeText" << int(ColumnKind::Text) << operatorsFor(ColumnKind::Text) << 5;
        QTest::newRow("number") << "optTypeNumber" << int(ColumnKind::Number) << operatorsFor(ColumnKind::Number) << 5;
        // The operators are written out here because a yes/no field offers just these two. No ad
        // passes the empty comparison, while a new field of the other types is empty in all five
        // ads.
        QTest::newRow("yes/no") << "optTypeBoolean" << int(ColumnKind::YesNo)
                                << QStringList{QStringLiteral("="), QStringLiteral("<>")} << 0;
        QTest::newRow("date") << "optTypeDate" << int(ColumnKind::Date) << operatorsFor(ColumnKind::Date) << 5;
    }
    void userFieldOfEachType()
    {
        QFETCH(QString, option);
        QFETCH(int, kind);
        QFETCH(QStringList, operators);
        QFETCH(int, emptyEquals);
        // With UDF4 already there, the new field has to become UDF5, which the checks below look
        // for.
        QVERIFY(execElsewhere(QStringLiteral("ALTER TABLE tblAd ADD COLUMN UDF4 REAL")).isEmpty());
        m_grid->refresh();
        // Set up before addUserField, which stays in the modal dialog until it closes; the timer
        // then fires inside the dialog's own event loop and fills it in.
        QTimer::singleShot(0, this, [option] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Добавление поля пользователя"));
            auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("cmdOK"));
            // OK stays disabled until the field has a caption.
            QVERIFY(!ok->isEnabled());
            dialog->findChild<QLineEdit*>(QStringLiteral("txtUdfCaption"))->setText(QStringLiteral("Моё поле"));
            dialog->findChild<QRadioButton*>(option)->setChecked(true);
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        commands()->addUserField();
        QVERIFY2(m_io->errors.isEmpty(), qPrintable(m_io->errors.join(QLatin1Char('\n'))));
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Поле 'Моё поле' создано.")));
        // Run once on the live browser and once after reopening, which shows that the caption and
        // type are stored with the database. It covers the grid's catalogue, the heading and the
        // filter list's own catalogue.
        const auto check = [&] {
            const int c = column(QStringLiteral("UDF5"));
            QVERIFY(c > column(QStringLiteral("Favorites")));
            const AdColumn& col = m_grid->catalogue().at(c);
            QCOMPARE(col.Caption, QStringLiteral("Моё поле"));
            QCOMPARE(int(col.Kind), kind);
            QCOMPARE(operatorsFor(col.Kind), operators);
            QCOMPARE(model()->headerData(c, Qt::Horizontal).toString(), QStringLiteral("Моё поле"));
            QVERIFY(!m_grid->adGrid()->isColumnHidden(c));
            QCOMPARE(m_grid->filterModel()->catalogue().byCaption(QStringLiteral("Моё поле"))->DataField,
                     QStringLiteral("UDF5"));
        };
        check();
        reopen();
        check();
        // A filter row on the new field works like any other.
        QVERIFY(execElsewhere(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                                             "(-1, 'Моё поле', '=', '');"))
                    .isEmpty());
        // The filter row was written past the program, so it takes effect only when the list is
        // read again.
        m_grid->refresh();
        QCOMPARE(model()->adCount(), emptyEquals);
    }
};

QTEST_MAIN(TestGridCommands)
#include "tst_gridcommands.moc"
