// The ad browser control offscreen: refresh and the count, the filter list's
// cursor rules and commands, the favourites colouring and the columns.
#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterItemDelegate.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/AdItemDelegate.h"
#include "browser/widgets/GridCommands.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"
#include "db/ServerSchema.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QTimer>
#include <QToolTip>
#include <QLabel>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

// Drives a real, shown AdBrowser against a real database and checks what the user would see: rows,
// count label, filter list, editors, menus and messages. Qt Test calls init() before and cleanup()
// after each test, so a test starts with a new grid bound to nothing; it then binds one itself,
// mostly through open(), which fills an SQLite file with 120 ads. SQL that stands for another
// program goes to the file by its path, while SQL on m_db counts as this window's own. Errors and
// status texts are read back from m_io.
class TestAdBrowser : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void countLabelWithAndWithoutFilter();
    void adsAddedElsewhereAreTold();
    void adsAddedOnTheServerAreTold();
    void unbalancedBracketsShowNoRows();
    void failingQueryIsQuiet();
    void missingColumnsAreLeftOut();
    void favouritesFollowTheColumn();
    void filterCursorRules();
    void valueChoices();
    void filterCommands();
    void deleteKeyNeedsTwoLines();
    void deleteAllEndsOnReadOnlyFile();
    void columnMenus();
    void opensOnTheProgramsDatabase();
    void adGridKeysAndEdits();
    void cellTipsOnlyWhenCut();
    void likeOperatorOpensTheTip();
    void demoFiltersShowTheirAds();
    void dropDownLeftKeepsTheStoredValue_data();
    void dropDownLeftKeepsTheStoredValue();
    void timeChoiceFindsItsAd();
    void editLeftAsItWasKeepsTheValue_data();
    void editLeftAsItWasKeepsTheValue();
    void rowHeightIsDraggedAndKept();
    void newLineKeepsARefusedAd();
    void toolbarButtonsHaveNames();

private:
    // Builds the file, opens it and binds the grid. extraSql runs after the 120 ads are stored, so
    // it can change them by ID or add filter rows before the grid first reads anything.
    void open(const QString& extraSql = QString());
    QTemporaryDir* m_dir = nullptr;
    // Lies inside m_dir and so goes with it. The file does not exist until a test makes it.
    QString m_path;
    // A handle to the connection named "grid". Qt expects no handle in use when a connection is
    // removed, so this one is reset before the connection is closed.
    QSqlDatabase m_db;
    ScriptedUserIo* m_io = nullptr;
    AdBrowser* m_grid = nullptr;
};

namespace {
// 120 ads; 15 of them priced under 16000. Every fourth is a favourite.
const char* kAds = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 120) "
                   "INSERT INTO tblAd (Ad, Model, Price, Favorites) "
                   "SELECT 'ad ' || i, CASE WHEN i % 2 THEN 'ВАЗ 2107' ELSE 'Opel' END, i * 1000, "
                   "CASE WHEN i % 4 = 0 THEN -1 ELSE 0 END FROM n;";
// An open cell editor lives on the view's viewport.
bool hasEditor(const QTableView* view)
{
    // Only direct children count, because an editor such as a combo box has widgets of its own
    // inside. A closed editor is hidden at once but deleted later, so being visible is what tells
    // an open one.
    const auto children = view->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    return std::any_of(children.begin(), children.end(), [](QWidget* w) { return w->isVisible(); });
}
} // namespace

// Binds no database, which failingQueryIsQuiet() relies on for its first refresh. The grid has to
// be shown, since hasEditor() and the searches for an editor ask isVisible(), and that is false
// for children of a hidden window.
void TestAdBrowser::init()
{
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath(QStringLiteral("g.sqlite"));
    m_io = new ScriptedUserIo;
    m_grid = new AdBrowser;
    new GridCommands(m_grid, Db());
    m_grid->resize(900, 600);
    m_grid->show();
}

// The order matters: the grid lets go of the database, then is deleted, then the last handle is
// dropped, and only then is the connection closed. The directory goes last, because some systems
// refuse to delete a file that is still open. m_io outlives the grid, which may still report while
// closing.
void TestAdBrowser::cleanup()
{
    m_grid->closeDatabase();
    delete m_grid;
    m_grid = nullptr;
    m_db = QSqlDatabase();
    closeDbConnection(QStringLiteral("grid"));
    delete m_io;
    delete m_dir;
}

void TestAdBrowser::open(const QString& extraSql)
{
    QVERIFY(makeDb(m_path, QString::fromUtf8(kAds) + extraSql));
    QString error;
    // The name has to be the one cleanup() closes; a test that opens its own connection uses
    // "grid" too.
    m_db = openDbConnection(QStringLiteral("grid"), m_path, &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_grid->openDatabase(m_db);
}

// Ad i costs i * 1000, so "under 16000" leaves ads 1 to 15. The filter is written past the grid,
// which therefore learns of it only through the refresh button.
void TestAdBrowser::countLabelWithAndWithoutFilter()
{
    open();
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 120"));
    QVERIFY(m_grid->controlsEnabled());
    QVERIFY(m_grid->hasRows());
    QCOMPARE(m_io->statusHistory.last(), QStringLiteral("Готово"));

    QVERIFY(execOnFile(m_path, QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) "
                                              "VALUES (-1, '', 'Цена', '<', '16000')"))
                .isEmpty());
    QTest::mouseClick(m_grid->findChild<QToolButton*>(QStringLiteral("cmdRefresh")), Qt::LeftButton);
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 15 (отфильтровано)"));
    QCOMPARE(m_grid->adModel()->adCount(), 15);
    // The filter row names the column by its caption, "Цена"; the condition must carry the data
    // field instead, and the number without quotes.
    QCOMPARE(m_grid->adModel()->where(), QStringLiteral("Price < 16000"));
    QCOMPARE(m_grid->adModel()->orderBy(), QStringLiteral("ID"));
    // Counts stored filters only; the empty line at the bottom of the list is not one of them.
    QCOMPARE(m_grid->filterModel()->filterCount(), 1);

    // Deleting through the grid recounts.
    QVERIFY(m_grid->adModel()->removeRows(0, 2));
    // 15 less the 2 removed, and the label follows without a call to refresh().
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 13 (отфильтровано)"));
    QVERIFY(m_io->errors.isEmpty());
}

