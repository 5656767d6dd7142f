// The ad browser's two dividers: the filter list's size kept per user ("W",
// "H" in twips) across a close and an open, how far each divider may be
// dragged, and the panes following a release and a resize of the control.
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/GridCommands.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/UserSettings.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/ScriptedUserIo.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QScrollBar>
#include <QScreen>
#include <QtTest>

#include <cmath>

namespace {

int px(double twips)
{
    return static_cast<int>(std::lround(twips / 15.0)); // offscreen: 96 dpi
}

// Presses the left button on the divider, moves the pointer by delta and releases it.
void drag(QWidget* divider, QPoint delta)
{
    const QPoint local(1, 1);
    const QPoint global = divider->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &press);
    QMouseEvent move(QEvent::MouseMove, local + delta, global + delta, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(divider, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, local + delta, global + delta, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(divider, &release);
}

} // namespace

class TestDivider : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void listSizeRoundTrip_data();
    void listSizeRoundTrip();
    void dividerLimits_data();
    void dividerLimits();
    void panesFollowReleaseAndResize();

private:
    void openGrid();
    QTemporaryDir* m_dir = nullptr;
    QString m_path;
    QSqlDatabase m_db;
    ScriptedUserIo* m_io = nullptr;
    AdBrowser* m_grid = nullptr;
};

void TestDivider::init()
{
    m_dir = new QTemporaryDir;
    m_path = m_dir->filePath(QStringLiteral("d.sqlite"));
    UserSettings::instance().setFile(m_dir->filePath(QStringLiteral("user.ini")));
    m_io = new ScriptedUserIo;
    QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad, Price) VALUES ('ad', 1000);")));
    QString error;
    m_db = openDbConnection(QStringLiteral("div"), m_path, &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
}

void TestDivider::cleanup()
{
    if (m_grid)
        m_grid->closeDatabase();
    delete m_grid;
    m_grid = nullptr;
    m_db = QSqlDatabase();
    closeDbConnection(QStringLiteral("div"));
    delete m_io;
    UserSettings::instance().setFile(QString());
    delete m_dir;
}

void TestDivider::openGrid()
{
    delete m_grid;
    m_grid = new AdBrowser;
    new GridCommands(m_grid, Db());
    m_grid->show();
    m_grid->openDatabase(m_db);
}

void TestDivider::listSizeRoundTrip_data()
{
    QTest::addColumn<QString>("storedW");
    QTest::addColumn<QString>("storedH");
    QTest::addColumn<QSize>("expected"); // twips; -1: the list's columns (width), the heading and four rows (height)

    QTest::newRow("nothing stored") << QString() << QString() << QSize(-1, -1);
    QTest::newRow("stored") << QStringLiteral("4500") << QStringLiteral("1800") << QSize(4500, 1800);
    QTest::newRow("decimal comma") << QStringLiteral("3000,4") << QStringLiteral("2400.6") << QSize(3000, 2400);
    QTest::newRow("unreadable or not positive") << QStringLiteral("wide") << QStringLiteral("-300") << QSize(-1, -1);
}

void TestDivider::listSizeRoundTrip()
{
    QFETCH(QString, storedW);
    QFETCH(QString, storedH);
    QFETCH(QSize, expected);
    if (!storedW.isEmpty())
        UserSettings::instance().set(UserSettings::Key::FilterWidth, storedW);
    if (!storedH.isEmpty())
        UserSettings::instance().set(UserSettings::Key::FilterHeight, storedH);

    openGrid();
    QTableView* list = m_grid->filterList();
    if (expected.height() < 0) {
        // A first start: every column of the list in view.
        int columns = list->verticalHeader()->width() + 2 * list->frameWidth();
        for (int c = 0; c < list->model()->columnCount(); ++c)
            if (!list->isColumnHidden(c))
                columns += list->columnWidth(c);
        columns = std::min(columns, list->screen()->availableGeometry().width() * 2 / 3);
        QVERIFY2(list->width() >= columns, qPrintable(QStringLiteral("%1 < %2").arg(list->width()).arg(columns)));
        QVERIFY(list->width() > px(7080)); // wider than the design's 472 px that hid three columns
        // Four rows show beside the heading and under a horizontal scroll bar.
        const int fourRows = list->horizontalHeader()->height() + 4 * list->verticalHeader()->defaultSectionSize() +
                             list->horizontalScrollBar()->sizeHint().height();
        QVERIFY2(list->height() >= fourRows, qPrintable(QString::number(list->height())));
        QVERIFY(list->height() >= px(970));
    } else {
        QCOMPARE(list->size(), QSize(px(expected.width()), px(expected.height())));
    }
    QCOMPARE(m_grid->verticalDivider()->x(), list->x() + list->width());
    QCOMPARE(m_grid->horizontalDivider()->y(), list->y() + list->height());

    // Dragged to a new size, saved on close and back on the next open.
    drag(m_grid->verticalDivider(), QPoint(-px(600), 0));
    drag(m_grid->horizontalDivider(), QPoint(0, px(450)));
    const QSize dragged = list->size();
    m_grid->closeDatabase();
    const QSize twips(std::lround(UserSettings::instance().get(UserSettings::Key::FilterWidth).toDouble()),
                      std::lround(UserSettings::instance().get(UserSettings::Key::FilterHeight).toDouble()));
    QCOMPARE(twips, dragged * 15);
    openGrid();
    QCOMPARE(m_grid->filterList()->size(), dragged);
}

