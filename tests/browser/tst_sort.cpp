// Sort signs and the stored order: header clicks, Shift sequences, restoring
// the signs from GridSort.
#include "browser/data/SortOrder.h"

#include <QtTest>

namespace {

// The positions matter as well as the names: newColumnsKeepTags clicks column 1 for Price and
// expects an appended field at index 5, and orderByWithoutStoredSort reads the sign of ID at index
// 0.
const QStringList kFields = {QStringLiteral("ID"), QStringLiteral("Price"), QStringLiteral("Year"),
                             QStringLiteral("Distance"), QStringLiteral("Phone1")};

// Walks the columns in field order and leaves out those without a sign, so the text follows
// kFields and not the sort priority. A sort by Year, then Price descending reads
// "Price=imgSignDesc2 Year=imgSign1"; the digit in the tag carries the priority.
QString tagsOf(const SortOrder& s)
{
    QStringList out;
    for (int i = 0; i < s.columnCount(); ++i)
        if (!s.tag(i).isEmpty())
            out << s.dataFields().at(i) + QLatin1Char('=') + s.tag(i);
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestSort : public QObject
{
    Q_OBJECT
private slots:
    // script: blank-separated steps; "Price" a plain click, "+Price" a click
    // with Shift held, "^" Shift released. stores: every GridSort stored (each
    // one a re-query), joined by "|".
    void clicks_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("stores");
        QTest::addColumn<QString>("tags");
        // A plain click stores at once, so three clicks give three entries: up, down, up again.
        QTest::newRow("plain click three times") << "Price Price Price"
                                                 << "Price|Price Desc|Price"
                                                 << "Price=imgSign";
        QTest::newRow("plain click moves the sign") << "Price Year"
                                                    << "Price|Year"
                                                    << "Year=imgSign";
        // Year takes number 1 and Price number 2; the second Shift click on Price turns its
        // direction and keeps its number. Nothing is stored before the release, hence one entry
        // for three clicks.
        QTest::newRow("shift builds two columns, second flipped") << "+Year +Price +Price ^"
                                                                  << "Year, Price Desc"
                                                                  << "Price=imgSignDesc2 Year=imgSign1";
        // Year, Price and Distance use up the three numbers, so the click on a fourth column
        // clears them and gives ID number 1.
        QTest::newRow("fourth shift click starts over") << "+Year +Price +Distance +ID ^"
                                                        << "ID"
                                                        << "ID=imgSign1";
        // The sign of a plain click has no number. The Shift click removes it instead of counting
        // it as the first key, so Year starts at 1.
        QTest::newRow("shift click drops a one-column sign") << "Price +Year ^"
                                                             << "Price|Year"
                                                             << "Year=imgSign1";
        QTest::newRow("release without numbered signs") << "Price ^"
                                                        << "Price"
                                                        << "Price=imgSign";
        // The last two clicks turn Year down and up again. The second release therefore builds the
        // "Year, Price" already stored and reports nothing, which saves a re-query.
        QTest::newRow("release with the stored order again") << "+Year +Price ^ +Year +Year ^"
                                                             << "Year, Price"
                                                             << "Price=imgSign2 Year=imgSign1";
        QTest::newRow("descending numbered flips back") << "+Year +Year +Year ^"
                                                        << "Year"
                                                        << "Year=imgSign1";
        // Price goes down from the direction it had as second key, and the plain click clears the
        // numbers of both columns.
        QTest::newRow("plain click on an ascending numbered sign turns it down") << "+Year +Price ^ Price"
                                                                                 << "Year, Price|Price Desc"
                                                                                 << "Price=imgSignDesc";
    }
    void clicks()
    {
        QFETCH(QString, script);
        QFETCH(QString, stores);
        QFETCH(QString, tags);
        SortOrder s(kFields);
        // Plays the part of the GridSort setting: plain clicks overwrite it, and shiftReleased
        // gets it to compare with the order the signs now show.
        QString stored;
        QStringList seen;
        for (const QString& step : script.split(QLatin1Char(' '))) {
            if (step == QLatin1String("^")) {
                // An empty optional means there is nothing to store, either because no sign is
                // numbered or because the order is unchanged; seen must not grow then.
                if (const auto sort = s.shiftReleased(stored)) {
                    stored = *sort;
                    seen << stored;
                }
            } else if (step.startsWith(QLatin1Char('+'))) {
                s.multiClick(s.columnOf(step.mid(1)));
            } else {
                stored = s.plainClick(s.columnOf(step));
                seen << stored;
            }
        }
        QCOMPARE(seen.join(QLatin1Char('|')), stores);
        QCOMPARE(tagsOf(s), tags);
        // ID is appended as the last key even if the stored order is "ID" itself, which gives "ID,
        // ID".
        QCOMPARE(s.orderByClause(stored), stored + QStringLiteral(", ID"));
    }

    // mergedField names the phone column only while it is the single, plainly clicked sort column.
    // Sorting by Price empties it, and so does a Shift click on Year, which drops the sign of
    // Phone1.
    void phoneMerging()
    {
        SortOrder s(kFields);
        s.plainClick(s.columnOf(QStringLiteral("Phone1")));
        QCOMPARE(s.mergedField(), QStringLiteral("Phone1"));
        s.plainClick(s.columnOf(QStringLiteral("Price")));
        QCOMPARE(s.mergedField(), QString());
        s.plainClick(s.columnOf(QStringLiteral("Phone1")));
        s.multiClick(s.columnOf(QStringLiteral("Year")));
        QVERIFY(s.shiftReleased(QStringLiteral("Phone1")));
        QCOMPARE(s.mergedField(), QString());
    }

    void restore_data()
    {
        QTest::addColumn<QString>("gridSort");
        QTest::addColumn<QString>("tags");
        QTest::addColumn<QString>("replacedBy");
        QTest::newRow("nothing stored") << ""
                                        << "ID=imgSign"
                                        << "";
        QTest::newRow("one column descending") << "Price Desc"
                                               << "Price=imgSignDesc"
                                               << "";
        // The numbers follow the order in the stored text, while tagsOf lists the columns in
        // kFields order.
        QTest::newRow("three columns") << "Year, Price Desc, Distance"
                                       << "Price=imgSignDesc2 Year=imgSign1 Distance=imgSign3"
                                       << "";
        // A stored text that starts with a number is given up as a whole: the sign goes to ID, and
        // the returned "ID" is the value to store in its place.
        QTest::newRow("first word a number") << "3 Desc"
                                             << "ID=imgSign"
                                             << "ID";
        // The unknown name still uses up its position, so Year gets number 2, and the stored text
        // is not replaced.
        QTest::newRow("unknown field leaves no sign") << "Colour, Year"
                                                      << "Year=imgSign2"
                                                      << "";
    }
    void restore()
    {
        QFETCH(QString, gridSort);
        QFETCH(QString, tags);
        QFETCH(QString, replacedBy);
        SortOrder s(kFields);
        const auto replaced = s.restoreSigns(gridSort);
        QCOMPARE(replaced.value_or(QString()), replacedBy);
        QCOMPARE(tagsOf(s), tags);
    }

    void orderByWithoutStoredSort()
    {
        SortOrder s(kFields);
        // With no stored order the clause is ID alone, without the ", ID" that follows a stored
        // one.
        QCOMPARE(s.orderByClause(QString()), QStringLiteral("ID"));
        QCOMPARE(s.tag(0), QStringLiteral("imgSign"));
    }

    void safeOrderBy_data()
    {
        QTest::addColumn<QString>("gridSort");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("nothing stored") << ""
                                        << "ID";
        QTest::newRow("three columns") << "Year, Price Desc, Distance"
                                       << "\"Year\", \"Price\" DESC, \"Distance\", ID";
        QTest::newRow("ID descending") << "ID Desc"
                                       << "\"ID\" DESC, ID";
        QTest::newRow("first word a number") << "1; DROP TABLE tblAd"
                                             << "ID";
        // An item has to match as a whole. "Year; DELETE" is dropped although Year is a known
        // field, and the valid item before it is kept.
        QTest::newRow("unknown column and injected text dropped") << "Price Desc, (SELECT 1), Year; DELETE"
                                                                  << "\"Price\" DESC, ID";
    }
    void safeOrderBy()
    {
        QFETCH(QString, gridSort);
        QFETCH(QString, orderBy);
        QCOMPARE(SortOrder::safeOrderBy(gridSort, kFields), orderBy);
    }

    void newColumnsKeepTags()
    {
        SortOrder s(kFields);
        s.plainClick(1);
        // The new field is appended, so the existing columns keep their indexes; the sign on
        // column 1 must survive and column 5 starts without one.
        s.setDataFields(kFields + QStringList{QStringLiteral("UDF1")});
        QCOMPARE(s.tag(1), QStringLiteral("imgSign"));
        QCOMPARE(s.tag(5), QString());
    }
};

QTEST_GUILESS_MAIN(TestSort)
#include "tst_sort.moc"