void TestAdBrowser::adsAddedElsewhereAreTold()
{
    open();
    QSignalSpy added(m_grid, &AdBrowser::othersAddedAds);
    // The signal only tells; listing the new ads is left to whoever listens. The spy and this
    // refresh run in the same emission, so once the spy counts 1 the label is up to date as well.
    connect(m_grid, &AdBrowser::othersAddedAds, m_grid, [this] { m_grid->refresh(); });
    // Edits elsewhere and ads this connection stores itself are no news.
    QVERIFY(execOnFile(m_path, QStringLiteral("UPDATE tblAd SET Price = 1 WHERE ID = 1")).isEmpty());
    // That nothing is told can only be shown by waiting. 2.5 seconds give a wrong signal time to
    // arrive before the count is checked.
    QTest::qWait(2500);
    QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('своё')")));
    QTest::qWait(2500);
    QCOMPARE(added.count(), 0);
    // Ads another program stores show in the count within seconds.
    QVERIFY(execOnFile(m_path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('чужое 1'), ('чужое 2')")).isEmpty());
    // Two ads stored by one statement make one signal, not two.
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
    // The 120 ads, the one stored through m_db and the 2 from elsewhere. The own ad was never
    // announced, but the refresh reads it along with the others.
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 123"));
}

// The server tells of ads another desk stores at once; this window's own are no news.
void TestAdBrowser::adsAddedOnTheServerAreTold()
{
    // A local object, so this database is gone before cleanup() runs. open() is no use here, as it
    // makes an SQLite file; the tables come from createServerCollection() and start without the
    // 120 ads.
    PgTestDatabase server;
    QVERIFY2(server.made(), qPrintable(server.error()));
    QString error;
    m_db = openDbConnection(QStringLiteral("grid"), server.address(), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QVERIFY2(createServerCollection(m_db, &error), qPrintable(error));
    m_grid->openDatabase(m_db);
    QSignalSpy added(m_grid, &AdBrowser::othersAddedAds);
    // The own ad is stored first. Had it been told too, the count would pass 1 when the other
    // desk's ad is announced.
    QVERIFY(QSqlQuery(m_db).exec(QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('своё')")));
    QVERIFY(server.exec("INSERT INTO tblAd (Ad) VALUES ('чужое')").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(added.count(), 1, 5000);
    // QTRY_COMPARE stops at the first match, so a second signal arriving late would go unseen
    // without this extra wait.
    QTest::qWait(200);
    QCOMPARE(added.count(), 1);
    // Done here rather than left to cleanup(), because the connection must be closed while the
    // server object still exists.
    m_grid->closeDatabase();
    m_db = QSqlDatabase();
    closeDbConnection(QStringLiteral("grid"));
}

// A "(" without its ")" makes no usable condition. The grid then lists nothing instead of all 120
// ads, says so exactly once, and the label still marks the empty list as filtered.
void TestAdBrowser::unbalancedBracketsShowNoRows()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, LeftBracket, Field, Op, Value) "
                        "VALUES (-1, '(', 'Цена', '<', '16000');"));
    QCOMPARE(m_io->errors,
             QStringList{"Количество открывающих и закрывающих скобок должно быть одинаково! Проверьте фильтры."});
    QCOMPARE(m_grid->adModel()->adCount(), 0);
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 0 (отфильтровано)"));
}

void TestAdBrowser::failingQueryIsQuiet()
{
    // Before any database is open a refresh lists nothing.
    m_grid->refresh();
    // Zero means that even the empty line for a new ad is missing while no database is bound.
    QCOMPARE(m_grid->adGrid()->model()->rowCount(), 0);
    QCOMPARE(m_grid->filterList()->model()->rowCount(), 0);
    QCOMPARE(m_io->statusHistory.last(), QStringLiteral("Готово"));

    open();
    // The order is asked for at each refresh, so the broken one takes effect on the next line. The
    // unknown column makes the listing query fail: the model ends up closed and the view empty,
    // but no message is shown and the status still reaches "Готово".
    m_grid->setOrderByProvider([] { return QStringLiteral("NoSuchColumn, ID"); });
    m_grid->refresh();
    QVERIFY(!m_grid->adModel()->isOpen());
    QCOMPARE(m_grid->adGrid()->model()->rowCount(), 0);
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 120")); // kept
    QVERIFY(m_io->errors.isEmpty());
    QCOMPARE(m_io->statusHistory.last(), QStringLiteral("Готово"));
}

// The catalogue follows the columns the table really has. One known column is dropped and a user's
// own column is added, with its caption taken from tblSettings.
void TestAdBrowser::missingColumnsAreLeftOut()
{
    open(QStringLiteral("ALTER TABLE tblAd DROP COLUMN Phone2District;"
                        "ALTER TABLE tblAd ADD COLUMN UDF1 REAL;"
                        "INSERT INTO tblSettings VALUES ('UDF1', 'Моя цена');"));
    const QStringList captions = m_grid->catalogue().captions();
    QVERIFY(!captions.contains(QStringLiteral("Район телефона 2")));
    QCOMPARE(captions.last(), QStringLiteral("Моя цена"));
    // The view's sections follow the order of the catalogue, so the last caption is the last
    // section. Other tests rely on this when they use indexOfDataField() as a column number.
    QCOMPARE(m_grid->adGrid()->model()->headerData(captions.size() - 1, Qt::Horizontal).toString(),
             QStringLiteral("Моя цена"));
    QCOMPARE(m_grid->filterDelegate()->fieldList(), captions);
    QVERIFY(m_io->errors.isEmpty());

    // A field added while open appears on the next refresh.
    QSignalSpy columns(m_grid, &AdBrowser::columnsChanged);
    QVERIFY(
        execOnFile(m_path, QStringLiteral("ALTER TABLE tblAd ADD COLUMN UDF2 INTEGER NOT NULL DEFAULT 0")).isEmpty());
    m_grid->refresh();
    // The spy was set up after open(), so it counts only the column added since, not the first
    // load.
    QCOMPARE(columns.count(), 1);
    // UDF2 has no caption in tblSettings. Its declaration, INTEGER NOT NULL DEFAULT 0, is what
    // makes it a yes/no column.
    QCOMPARE(m_grid->catalogue().columns().last().Kind, ColumnKind::YesNo);
}

// Favourites are drawn in blue only while their column is shown. Row 3 is ad 4, the first one with
// i % 4 = 0.
void TestAdBrowser::favouritesFollowTheColumn()
{
    open();
    AdTableModel* model = m_grid->adModel();
    const int fav = model->catalogue().indexOfDataField(QStringLiteral("Favorites"));
    QVERIFY(model->favoritesHighlight());
    QCOMPARE(model->index(3, 1).data(Qt::ForegroundRole).value<QBrush>().color(), QColor(0, 0, 255));
    m_grid->setAdColumnVisible(fav, false);
    QVERIFY(!model->index(3, 1).data(Qt::ForegroundRole).isValid());
    m_grid->setAdColumnVisible(fav, true);
    QVERIFY(model->index(3, 1).data(Qt::ForegroundRole).isValid());
    // A refresh keeps what the user hid and how wide he made the columns.
    m_grid->setAdColumnVisible(fav, false);
    // An unlikely width, so that finding it again after the refresh cannot be a default.
    m_grid->adGrid()->setColumnWidth(1, 333);
    m_grid->refresh();
    QVERIFY(m_grid->adGrid()->isColumnHidden(fav));
    QCOMPARE(m_grid->adGrid()->columnWidth(1), 333);
    QVERIFY(!model->favoritesHighlight());
    // ID stays shown.
    m_grid->setAdColumnVisible(0, false);
    QVERIFY(!m_grid->adGrid()->isColumnHidden(0));
}

// Rows 0 and 1 are the stored filters; row 2 is the empty line on which a new one is begun.
void TestAdBrowser::filterCursorRules()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) VALUES "
                        "(-1, 'AND', 'Цена', '<', '5000'), (-1, 'OR', 'Цена', '>', '100000');"));
    QTableView* list = m_grid->filterList();
    FilterListModel* model = m_grid->filterModel();
    QCOMPARE(list->currentIndex(), model->index(0, FilterListModel::ColField)); // bound: on Field
    QVERIFY(list->isColumnHidden(FilterListModel::ColID));

    // The check box never keeps the cursor: back to Conj where allowed, else Field.
    list->setCurrentIndex(model->index(1, FilterListModel::ColConj));
    list->setCurrentIndex(model->index(1, FilterListModel::ColTurnOn));
    QCOMPARE(list->currentIndex(), model->index(1, FilterListModel::ColConj));
    // Where the cursor came from decides: from Conj it went back to Conj, while from Op in the
    // same row it has to land on Field.
    list->setCurrentIndex(model->index(1, FilterListModel::ColOp));
    list->setCurrentIndex(model->index(1, FilterListModel::ColTurnOn));
    QCOMPARE(list->currentIndex(), model->index(1, FilterListModel::ColField));
    list->setCurrentIndex(model->index(0, FilterListModel::ColTurnOn));
    QCOMPARE(list->currentIndex(), model->index(0, FilterListModel::ColField));
    // The first filter has nothing before it to be joined to, so its conjunction is disabled
    // although 'AND' is stored there.
    QVERIFY(!(model->flags(model->index(0, FilterListModel::ColConj)) & Qt::ItemIsEnabled));

    // Entering Value opens its editor.
    list->setCurrentIndex(model->index(1, FilterListModel::ColValue));
    QVERIFY(hasEditor(list));
    // Esc on the empty line goes back to the last row, from the list or from an editor.
    list->setCurrentIndex(model->index(2, FilterListModel::ColField));
    // With two filters stored, row 2 is the empty line, and Esc leaves it for row 1.
    QTest::keyClick(list, Qt::Key_Escape);
    QCOMPARE(list->currentIndex().row(), 1);
    list->setCurrentIndex(model->index(2, FilterListModel::ColValue));
    QVERIFY(hasEditor(list));
    QWidget* editor = nullptr;
    for (QWidget* w : list->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            editor = w;
    QVERIFY(editor);
    QTest::keyClick(editor, Qt::Key_Escape);
    // Esc goes to the editor here, not to the list, and the cursor may follow only once events
    // have been processed; hence the retrying compare.
    QTRY_COMPARE(list->currentIndex().row(), 1);
    // Visiting the empty line and even opening an editor there has stored no third filter.
    QCOMPARE(model->filterCount(), 2);
}

