// The colour table read from tblColors.
#include "DbTestSupport.h"
#include "db/DbColorTable.h"

#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QtTest>

// Fills tblColors with a few chosen rows and checks what DbColorTable returns for them, then drops
// the table and checks how the lookup fails. The change made behind its back is followed by
// reload() before the next lookup.
class TestDbColorTable : public QObject
{
    Q_OBJECT
private slots:
    void lookup()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("c.sqlite"));
        // The rows cover the edge cases: -1 counts as metallic and 0 does not, a NULL colour gives
        // an empty example, and of two rows with the same name the first one wins.
        QVERIFY(makeDb(path, QStringLiteral("DELETE FROM tblColors;"
                                            "INSERT INTO tblColors VALUES ('вишня', 'Вишнёвый', 3342438, -1),"
                                            " ('белый', 'Белый', 16777215, 0), ('серый', 'Серый', NULL, 0),"
                                            " ('вишня', 'второй', 1, 0);")));
        {
            // The block ends the table and its connection handle before the connection is closed
            // by name.
            QSqlDatabase con = openDbConnection(QStringLiteral("c"), path);
            DbColorTable table(con);
            const auto cherry = table.lookup(QStringLiteral("вишня"));
            QVERIFY(cherry);
            QCOMPARE(cherry->colorDesc, QStringLiteral("Вишнёвый"));
            QCOMPARE(cherry->colorExample, QStringLiteral("3342438"));
            QVERIFY(cherry->metallic);
            QCOMPARE(table.lookup(QStringLiteral("белый"))->colorExample, QStringLiteral("16777215"));
            QVERIFY(!table.lookup(QStringLiteral("белый"))->metallic);
            QVERIFY(table.lookup(QStringLiteral("серый"))->colorExample.isEmpty());
            QVERIFY(!table.lookup(QStringLiteral("Белый"))); // exact names only
            QVERIFY(!table.lookup(QStringLiteral("зелёный")));
            QVERIFY(table.errorString().isEmpty());

            // Without the table nothing is found and the reason is kept.
            QVERIFY(execOnFile(path, QStringLiteral("DROP TABLE tblColors")).isEmpty());
            table.reload();
            QVERIFY(!table.lookup(QStringLiteral("вишня")));
            QVERIFY(!table.errorString().isEmpty());
        }
        closeDbConnection(QStringLiteral("c"));
    }
};

QTEST_GUILESS_MAIN(TestDbColorTable)
#include "tst_dbcolortable.moc"
