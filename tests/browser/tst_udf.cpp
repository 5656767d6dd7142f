// User fields: the next number, one field of each type created, filtered and
// found again after the database is reopened; failures change nothing. In a
// file and on the test run's server.
#include "browser/data/SettingStore.h"
#include "browser/data/UserFields.h"
#include "AdTestDb.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Checks user fields on real database connections, on each engine that the global test rows name
// through their "server" value. Before each test init opens a connection and creates tblAd with
// two ads, and cleanup drops the connection and the file again, so the columns one test adds do
// not reach the next. The tests add columns through addUserField or plain SQL on m_db, then look
// at the result from outside with countWhere and userFields.
class TestUdf : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_path;
    QSqlDatabase m_db;

    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }

    // Pastes the condition into the SQL as it stands. A query that fails gives -1, so an unknown
    // column cannot pass for a count of zero.
    int countWhere(const QString& cond)
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + cond) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

private slots:
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        adtestdb::onServer() = server;
        m_path = m_dir.filePath(QStringLiteral("udf.sqlite"));
        m_db = adtestdb::open(m_path, QStringLiteral("udf"));
        QVERIFY(m_db.isOpen());
        // These two ads, 'a' and 'b', are the rows behind the counts of 2 and 1 further down.
        QVERIFY(adtestdb::create(m_db, {QStringLiteral("'a', '', NULL, '', NULL, NULL, 0, NULL, NULL"),
                                        QStringLiteral("'b', '', NULL, '', NULL, NULL, 0, NULL, NULL")}));
    }
    void cleanup()
    {
        m_db.close();
        // The member must let go of the connection before removeDatabase, or Qt warns that it is
        // still in use.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("udf"));
        QFile::remove(m_path);
    }

    void nextNumber_data()
    {
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("next");
        QTest::newRow("none") << QStringList{} << 1;
        // With UDF1 and UDF4 present the highest number decides: 4 + 1 = 5, not the free 2.
        QTest::newRow("gap is not reused") << QStringList{QStringLiteral("UDF1"), QStringLiteral("UDF4")} << 5;
        QTest::newRow("any letter case") << QStringList{QStringLiteral("udf2")} << 3;
        // A column that starts with UDF but has no number after it makes the call fail, which is
        // reported as 0.
        QTest::newRow("rest not a number") << QStringList{QStringLiteral("UDFx")} << 0;
    }
    void nextNumber()
    {
        QFETCH(QStringList, existing);
        QFETCH(int, next);
        for (const QString& f : existing)
            QVERIFY(
                adtestdb::exec(m_db, QStringLiteral("ALTER TABLE tblAd ADD COLUMN ") + f + QStringLiteral(" REAL")));
        QString error;
        QCOMPARE(nextUdfNumber(m_db, &error), next);
        QCOMPARE(error.isEmpty(), next != 0);
    }

    void eachTypeSurvivesReopen()
    {
        SqlSettingStore settings(m_db);
        QString error;
        // The result is the number of the new field, so four calls on a fresh table give 1 to 4; 0
        // would mean failure.
        QCOMPARE(addUserField(m_db, settings, UdfType::Text, QStringLiteral("Звонил"), &error), 1);
        QCOMPARE(addUserField(m_db, settings, UdfType::Number, QStringLiteral("Моя цена"), &error), 2);
        QCOMPARE(addUserField(m_db, settings, UdfType::YesNo, QStringLiteral("Смотрел"), &error), 3);
        QCOMPARE(addUserField(m_db, settings, UdfType::Date, QStringLiteral("Дата звонка"), &error), 4);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        // Existing rows: text '' (so "= ''" finds every untouched ad), yes/no 0, others Null.
        QCOMPARE(countWhere(QStringLiteral("UDF1 = ''")), 2);
        QCOMPARE(countWhere(QStringLiteral("UDF3 = 0")), 2);
        QCOMPARE(countWhere(QStringLiteral("UDF2 IS NULL AND UDF4 IS NULL")), 2);
        // Yes is stored as -1, not 1. Ad 'a' keeps 0 and Null, so only 'b' meets the next
        // condition, with 500 right on its limit.
        QVERIFY(adtestdb::exec(m_db, QStringLiteral("UPDATE tblAd SET UDF3 = -1, UDF2 = 500 WHERE Ad = 'b'")));
        QCOMPARE(countWhere(QStringLiteral("UDF3 = -1 AND UDF2 <= 500")), 1);
        QVERIFY(!adtestdb::exec(m_db, QStringLiteral("UPDATE tblAd SET UDF1 = NULL")));

        // Reopening and using a new settings object means the fields and captions below have to
        // come from the database.
        m_db.close();
        QVERIFY(m_db.open());
        SqlSettingStore reopened(m_db);
        const QList<UserField> fields = userFields(m_db, reopened);
        QCOMPARE(fields.size(), 4);
        const QList<CellFormat> formats = {CellFormat::Text, CellFormat::Number, CellFormat::YesNo, CellFormat::Date};
        const QStringList captions = {QStringLiteral("Звонил"), QStringLiteral("Моя цена"), QStringLiteral("Смотрел"),
                                      QStringLiteral("Дата звонка")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(fields.at(i).name, QStringLiteral("UDF%1").arg(i + 1));
            QCOMPARE(fields.at(i).caption, captions.at(i));
            QCOMPARE(fields.at(i).format, formats.at(i));
        }
        QCOMPARE(fields.at(0).maxLength, 255);
    }

    void failureChangesNothing()
    {
        SqlSettingStore settings(m_db);
        QString error;
        QCOMPARE(addUserField(m_db, settings, UdfType::Text, QString(64, QLatin1Char('x')), &error), 0);
        QVERIFY(!error.isEmpty());

        if (onServer()) {
            // The setting holds for the later transactions of this session, so the next attempt to
            // add a field is refused by the server.
            QVERIFY(adtestdb::exec(m_db, QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")));
        } else {
            // Connect options take effect only when a connection is opened, hence the close first.
            m_db.close();
            m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
            QVERIFY(m_db.open());
        }
        // Cleared so that the message about the 64-character caption cannot satisfy the next
        // check.
        error.clear();
        QCOMPARE(addUserField(m_db, settings, UdfType::YesNo, QStringLiteral("Смотрел"), &error), 0);
        QVERIFY(!error.isEmpty());
        // UDF1 would have been the next number here, so neither a field nor a stored caption may
        // remain under it.
        QVERIFY(userFields(m_db, settings).isEmpty());
        QCOMPARE(settings.value(QStringLiteral("UDF1")), QString());
    }
};

QTEST_GUILESS_MAIN(TestUdf)
#include "tst_udf.moc"