// Four filters, one for each kind of answer: a column offering its stored values, a yes/no column,
// the long ad text and the ID. The last two offer no list at all, which is not the same as an
// empty one.
void TestAdBrowser::valueChoices()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                        "(-1, 'Марка авто', '=', ''), (-1, 'Металлик', '=', ''), "
                        "(-1, 'Полный текст объявления', '=', ''), (-1, 'ID', '=', '');"));
    FilterItemDelegate* d = m_grid->filterDelegate();
    FilterListModel* model = m_grid->filterModel();
    auto at = [&](int row) { return model->index(row, FilterListModel::ColValue); };
    // The 120 ads have two distinct models, sorted with Latin letters before Cyrillic. The "none"
    // fallback turns a missing list into a readable mismatch.
    QCOMPARE(d->valueList(at(0)).value_or(QStringList{"none"}), (QStringList{"Opel", "ВАЗ 2107"}));
    QCOMPARE(d->valueList(at(1)).value_or(QStringList{"none"}), (QStringList{"Да", "Нет"}));
    QVERIFY(!d->valueList(at(2)));
    QVERIFY(!d->valueList(at(3)));
    // A yes/no value can only be equal or not equal, so no ordering or LIKE is offered.
    QCOMPARE(d->operatorList(model->index(1, FilterListModel::ColOp)), (QStringList{"=", "<>"}));

    // Typed and Enter: what was typed is stored, not a value it begins like;
    // a value is taken when picked from the offered list.
    QTableView* list = m_grid->filterList();
    m_grid->show();
    // The completer's popup needs a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_grid));
    // Types text into the Value cell of row 0 and returns what the model holds afterwards. With
    // pick set, the first offered value is taken with the Down key before Enter.
    auto type = [&](const QString& text, bool pick) {
        // Moving to row 1 first makes the next line a real change of cell. From the second call
        // on, the cursor already stands in row 0, and setting it there again would open no editor.
        list->setCurrentIndex(model->index(1, FilterListModel::ColValue));
        list->setCurrentIndex(at(0));
        QComboBox* box = nullptr;
        for (auto* w : list->viewport()->findChildren<QComboBox*>(QString(), Qt::FindDirectChildrenOnly))
            if (w->isVisible())
                box = w;
        if (!box)
            return QStringLiteral("no editor");
        // The value from the call before is still in the box; selected, it is replaced by the
        // first key.
        box->lineEdit()->selectAll();
        // Key by key, as typed (QTest's own clicks know no Cyrillic).
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
            QApplication::sendEvent(box->lineEdit(), &press);
        }
        // The values beginning so are offered; Enter takes the one picked, or closes the list.
        QWidget* popup = box->completer()->popup();
        // The popup may not come at all, for instance when nothing begins with the text, and that
        // is no failure. While it is open it receives the keys, so it needs an Enter of its own.
        if (QTest::qWaitFor([&] { return popup->isVisible(); }, 500)) {
            if (pick)
                QTest::keyClick(popup, Qt::Key_Down);
            QTest::keyClick(popup, Qt::Key_Return);
        }
        // The first Enter went to the popup; this one commits the editor.
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        QCoreApplication::processEvents(); // the commit is queued
        return model->rows().at(0).Value;
    };
    // "ВАЗ" must not grow into "ВАЗ 2107", and in the next line "opel" must not take the spelling
    // of the stored "Opel".
    QCOMPARE(type(QStringLiteral("ВАЗ"), false), QStringLiteral("ВАЗ"));
    QCOMPARE(type(QStringLiteral("opel"), false), QStringLiteral("opel"));
    QCOMPARE(type(QStringLiteral("ВАЗ"), true), QStringLiteral("ВАЗ 2107"));
    // A column of many distinct values offers only the first ones.
    QVERIFY(execOnFile(m_path, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                              "WHERE i < 1500) INSERT INTO tblAd (Ad, Model) "
                                              "SELECT 'more ' || i, printf('M%04d', i) FROM n"))
                .isEmpty());
    // The table now holds 1502 distinct models, more than are offered. The grid was not refreshed
    // in between, so the choices are read from the table when asked for.
    const QStringList many = d->valueList(at(0)).value_or(QStringList());
    QCOMPARE(many.size(), FilterItemDelegate::kMaxValueChoices);
    QCOMPARE(many.first(), QStringLiteral("M0001"));
}

