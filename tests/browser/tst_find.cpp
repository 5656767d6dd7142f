// Finding a row: every matching mode of FindRow, then the dialog's wiring
// (history, enabling, mask option, moving the grid, the no-match notice) and
// the tip's placement off the screen edges.
#include "browser/data/FindRow.h"
#include "browser/widgets/FindTarget.h"
#include "browser/widgets/FindDialog.h"
#include "browser/widgets/LikeTipDialog.h"
#include "tests/support/ScriptedUserIo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QtTest>

namespace {

// Checks the search at three levels: the bare function over this list, the function over a table
// view's cells, and the dialog that moves the view's current cell. The list supplies both the bare
// values and the grid's text column, so the expected row numbers are its indexes, and the row just
// past its end stands for Null. TableFindTarget connects the view to the search and the dialog,
// while ScriptedUserIo records the notices, errors and status texts that the dialog tests read.
// The last tests deal with the tip window alone.
const QStringList kValues = {QStringLiteral("ваз 2106"), QStringLiteral("Что? Где?"), QStringLiteral("подкрылки"),
                             QStringLiteral("ока"),      QStringLiteral("работа"),    QStringLiteral("ЗИЛ"),
                             QStringLiteral("[скобка]")};

// A grid with a text column "Марка авто" (row 7 is Null) and a check-box column "Металлик".
struct Grid
{
    // Declared before the view, so the view is destroyed first and does not outlive the model it
    // shows.
    QStandardItemModel model{0, 2};
    QTableView view;
    Grid()
    {
        model.setHorizontalHeaderLabels({QStringLiteral("Марка авто"), QStringLiteral("Металлик")});
        // Goes one past the list on purpose: the eighth text item never gets a text, so its data
        // is invalid and not an empty string.
        for (int i = 0; i <= kValues.size(); ++i) {
            auto* text = new QStandardItem;
            if (i < kValues.size())
                text->setText(kValues.at(i));
            auto* check = new QStandardItem;
            check->setCheckable(true);
            // Rows 0, 3 and 6 are checked; yesNoColumn relies on this pattern.
            check->setCheckState(i % 3 == 0 ? Qt::Checked : Qt::Unchecked);
            model.appendRow({text, check});
        }
        view.setModel(&model);
    }
};

} // namespace