void TestDivider::dividerLimits_data()
{
    QTest::addColumn<bool>("vertical");
    QTest::addColumn<QSize>("control"); // pixels
    QTest::addColumn<int>("start");     // the divider's left or top before the drag
    QTest::addColumn<int>("target");
    QTest::addColumn<bool>("moves");

    const QSize size(700, 500);
    // Horizontal: the top stays above 1680 twips (112 px) and below the height - 500 twips.
    QTest::newRow("h: down") << false << size << 120 << 300 << true;
    QTest::newRow("h: at the upper limit") << false << size << 120 << 112 << false;
    QTest::newRow("h: just under it") << false << size << 150 << 113 << true;
    QTest::newRow("h: at the lower limit") << false << size << 120 << 500 - px(500) << false;
    QTest::newRow("h: just above it") << false << size << 120 << 500 - px(500) - 1 << true;
    // Vertical: the left stays right of "Фильтры:" and stops at the width - 120 twips.
    QTest::newRow("v: left") << true << size << 400 << 200 << true;
    QTest::newRow("v: onto the label") << true << size << 400 << 0 << false;
    QTest::newRow("v: at the right limit") << true << size << 400 << 700 - px(120) << false;
    QTest::newRow("v: just left of it") << true << size << 400 << 700 - px(120) - 1 << true;
    // A narrow control: the divider is already past the right limit and may still go left.
    QTest::newRow("v: past the limit, left") << true << QSize(300, 500) << 472 << 400 << true;
    QTest::newRow("v: past the limit, right") << true << QSize(300, 500) << 472 << 480 << false;
}

void TestDivider::dividerLimits()
{
    QFETCH(bool, vertical);
    QFETCH(QSize, control);
    QFETCH(int, start);
    QFETCH(int, target);
    QFETCH(bool, moves);

    openGrid();
    m_grid->resize(control);
    QWidget* divider = vertical ? m_grid->verticalDivider() : m_grid->horizontalDivider();
    const QTableView* list = m_grid->filterList();
    if (vertical)
        m_grid->setFilterListTwips(QSize((start - list->x()) * 15, 0));
    else
        m_grid->setFilterListTwips(QSize(0, (start - list->y()) * 15));
    QCOMPARE(vertical ? divider->x() : divider->y(), start);

    drag(divider, vertical ? QPoint(target - start, 0) : QPoint(0, target - start));
    QCOMPARE(vertical ? divider->x() : divider->y(), moves ? target : start);
}

void TestDivider::panesFollowReleaseAndResize()
{
    openGrid();
    m_grid->resize(800, 600);
    QTableView* list = m_grid->filterList();
    QTableView* grid = m_grid->adGrid();
    QLabel* ads = m_grid->findChild<QLabel*>(QStringLiteral("lblAds"));
    QLabel* count = m_grid->countLabel();
    QWidget* dot = m_grid->findChild<QWidget*>(QStringLiteral("imgAngleDot"));
    QWidget* h = m_grid->horizontalDivider();
    QWidget* v = m_grid->verticalDivider();
    QVERIFY(ads && dot);

    drag(h, QPoint(0, 100));
    QCOMPARE(list->height(), h->y() - list->y());
    QCOMPARE(v->height(), list->height() - px(30));
    QCOMPARE(ads->y(), h->y() + px(90));
    QCOMPARE(count->y(), ads->y());
    QCOMPARE(grid->y(), ads->y() + px(240));
    QCOMPARE(grid->height(), 600 - grid->y() - px(80));
    QCOMPARE(dot->y(), list->y() + list->height() - px(30));

    drag(v, QPoint(-150, 0));
    QCOMPARE(list->width(), v->x() - list->x());
    QCOMPARE(h->width(), list->width() - px(30));
    QCOMPARE(dot->x(), list->width() - px(30));
    QCOMPARE(grid->width(), 800);

    // The ad grid takes the control's width; the count keeps to the right edge
    // but not left of 1000 twips; the grid's height never goes below 0.
    const int top = grid->y();
    m_grid->resize(1000, top + 40);
    QCOMPARE(grid->geometry(), QRect(0, top, 1000, 40 - px(80)));
    QCOMPARE(count->x(), 1000 - count->width() - px(60));
    m_grid->resize(150, top);
    QCOMPARE(grid->size(), QSize(150, 0));
    QCOMPARE(count->x(), px(1000));
}

QTEST_MAIN(TestDivider)
#include "tst_divider.moc"