// Follows four new filters through the three ways of deleting: selected lines, the current line,
// and all. The ids noted in between show that the right rows went, which the count alone would
// not.
void TestAdBrowser::filterCommands()
{
    open();
    FilterListModel* model = m_grid->filterModel();
    QTableView* list = m_grid->filterList();
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(m_grid->findChild<QToolButton*>(QStringLiteral("cmdAddFilter")), Qt::LeftButton);
    QCOMPARE(model->filterCount(), 4);
    // Each click adds a line below the others and leaves the cursor in its Field cell with the
    // editor open, ready to choose.
    QCOMPARE(list->currentIndex(), model->index(3, FilterListModel::ColField));
    QVERIFY(hasEditor(list));
    const qint64 kept1 = model->idAt(0), kept2 = model->idAt(3);

    // Two lines picked with the record selectors go at once.
    QHeaderView* selectors = list->verticalHeader();
    QTest::mouseClick(selectors->viewport(), Qt::LeftButton, {}, QPoint(5, selectors->sectionViewportPosition(1) + 3));
    QTest::mouseClick(selectors->viewport(), Qt::LeftButton, {}, QPoint(5, selectors->sectionViewportPosition(2) + 3));
    // The second click is a plain one without Ctrl, yet both lines are selected: the record
    // selectors add to the selection.
    QCOMPARE(list->selectionModel()->selectedRows().size(), 2);
    m_grid->runCommand(AdBrowser::CmdDeleteFilter);
    QCOMPARE(model->filterCount(), 2);
    // Rows 1 and 2 were deleted, so the old first and last rows are now rows 0 and 1.
    QCOMPARE(model->idAt(0), kept1);
    QCOMPARE(model->idAt(1), kept2);

    // Nothing selected, cursor in Value: the current row goes, not its value.
    list->setCurrentIndex(model->index(1, FilterListModel::ColValue));
    m_grid->runCommand(AdBrowser::CmdDeleteFilter);
    QCOMPARE(model->filterCount(), 1);
    QCOMPARE(model->idAt(0), kept1);

    m_grid->runCommand(AdBrowser::CmdAddFilter);
    m_grid->runCommand(AdBrowser::CmdDeleteAllFilters);
    QCOMPARE(model->filterCount(), 0);
    // Reads the table itself, so the rows are gone from the file and not just from the model.
    QVERIFY(readFilterRows(m_db).isEmpty());
}

// The Delete key acts only on two or more selected lines; with one selected it deletes nothing.
// The Select flag adds to the selection, so the second call makes it two lines.
void TestAdBrowser::deleteKeyNeedsTwoLines()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                        "(-1, 'Цена', '=', '1'), (-1, 'Цена', '=', '2');"));
    QTableView* list = m_grid->filterList();
    list->selectionModel()->select(m_grid->filterModel()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_grid->filterModel()->filterCount(), 2);
    list->selectionModel()->select(m_grid->filterModel()->index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(list, Qt::Key_Delete);
    QCOMPARE(m_grid->filterModel()->filterCount(), 0);
}