class TestFind : public QObject
{
    Q_OBJECT
private slots:
    // The search begins at the row next to "from" in the chosen direction, so -1 starts at row 0
    // when going down. A "found" of -1 means no match.
    void findRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mask");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("up");
        QTest::addColumn<int>("found");
        // Row 1 is the only value with a question mark in it. Taken as a mask, "?" would already
        // match row 0.
        QTest::newRow("question mark taken literally without mask")
            << "?" << false << false << false << -1 << false << 1;
        QTest::newRow("bracket taken literally without mask") << "[ск" << false << false << false << -1 << false << 6;
        QTest::newRow("substring") << "кр" << false << false << false << -1 << false << 2;
        QTest::newRow("case ignored") << "ВАЗ" << false << false << false << -1 << false << 0;
        QTest::newRow("case matched") << "ВАЗ" << false << true << false << -1 << false << -1;
        QTest::newRow("mask one character") << "о?а" << true << false << false << -1 << false << 3;
        // Starting after row 3, the mask matches the end of "работа" (ота), so it need not cover
        // the whole value.
        QTest::newRow("mask anywhere in the value") << "о?а" << true << false << false << 3 << false << 4;
        // The list covers ф, х, ц, ч and ш. With case ignored, the Ч of "Что?" in row 1 is the
        // first hit.
        QTest::newRow("mask character list") << "[ф-ш]" << true << false << false << -1 << false << 1;
        // Row 0 has a small з, which matching case passes over, so ЗИЛ in row 5 is found.
        QTest::newRow("mask with case") << "З" << true << true << false << -1 << false << 5;
        QTest::newRow("whole field equal") << "ока" << false << false << true << -1 << false << 3;
        QTest::newRow("whole field not a part") << "ок" << false << false << true << -1 << false << -1;
        // Row 4, "работа", contains the letter too, but the search starts above it and stops at
        // "ока".
        QTest::newRow("upwards skips the current row") << "а" << false << false << false << 4 << true << 3;
        // Only the Null row lies below row 6, and the search does not go round to the top, where
        // "ваз 2106" would match.
        QTest::newRow("from the last row nothing") << "а" << false << false << false << 6 << false << -1;
        QTest::newRow("from the first row upwards nothing") << "а" << false << false << false << 0 << true << -1;
    }
    void findRow()
    {
        QFETCH(QString, text);
        QFETCH(bool, mask);
        QFETCH(bool, matchCase);
        QFETCH(bool, whole);
        QFETCH(int, from);
        QFETCH(bool, up);
        QFETCH(int, found);
        FindOptions o;
        o.useMask = mask;
        o.matchCase = matchCase;
        o.wholeField = whole;
        o.upwards = up;
        const auto valueAt = [](int row) -> std::optional<QString> {
            if (row >= kValues.size())
                return std::nullopt;
            return kValues.at(row);
        };
        // The leading :: is needed, since inside the class the plain name means this test
        // function. The count is one more than the list, which brings in the Null row.
        QCOMPARE(
            ::findRow(static_cast<int>(kValues.size()) + 1, from, valueAt, false, text, o, analysisWildcardRules()),
            found);
    }

    void yesNoColumn()
    {
        Grid g;
        TableFindTarget t(&g.view);
        QVERIFY(t.isYesNo(QStringLiteral("Металлик")));
        QVERIFY(!t.isYesNo(QStringLiteral("Марка авто")));
        const auto valueAt = [&t](int r) { return t.cellText(r, QStringLiteral("Металлик")); };
        const WildcardRules rules = analysisWildcardRules();
        // Row 0 is checked but is the starting row, so the next checked one, row 3, is found. A
        // checked cell answers to "-1" and an unchecked one to "0"; "1" finds neither.
        QCOMPARE(::findRow(t.rowCount(), 0, valueAt, true, QStringLiteral("-1"), {}, rules), 3);
        QCOMPARE(::findRow(t.rowCount(), 0, valueAt, true, QStringLiteral("0"), {}, rules), 1);
        QCOMPARE(::findRow(t.rowCount(), 0, valueAt, true, QStringLiteral("1"), {}, rules), -1);
        QCOMPARE(t.cellText(7, QStringLiteral("Марка авто")), std::nullopt);
    }

    void dialog()
    {
        ScriptedUserIo io;
        Grid g;
        g.view.setCurrentIndex(g.model.index(0, 0));
        // Hidden before the dialog is made, so that the field list is filled with this column
        // already out of sight.
        g.view.setColumnHidden(1, true);
        FindDialog f(std::make_unique<TableFindTarget>(&g.view), analysisWildcardRules());
        f.setField(QStringLiteral("Марка авто"));
        auto* what = f.findChild<QComboBox*>(QStringLiteral("cboFindWhat"));
        auto* field = f.findChild<QComboBox*>(QStringLiteral("cboField"));
        auto* next = f.findChild<QPushButton*>(QStringLiteral("cmdFindNext"));
        auto* whole = f.findChild<QCheckBox*>(QStringLiteral("chkWholeWord"));
        auto* mask = f.findChild<QCheckBox*>(QStringLiteral("chkUseMask"));
        auto* up = f.findChild<QRadioButton*>(QStringLiteral("optDirUp"));
        // The widgets are looked up by object name, and a renamed one comes back as null; this
        // stops the test before such a pointer is used.
        QVERIFY(what && field && next && whole && mask && up);
        QCOMPARE(f.windowTitle(), QStringLiteral("Найти"));
        QCOMPARE(field->count(), 1); // the hidden column is not offered
        QVERIFY(!next->isEnabled());

        // The two options exclude each other: turning the mask on clears and disables the
        // whole-field box, and turning it off makes the box available again.
        whole->setChecked(true);
        mask->setChecked(true);
        QVERIFY(!whole->isChecked());
        QVERIFY(!whole->isEnabled());
        mask->setChecked(false);
        QVERIFY(whole->isEnabled());

        for (const QString& text :
             {QStringLiteral("кр"), QStringLiteral("кр"), QStringLiteral("ока"), QStringLiteral("кр")}) {
            what->setEditText(text);
            QVERIFY(next->isEnabled());
            QTest::mouseClick(next, Qt::LeftButton);
        }
        // Four searches leave three entries. A text repeated straight after itself is not added
        // again, but кр after ока is, although it is already in the history.
        QCOMPARE(f.history(), (QStringList{QStringLiteral("кр"), QStringLiteral("ока"), QStringLiteral("кр")}));
        QCOMPARE(g.view.currentIndex().row(), 3); // подкрылки, no further кр, ока, no further кр
        QCOMPARE(io.notices, QStringList(2, QStringLiteral("Поиск завершен. Совпадения не найдено.")));
        QVERIFY(io.statusHistory.contains(QStringLiteral("Выполняется поиск...")));
        QCOMPARE(io.statusText(), QStringLiteral("Готово"));
        QVERIFY(f.isEnabled() && next->isEnabled() && !io.busy);

        // Going up from row 3 reaches "подкрылки" in row 2. The direction must still be set after
        // the search.
        up->setChecked(true);
        what->setEditText(QStringLiteral("кр"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(g.view.currentIndex().row(), 2);
        QVERIFY(up->isChecked());

        // A broken mask is reported as an error and the dialog is usable again.
        mask->setChecked(true);
        what->setEditText(QStringLiteral("[я-а]"));
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(io.errors.size(), 1);
        QVERIFY(io.errors.first().startsWith(QStringLiteral("ERROR: ")));
        QVERIFY(f.isEnabled() && next->isEnabled());
    }

    void foundCellIsSelectedAndShown()
    {
        ScriptedUserIo io;
        Grid g;
        // Small enough that row 5 starts out of view and has to be scrolled to.
        g.view.resize(260, 90); // a few rows in view
        g.view.show();
        // Starts in the check-box column, so the search must also move the current cell to the
        // column of the chosen field.
        g.view.setCurrentIndex(g.model.index(0, 1));
        FindDialog f(std::make_unique<TableFindTarget>(&g.view), analysisWildcardRules());
        f.setField(QStringLiteral("Марка авто"));
        f.show();
        f.findChild<QComboBox*>(QStringLiteral("cboFindWhat"))->setEditText(QStringLiteral("зил"));
        f.findNext();
        const QModelIndex found = g.model.index(5, 0);
        QCOMPARE(g.view.currentIndex(), found);
        QVERIFY(g.view.selectionModel()->isSelected(found));
        // One index means that just the cell is selected, not its row, and that no earlier
        // selection is left.
        QCOMPARE(g.view.selectionModel()->selectedIndexes().size(), 1);
        QVERIFY(g.view.viewport()->rect().contains(g.view.visualRect(found)));
        QVERIFY(f.isVisible());
    }

    void tipPlacement_data()
    {
        QTest::addColumn<QPoint>("wanted");
        QTest::addColumn<QPoint>("placed");
        QTest::newRow("room enough") << QPoint(100, 100) << QPoint(100, 100);
        // Too wide at this point (900 + 320 passes 1024), the tip goes to the other side of it:
        // 900 - 320 = 580. The height works alike: 700 - 200 = 500. It is not merely pushed
        // against the edge.
        QTest::newRow("near the right edge") << QPoint(900, 100) << QPoint(580, 100);
        QTest::newRow("near the bottom edge") << QPoint(100, 700) << QPoint(100, 500);
        QTest::newRow("corner") << QPoint(1000, 760) << QPoint(680, 560);
    }
    void tipPlacement()
    {
        QFETCH(QPoint, wanted);
        QFETCH(QPoint, placed);
        QCOMPARE(LikeTipDialog::placement(wanted, QSize(320, 200), QRect(0, 0, 1024, 768)), placed);
    }

    void tipHidesOnEsc()
    {
        LikeTipDialog tip;
        tip.openAt(1500, 1500, nullptr);
        QVERIFY(tip.isVisible());
        // openAt does not take pixels: 1500 comes out as 100, fifteen units to a pixel.
        QCOMPARE(tip.pos(), QPoint(100, 100));
        QTest::keyClick(&tip, Qt::Key_Escape);
        QVERIFY(!tip.isVisible());
    }
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