void TestAdBrowser::deleteAllEndsOnReadOnlyFile()
{
    // Made without open(), which would connect for writing. Connect options count only if they are
    // set before the connection is opened.
    QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                                          "(-1, 'Цена', '=', '1'), (-1, 'Цена', '=', '2');")));
    QSqlDatabase ro = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("grid"));
    ro.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    ro.setDatabaseName(m_path);
    QVERIFY(ro.open());
    m_db = ro;
    m_grid->openDatabase(m_db);
    QCOMPARE(m_grid->filterModel()->filterCount(), 2);
    m_grid->runCommand(AdBrowser::CmdDeleteAllFilters); // returns: no endless retry
    // Every delete is refused by the file, so both filters are still listed; the added one below
    // is refused likewise. Neither attempt shows an error.
    QCOMPARE(m_grid->filterModel()->filterCount(), 2);
    m_grid->runCommand(AdBrowser::CmdAddFilter);
    QCOMPARE(m_grid->filterModel()->filterCount(), 2);
    QVERIFY(m_io->errors.isEmpty());
}

namespace {
// Opens a header's context menu, hands its items to inspect (which may
// trigger one), then closes it.
void withMenu(QHeaderView* header, const std::function<void(QMenu*)>& inspect)
{
    bool seen = false;
    // The menu runs an event loop of its own while the emit below waits, so the inspection has to
    // be queued beforehand. The timer fires inside that loop, when the menu is the active popup.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        seen = true;
        inspect(menu);
        // Ends the menu's loop; without it the emit below would not return if inspect triggered
        // nothing.
        menu->close();
    });
    emit header->customContextMenuRequested(QPoint(5, 5));
    // Without this a menu that never opened would pass, as none of the checks in inspect would
    // have run.
    QVERIFY(seen);
}
} // namespace

void TestAdBrowser::columnMenus()
{
    open();
    QTableView* grid = m_grid->adGrid();
    const int fav = m_grid->catalogue().indexOfDataField(QStringLiteral("Favorites"));
    withMenu(m_grid->adHeader(), [&](QMenu* menu) {
        const QList<QAction*> items = menu->actions();
        // One item for each column, then a separator and the item that adds a field.
        QCOMPARE(items.size(), m_grid->catalogue().size() + 2);
        QCOMPARE(items.first()->text(), QStringLiteral("ID"));
        QVERIFY(items.first()->isChecked());
        // Ticked but disabled: the ID column cannot be hidden from here either.
        QVERIFY(!items.first()->isEnabled());
        QVERIFY(items.at(items.size() - 2)->isSeparator());
        QCOMPARE(items.last()->text(), QStringLiteral("Добавить новое поле"));
        QVERIFY(items.last()->isEnabled()); // opens the add-field dialog
        // Items stand in catalogue order, so the column number is also the item's number.
        // Triggering a ticked item hides its column.
        items.at(fav)->trigger();
    });
    QVERIFY(grid->isColumnHidden(fav));
    QVERIFY(!m_grid->adModel()->favoritesHighlight());

    int opened = 0;
    // Replaces the action behind the last menu item, so that triggering it counts instead of
    // opening a dialog that would hold up the test.
    m_grid->setAddFieldAction([&] { ++opened; });
    withMenu(m_grid->adHeader(), [&](QMenu* menu) {
        QVERIFY(!menu->actions().at(fav)->isChecked());
        QVERIFY(menu->actions().last()->isEnabled());
        menu->actions().last()->trigger();
    });
    QCOMPARE(opened, 1);

    // The filter list's menu has no ID item; a choice puts the cursor back on Field.
    QTableView* list = m_grid->filterList();
    withMenu(list->horizontalHeader(), [&](QMenu* menu) {
        QCOMPARE(menu->actions().size(), 7);
        QCOMPARE(menu->actions().first()->text(), QStringLiteral("Вкл."));
        // The menu leaves out ID, the first column, so each item's number is one less than its
        // column's.
        menu->actions().at(FilterListModel::ColRightBracket - 1)->trigger();
    });
    QVERIFY(list->isColumnHidden(FilterListModel::ColRightBracket));
    QCOMPARE(list->currentIndex().column(), int(FilterListModel::ColField));
}

// Binds the grid to the program's own connection from Db() instead of "grid", so m_db stays unused
// and the connection is closed here.
void TestAdBrowser::opensOnTheProgramsDatabase()
{
    QVERIFY(makeDb(m_path, QString::fromUtf8(kAds)));
    QString path = m_path;
    Db().connectToDb(path);
    QVERIFY(Db().isOpen());
    m_grid->openDatabase(Db().connection());
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 120"));
    QCOMPARE(m_grid->adModel()->index(0, 1).data().toString(), QStringLiteral("ad 1"));
    // A note still in its editor is saved by closing.
    QTableView* grid = m_grid->adGrid();
    const int notes = m_grid->catalogue().indexOfDataField(QStringLiteral("UserNotes"));
    grid->setCurrentIndex(m_grid->adModel()->index(0, notes));
    grid->edit(grid->currentIndex());
    QWidget* editor = nullptr;
    for (QWidget* w : grid->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            editor = w;
    auto* line = qobject_cast<QLineEdit*>(editor);
    QVERIFY(line);
    // The text is put into the editor with no Enter after it, so at this point neither the model
    // nor the table has it.
    line->setText(QStringLiteral("звонить вечером"));
    m_grid->closeDatabase();
    QVERIFY(!m_grid->adModel()->isOpen());
    // closeDatabase() ends only the grid's use of the database; the connection stays open and can
    // still be queried.
    QSqlQuery q(Db().connection());
    QVERIFY(q.exec(QStringLiteral("SELECT UserNotes FROM tblAd WHERE ID = 1")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("звонить вечером"));
    Db().closeConnection();
    QVERIFY(!Db().isOpen());
    QVERIFY(m_io->errors.isEmpty());
}

// The stored filter "under 5000" lists ads 1 to 4. Delete reaches the program's command only with
// at least two rows selected, while the toolbar button runs it directly.
void TestAdBrowser::adGridKeysAndEdits()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (-1, 'Цена', '<', '5000');"));
    int deletes = 0;
    m_grid->setCommand(AdBrowser::CmdDelete, [&] { ++deletes; });
    QTableView* grid = m_grid->adGrid();
    AdTableModel* model = m_grid->adModel();
    grid->setFocus();
    grid->selectionModel()->select(model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(deletes, 0); // one row: the grid's own handling
    grid->selectionModel()->select(model->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QTest::keyClick(grid, Qt::Key_Delete);
    QCOMPARE(deletes, 1);
    m_grid->toolButton(AdBrowser::CmdDelete)->click();
    QCOMPARE(deletes, 2);

    // A value typed in the filter list and not yet committed survives a refresh.
    QTableView* list = m_grid->filterList();
    list->setCurrentIndex(m_grid->filterModel()->index(0, FilterListModel::ColValue));
    QWidget* editor = nullptr;
    for (QWidget* w : list->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            editor = w;
    QVERIFY(editor);
    // End drops any selection, so the "0" is added to "5000" instead of replacing it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClicks(editor, QStringLiteral("0"));
    // No Enter was pressed: refresh() itself has to commit the open editor before it reads the
    // filters.
    m_grid->refresh();
    QCOMPARE(m_grid->filterModel()->rows().at(0).Value, QStringLiteral("50000"));
    // The value is now 50000, which ads 1 to 49 are under.
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 49 (отфильтровано)"));

    // Typing on the empty line at the bottom stores a new ad and counts it.
    const QModelIndex fresh = model->index(model->adCount(), 1);
    grid->setCurrentIndex(fresh);
    grid->edit(fresh);
    QLineEdit* line = nullptr;
    for (QWidget* w : grid->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            line = qobject_cast<QLineEdit*>(w);
    QVERIFY(line);
    QCOMPARE(line->maxLength(), 32767); // the whole text, not the 255 an older file declares
    line->setText(QStringLiteral("Новое объявление"));
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE(model->adCount(), 50);
    QCOMPARE(model->index(49, 1).data().toString(), QStringLiteral("Новое объявление"));
    // The stored ad raises the label from 49 to 50 without a refresh.
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего 50 (отфильтровано)"));
}

void TestAdBrowser::cellTipsOnlyWhenCut()
{
    const QString longText = QStringLiteral("Продаю ВАЗ 2107 1998 г.в., пробег 120 тыс. км, цвет синий, "
                                            "гаражное хранение, один хозяин, торг у машины");
    open(QStringLiteral("UPDATE tblAd SET Ad = '%1' WHERE ID = 1;"
                        "UPDATE tblAd SET Ad = '<h1>Продаю</h1> <b>ВАЗ</b> <table><tr><td>1</td></tr></table>"
                        " <img src=\"file:///tmp/x.png\"> недорого, торг, звоните' WHERE ID = 3;")
             .arg(longText));
    QTableView* grid = m_grid->adGrid();
    // Narrow enough to cut the long text while "ad 2" still fits.
    grid->setColumnWidth(1, 120);
    // Sends the tip event straight to the viewport, at the middle of the cell, instead of waiting
    // for the mouse to rest there.
    auto hover = [&](int row, int column) {
        const QRect cell = grid->visualRect(m_grid->adModel()->index(row, column));
        QHelpEvent e(QEvent::ToolTip, cell.center(), grid->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(grid->viewport(), &e);
    };
    hover(0, 1);
    QTRY_VERIFY(QToolTip::isVisible());
    // The tip is the ad's text turned into HTML by Qt, with special characters escaped. That is
    // why the markup in ad 3 shows as text instead of being laid out.
    QCOMPARE(QToolTip::text(), Qt::convertFromPlainText(longText, Qt::WhiteSpaceNormal));
    hover(1, 1); // "ad 2" fits
    QTRY_VERIFY(!QToolTip::isVisible());
    // Markup a page planted in an ad is shown as written.
    hover(2, 1);
    QTRY_VERIFY(QToolTip::isVisible());
    const QString tip = QToolTip::text();
    for (const char* tag : {"<b>", "<h1>", "<table>", "<img "})
        QVERIFY2(!tip.contains(QLatin1String(tag)), tag);
    QVERIFY(tip.contains(QStringLiteral("&lt;img src=")));

    // An ad of today's length is shown whole; one taller than the screen
    // (the longest text an ad may have) ends in "…".
    const QString card = longText.repeated(12);
    QVERIFY(card.size() > 1200);
    QCOMPARE(AdItemDelegate::tipText(card, grid), card);
    const QString huge = QStringLiteral("Продаю ВАЗ 2107, ").repeated(2000);
    const QString cut = AdItemDelegate::tipText(huge, grid);
    // huge has 17 * 2000 = 34000 characters, so the cut text has to be longer than the card that
    // fitted whole and shorter than 8500.
    QVERIFY(cut.size() > card.size() && cut.size() < huge.size() / 4);
    QVERIFY(cut.endsWith(QChar(0x2026)));
    // Without the closing "…" the rest must be the unchanged beginning of the ad.
    QVERIFY(huge.startsWith(cut.chopped(1)));
}

// The tip belongs to the operator cell, and only where the operator is LIKE or NOT LIKE. The
// handler records where each tip would open instead of showing it.
void TestAdBrowser::likeOperatorOpensTheTip()
{
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES "
                        "(-1, 'Марка авто', 'LIKE', 'ВАЗ*'), (-1, 'Марка авто', '=', 'ВАЗ');"));
    QList<QPoint> tips;
    m_grid->setLikeTipHandler([&](const QPoint& p) { tips << p; });
    QTableView* list = m_grid->filterList();
    auto hover = [&](int row, int column) {
        const QRect cell = list->visualRect(m_grid->filterModel()->index(row, column));
        QHelpEvent e(QEvent::ToolTip, cell.center(), list->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(list->viewport(), &e);
    };
    hover(0, FilterListModel::ColOp);
    QCOMPARE(tips.size(), 1);
    hover(1, FilterListModel::ColOp);
    hover(0, FilterListModel::ColValue);
    QCOMPARE(tips.size(), 1);
    hover(1, FilterListModel::ColOp);
    // Further down the list, further down the screen.
    QVERIFY(m_grid->filterModel()->setData(m_grid->filterModel()->index(1, FilterListModel::ColOp),
                                           QStringLiteral("NOT LIKE")));
    hover(1, FilterListModel::ColOp);
    // One more than before the operator was changed, so the hover over "=" just before the change
    // added nothing.
    QCOMPARE(tips.size(), 2);
    // Same column, so the same x; the row below gives the greater y.
    QCOMPARE(tips.at(0).x(), tips.at(1).x());
    QVERIFY(tips.at(1).y() > tips.at(0).y());
}

void TestAdBrowser::demoFiltersShowTheirAds()
{
    // KARVISTA_BIN_DIR has to be a string literal from the build, since it is joined to the file
    // name at compile time.
    const QString shipped = QStringLiteral(KARVISTA_BIN_DIR "/DemoDatabase.sqlite");
    QVERIFY(QFile::copy(shipped, m_path));
    // QFile::copy takes the permissions along, so a copy of a read-only file would be read-only
    // too, and the filter could not be ticked.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QString error;
    m_db = openDbConnection(QStringLiteral("grid"), m_path, &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    m_grid->openDatabase(m_db);
    FilterListModel* filters = m_grid->filterModel();
    QVERIFY(filters->filterCount() >= 2);
    // Every stored operator is spelt as the drop-down offers it.
    for (const FilterRow& r : filters->rows()) {
        // A filter stores the caption of its column; one the catalogue does not know gives null
        // here, and the check names it.
        const AdColumn* column = m_grid->catalogue().byCaption(r.Field);
        QVERIFY2(column, qPrintable(r.Field));
        QVERIFY2(operatorsFor(column->Kind).contains(r.Op), qPrintable(r.Op));
    }
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model LIKE 'ВАЗ%'")) && q.next());
    // The expected number is counted from the file, so the test holds when the shipped ads change.
    // SQL writes the wildcard as "%", the filter as "*".
    const int vaz = q.value(0).toInt();
    QVERIFY(vaz > 0);
    // Ticking the shipped "Марка авто LIKE ВАЗ*" lists those ads.
    int like = -1;
    for (int row = 0; row < filters->filterCount(); ++row)
        if (filters->rows().at(row).Field == QStringLiteral("Марка авто"))
            like = row;
    QVERIFY(like >= 0);
    // Ticked through the check state, as the check box does it. The comparison below also needs
    // the other shipped filters not to narrow the list.
    QVERIFY(filters->setData(filters->index(like, FilterListModel::ColTurnOn), Qt::Checked, Qt::CheckStateRole));
    m_grid->refresh();
    QCOMPARE(m_grid->adModel()->adCount(), vaz);
    QCOMPARE(m_grid->countLabel()->text(), QStringLiteral("всего %1 (отфильтровано)").arg(vaz));
}

void TestAdBrowser::dropDownLeftKeepsTheStoredValue_data()
{
    QTest::addColumn<int>("column");
    QTest::newRow("Связь ИЛИ") << int(FilterListModel::ColConj);
    QTest::newRow("Поле") << int(FilterListModel::ColField);
    QTest::newRow("Операция Like") << int(FilterListModel::ColOp);
    QTest::newRow("Значение") << int(FilterListModel::ColValue);
    QTest::newRow("Скобка") << int(FilterListModel::ColLeftBracket);
}

// Opens a drop-down in the second filter and leaves it without choosing; the stored rows must come
// out unchanged. 'ИЛИ' and 'Like' are stored here where other tests have 'OR' and 'LIKE', so an
// editor that put its own spelling or its first item back would be noticed.
void TestAdBrowser::dropDownLeftKeepsTheStoredValue()
{
    QFETCH(int, column);
    open(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, LeftBracket, Field, Op, Value, RightBracket) VALUES "
                        "(-1, '', '(', 'Цена', '<', '5000', ''), (-1, 'ИЛИ', '', 'Марка авто', 'Like', 'ВАЗ*', ')');"));
    const QList<FilterRow> before = readFilterRows(m_db);
    QCOMPARE(m_grid->adModel()->adCount(), 62); // 4 cheap ones (2 of them ВАЗ) or 60 ВАЗ
    QTableView* list = m_grid->filterList();
    const QModelIndex cell = m_grid->filterModel()->index(1, column);
    list->setCurrentIndex(cell);
    list->edit(cell);
    QVERIFY(hasEditor(list));
    m_grid->commitPendingEdits(); // opened and left without a choice
    m_grid->refresh();
    const QList<FilterRow> after = readFilterRows(m_db);
    QCOMPARE(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        QCOMPARE(after.at(i).Conj, before.at(i).Conj);
        QCOMPARE(after.at(i).LeftBracket, before.at(i).LeftBracket);
        QCOMPARE(after.at(i).Field, before.at(i).Field);
        QCOMPARE(after.at(i).Op, before.at(i).Op);
        QCOMPARE(after.at(i).Value, before.at(i).Value);
    }
    QCOMPARE(m_grid->adModel()->adCount(), 62); // 4 cheap ones (2 of them ВАЗ) or 60 ВАЗ
}

// Ads 7 and 8 share the minute and differ only in seconds, so a choice that lost its seconds could
// not find ad 7 alone. The filter starts switched off, gets its value and is then ticked.
void TestAdBrowser::timeChoiceFindsItsAd()
{
    open(
        QStringLiteral("UPDATE tblAd SET AddTime = '2004-03-13 21:05:33' WHERE ID = 7;"
                       "UPDATE tblAd SET AddTime = '2004-03-13 21:05:00' WHERE ID = 8;"
                       "INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (0, 'Время извлечения', '=', '');"));
    FilterListModel* filters = m_grid->filterModel();
    const QModelIndex value = filters->index(0, FilterListModel::ColValue);
    const QStringList choices = m_grid->filterDelegate()->valueList(value).value_or(QStringList());
    // Offered as day, month, year with the seconds, while the table stores year first; the filter
    // has to turn the choice back to match.
    QVERIFY(choices.contains(QStringLiteral("13.03.2004 21:05:33")));
    QVERIFY(filters->setData(value, QStringLiteral("13.03.2004 21:05:33")));
    QVERIFY(filters->setData(filters->index(0, FilterListModel::ColTurnOn), Qt::Checked, Qt::CheckStateRole));
    m_grid->refresh();
    QCOMPARE(m_grid->adModel()->adCount(), 1);
    QCOMPARE(m_grid->adModel()->idAt(0), 7);
}

// "stored" is put into the UPDATE as it stands, as an SQL expression. The time therefore brings
// its own quotes, and 0.1 + 0.2 is worked out by SQLite, giving 0.30000000000000004 rather than
// 0.3.
void TestAdBrowser::editLeftAsItWasKeepsTheValue_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("stored");
    QTest::newRow("seconds of a time") << "AddTime"
                                       << "'2004-03-13 21:05:33'";
    QTest::newRow("all digits of a price") << "Price"
                                           << "1234567.8912345678";
    QTest::newRow("a sum of tenths") << "Price"
                                     << "0.1 + 0.2";
    QTest::newRow("a large whole number") << "Price"
                                          << "123456789012345678";
}

void TestAdBrowser::editLeftAsItWasKeepsTheValue()
{
    QFETCH(QString, field);
    QFETCH(QString, stored);
    open(QStringLiteral("UPDATE tblAd SET %1 = %2 WHERE ID = 1;").arg(field, stored));
    // Reads the value from the table, not the text in the cell, so digits or seconds lost on the
    // way through the editor show up.
    auto read = [&] {
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("SELECT %1 FROM tblAd WHERE ID = 1").arg(field));
        q.next();
        return q.value(0);
    };
    const QVariant before = read();
    QTableView* grid = m_grid->adGrid();
    const QModelIndex cell = m_grid->adModel()->index(0, m_grid->catalogue().indexOfDataField(field));
    grid->setFocus();
    grid->setCurrentIndex(cell);
    grid->edit(cell);
    QLineEdit* line = nullptr;
    for (QWidget* w : grid->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            line = qobject_cast<QLineEdit*>(w);
    QVERIFY(line);
    // Enter with nothing typed: the editor closes as after a change, but the value must not be
    // written back in its shorter, displayed form.
    QTest::keyClick(line, Qt::Key_Return);
    // The table is compared only after the editor has gone, when any write it caused has been
    // made.
    QTRY_VERIFY(!hasEditor(grid));
    QCOMPARE(read(), before);
}

void TestAdBrowser::rowHeightIsDraggedAndKept()
{
    open();
    QTableView* grid = m_grid->adGrid();
    QHeaderView* rows = grid->verticalHeader();
    const int before = rows->defaultSectionSize();
    // One pixel above the start of row 1, where the header lets the mouse take hold of the border.
    const int border = rows->sectionViewportPosition(1) - 1; // below row 0
    QTest::mousePress(rows->viewport(), Qt::LeftButton, {}, QPoint(5, border));
    QTest::mouseMove(rows->viewport(), QPoint(5, border + 10));
    QTest::mouseMove(rows->viewport(), QPoint(5, border + 20));
    QTest::mouseRelease(rows->viewport(), Qt::LeftButton, {}, QPoint(5, border + 20));
    const int dragged = rows->defaultSectionSize();
    // The drag is 20 pixels; 15 are enough, as a few may be lost while it starts.
    QVERIFY2(dragged >= before + 15, qPrintable(QString::number(dragged)));
    // Dragging one border sets the height of all rows, so rows far out of view and the last ad are
    // checked as well.
    for (int row : {0, 1, 50, 119})
        QCOMPARE(grid->rowHeight(row), dragged);
    QVERIFY(!grid->selectionModel()->isRowSelected(0, {})); // a drag selects no line
    // Kept with the layout of the database.
    m_grid->closeDatabase();
    // Puts the old height back while the grid is closed, so that the dragged one can only return
    // from the stored layout.
    rows->setDefaultSectionSize(before);
    m_grid->openDatabase(m_db);
    QVERIFY(std::abs(rows->defaultSectionSize() - dragged) <= 1);
    QVERIFY(std::abs(grid->rowHeight(7) - dragged) <= 1);
}

void TestAdBrowser::newLineKeepsARefusedAd()
{
    open();
    QTableView* grid = m_grid->adGrid();
    AdTableModel* model = m_grid->adModel();
    // A check box of the empty line ticked alone stores nothing.
    const int metallic = m_grid->catalogue().indexOfDataField(QStringLiteral("Metallic"));
    const QModelIndex box = model->index(model->adCount(), metallic);
    // The empty line is far below the visible part, and a click needs a cell that is on the
    // screen.
    grid->scrollTo(box);
    const QRect r = grid->visualRect(box);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(model->adCount(), 120);
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd")) && q.next());
    // Asked of the table as well, because a row could have been stored without the model counting
    // it.
    QCOMPARE(q.value(0).toInt(), 120);

    // The text of a stored ad stays in the line, with the reason.
    const QModelIndex fresh = model->index(model->adCount(), 1);
    grid->setCurrentIndex(fresh);
    grid->edit(fresh);
    QLineEdit* line = nullptr;
    for (QWidget* w : grid->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            line = qobject_cast<QLineEdit*>(w);
    QVERIFY(line);
    // The same text as ad 5, so the store refuses it as a duplicate.
    line->setText(QStringLiteral("ad 5"));
    QTest::keyClick(line, Qt::Key_Return);
    QTRY_COMPARE(m_io->errors, QStringList{QStringLiteral("Такое объявление уже есть в базе")});
    QCOMPARE(model->adCount(), 120);
    // Row 120 is still the empty line at the bottom; it keeps the refused text, so the user can
    // correct it instead of typing it again.
    QCOMPARE(model->index(120, 1).data().toString(), QStringLiteral("ad 5"));
}

// Needs no database. Every command number below CommandCount must have a button, and screen
// readers get the same words as the tool tip.
void TestAdBrowser::toolbarButtonsHaveNames()
{
    for (int i = 0; i < AdBrowser::CommandCount; ++i) {
        QToolButton* b = m_grid->toolButton(i);
        QVERIFY(!b->toolTip().isEmpty());
        QCOMPARE(b->accessibleName(), b->toolTip());
    }
}

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestAdBrowser)
#include "tst_adbrowser.moc"
