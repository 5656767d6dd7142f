// New and compacted databases, clearing the derived columns, districts.
#include "DbTestCase.h"
#include "DbTestSupport.h"
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/SqlHelpers.h"
#include "db/TableColumns.h"
#include "db/UserSettings.h"
#include "tests/support/ScriptedUserIo.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// createNewDb() compares these two texts, in this order, with the questions the scripted user was
// shown. A change of wording in the program, the bracketed default included, therefore has to be
// repeated here.
const QString kKeepQuestion = QStringLiteral(
    "Сохранить настройки текущей базы данных (ширина полей, их порядок и видимость) в новой базе данных? [default No]");
const QString kOpenQuestion = QStringLiteral("Новая база данных создана. Вы хотите ее открыть? [default Yes]");

// A database with two ads, a filter row, a user-defined column with its
// caption and a grid setting.
const QString kFilled = QStringLiteral(
    "ALTER TABLE tblAd ADD COLUMN UDF1 VARCHAR(255);"
    "ALTER TABLE tblAd ADD COLUMN udf2 REAL;"
    "INSERT INTO tblAd (Ad, Newspaper, UDF1) VALUES ('Продаю ВАЗ 2107', 'Изрук', 'моё'), ('Ока', 'Шанс', NULL);"
    "INSERT INTO tblAdFilters (Field, Op, Value) VALUES ('Цена', '<', '3000');"
    "INSERT INTO tblSettings VALUES ('UDF1', 'Заметка'), ('GridSort', 'Price DESC');"
    "INSERT INTO tblColors VALUES ('тестовый', 'Тест', 1, 0);");

// Looks at a file through a connection of its own, not through Db(), so a file that is not the
// open database can be inspected. The inner block destroys the QSqlDatabase handle before the
// connection is closed by name; Qt warns when a connection is removed while a handle to it is
// still alive.
QStringList columnNames(const QString& path)
{
    QStringList names;
    {
        QSqlDatabase con = openDbConnection(QStringLiteral("look"), path);
        for (const TableColumn& c : tableColumns(con, QStringLiteral("tblAd")))
            names << c.name;
    }
    closeDbConnection(QStringLiteral("look"));
    return names;
}

// Returns the first column of the first row, or an invalid QVariant when the statement fails or
// yields no row. Callers then see 0 from toInt() and an empty string from toString(). The handle
// and the query end with the inner block, before the connection name is closed.
QVariant scalarOnFile(const QString& path, const QString& sql)
{
    QVariant v;
    {
        QSqlDatabase con = openDbConnection(QStringLiteral("look"), path);
        QSqlQuery q(con);
        if (q.exec(sql) && q.next())
            v = q.value(0);
    }
    closeDbConnection(QStringLiteral("look"));
    return v;
}

} // namespace

// Drives Db() through whole operations and then judges the result from outside, by reading the
// file bytes or by opening the file over a second connection. File dialogs and yes/no questions
// are answered from the queues in m_io, so a test has to fill fileNames and answers before the
// call that uses them.
class TestAdDatabaseMaintenance : public DbTestCase
{
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row too, so setUpDb() and tearDownDb() run
    // anew for every row of a table-driven test.
    void init() { setUpDb(); }
    void cleanup() { tearDownDb(); }

    // Builds the file at m_path, with extraSql applied to it, and makes it the open database.
    // Tests that need special rows pass them here, before Db() connects.
    void open(const QString& extraSql = QString())
    {
        QVERIFY(makeDb(m_path, extraSql));
        // A copy is passed, so whatever connectToDb does with its argument, m_path keeps the name
        // that later comparisons use.
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
    }

    void createNewDb_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::newRow("keep the settings") << true;
        QTest::newRow("reset the settings") << false;
    }
    void createNewDb()
    {
        QFETCH(bool, keep);
        open(kFilled);
        const QByteArray before = fileBytes(m_path);
        const QString target = m_dir->filePath(QStringLiteral("new.sqlite"));
        // The target already exists, so the run also covers replacing a file that is not a
        // database at all.
        writeBytes(target, "an old file the user chose to overwrite");
        m_io->fileNames.enqueue(target);
        // Answers are used in the order of the questions: the first goes to kKeepQuestion, the
        // second declines kOpenQuestion. That is why the old file must still be the open one
        // below.
        m_io->answers << keep << false;
        Db().createNewDb();
        QCOMPARE(m_io->questions, (QStringList{kKeepQuestion, kOpenQuestion}));
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Создаем новую базу данных...")));
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Новая база данных создана.")));
        QCOMPARE(Db().filePath(), m_path);

        QCOMPARE(scalarOnFile(target, QStringLiteral("SELECT COUNT(*) FROM tblAd")).toInt(), 0);
        QCOMPARE(scalarOnFile(target, QStringLiteral("SELECT COUNT(*) FROM tblAdFilters")).toInt(), 0);
        // The colour added by kFilled is expected whether or not the settings are kept, unlike the
        // ads and filters, which are expected to be gone in both cases.
        QCOMPARE(
            scalarOnFile(target, QStringLiteral("SELECT COUNT(*) FROM tblColors WHERE ColorName='тестовый'")).toInt(),
            1);
        QCOMPARE(
            scalarOnFile(target, QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName='DbVersion'"))
                .toString(),
            QStringLiteral("5"));
        // Without the settings one row remains, which must be the DbVersion just checked. The 4 is
        // the full count when they are kept; kFilled put two of its own rows into the source
        // table.
        QCOMPARE(scalarOnFile(target, QStringLiteral("SELECT COUNT(*) FROM tblSettings")).toInt(), keep ? 4 : 1);
        const QStringList columns = columnNames(target);
        // contains() compares case, so with the settings kept the user columns must come over in
        // their exact spelling, one in capitals and one in small letters. Favorites is expected
        // either way.
        QCOMPARE(columns.contains(QStringLiteral("UDF1")), keep);
        QCOMPARE(columns.contains(QStringLiteral("udf2")), keep);
        QVERIFY(columns.contains(QStringLiteral("Favorites")));
        // The unique index came along.
        QCOMPARE(
            scalarOnFile(target, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name='idxAdText'")).toInt(),
            1);
        // Nothing of the open database changed, and no scratch file is left.
        Db().closeConnection();
        // The bytes are compared after the connection is closed, so anything written while closing
        // would show as well.
        QCOMPARE(fileBytes(m_path), before);
        // QDir::Hidden is needed because a scratch name that begins with a dot is otherwise left
        // out of the listing.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral("*.tmp")}, QDir::Files | QDir::Hidden), QStringList());
    }

    void createNewDbOpensIt()
    {
        open();
        const QString target = m_dir->filePath(QStringLiteral("second.sqlite"));
        m_io->fileNames.enqueue(target);
        // No to keeping the settings, yes to opening the new file. The yes has two effects checked
        // below: Db() moves to the target, and the target becomes the remembered current database.
        m_io->answers << false << true;
        Db().createNewDb();
        QCOMPARE(Db().filePath(), target);
        QCOMPARE(UserSettings::instance().get(UserSettings::Key::CurrentDb), target);
    }

    void createNewDbRefusals()
    {
        open();
        // Cancelled dialog: silent, nothing asked.
        try {
            // No file name has been queued, which the scripted dialog reports as a cancel.
            Db().createNewDb();
            QFAIL("no error");
        } catch (const KvError& e) {
            QCOMPARE(e.kind(), KvError::Kind::DialogCancelled);
        }
        QVERIFY(m_io->questions.isEmpty());
        // The open file itself.
        const QByteArray before = fileBytes(m_path);
        // Choosing the open file itself must fail before the first question, so no answer is
        // queued and the question list has to stay empty.
        m_io->fileNames.enqueue(m_path);
        QVERIFY_THROWS_EXCEPTION(KvError, Db().createNewDb());
        QVERIFY(m_io->questions.isEmpty());
        QCOMPARE(Db().filePath(), m_path);
        // A folder that does not exist: an error, no file left anywhere.
        m_io->fileNames.enqueue(m_dir->filePath(QStringLiteral("no/such/folder/x.sqlite")));
        // One answer is enough: the question about the settings comes first, and the failure is
        // expected before the one about opening.
        m_io->answers << false;
        QVERIFY_THROWS_EXCEPTION(KvError, Db().createNewDb());
        QVERIFY(Db().isOpen());
        Db().closeConnection();
        QCOMPARE(fileBytes(m_path), before);
    }

    void compact()
    {
        // Inserts 3000 ads, each with 120 random hex digits (60 bytes), then deletes all but IDs 1
        // to 10. SQLite keeps the emptied pages in the file for reuse, so the file stays large
        // until it is compacted.
        QString bulk = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000) "
            "INSERT INTO tblAd (Ad) SELECT 'объявление номер ' || i || ' ' || hex(randomblob(60)) FROM n;"
            "DELETE FROM tblAd WHERE ID > 10;");
        open(bulk);
        const qint64 before = QFileInfo(m_path).size();
        Db().setCompactNeeded(true);
        Db().compactDb(true);
        QVERIFY(Db().lastCompactError().isEmpty());
        QCOMPARE(Db().filePath(), m_path);
        QVERIFY(!Db().compactNeeded());
        // Ten short rows need far less than a quarter of the space 3000 took, so this holds only
        // if the free pages were really given back.
        QVERIFY(QFileInfo(m_path).size() < before / 4);
        QCOMPARE(Db().countTotalAds(), 10);
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Идет сжатие БД...")));
        QCOMPARE(m_io->statusText(), QStringLiteral("Готово"));

        // The argument decides whether the database is opened again afterwards: true above left it
        // open under the same name, false leaves it closed with the file in place.
        Db().compactDb(false);
        QVERIFY(!Db().isOpen());
        QVERIFY(QFileInfo::exists(m_path));
    }

    // Another connection reading the file keeps VACUUM out: the file stays
    // whole, under its name, and opens again.
    void compactFails()
    {
        open(QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('a'), ('b');"));
        // One of the two ads goes, so the count of 1 at the end shows that the reopened file holds
        // this change.
        runForFirstValue(Db().connection(), QStringLiteral("DELETE FROM tblAd WHERE Ad='a'"));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        // A plain BEGIN takes no lock yet; the SELECT does, and the open transaction keeps it
        // until the COMMIT below.
        QCOMPARE(sqlite3_exec(other, "BEGIN; SELECT COUNT(*) FROM tblAd;", nullptr, nullptr, nullptr), SQLITE_OK);
        const QByteArray before = fileBytes(m_path);
        Db().setCompactNeeded(true);
        Db().compactDb(true);
        QVERIFY(!Db().lastCompactError().isEmpty());
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(fileBytes(m_path), before);
        QVERIFY(Db().isOpen());
        // The request is cleared after a failed attempt too, so the flag alone does not cause
        // another one.
        QVERIFY(!Db().compactNeeded());
        QCOMPARE(Db().countTotalAds(), 1);
    }

    void district_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("zone");
        QTest::newRow("single row is not tested") << "(812)3128000"
                                                  << "Один";
        QTest::newRow("range, second row") << "(812)3255000"
                                           << "Второй";
        QTest::newRow("range, first row") << "(812)3254999"
                                          << "Первый";
        QTest::newRow("two digits, first of two") << "(812)3305400"
                                                  << "Пятьдесят четыре";
        QTest::newRow("two digits, second of two") << "(812)3305500"
                                                   << "Пятьдесят пять";
        QTest::newRow("one digit") << "(812)3407000"
                                   << "Семь";
        QTest::newRow("plain prefix sorts first") << "(812)3457000"
                                                  << "Весь";
        QTest::newRow("list of items") << "(812)3503123"
                                       << "Список";
        QTest::newRow("list, two-digit range") << "(812)3504512"
                                               << "Список";
        QTest::newRow("list, four-digit range") << "(812)3509001"
                                                << "Список";
        QTest::newRow("list, no item") << "(812)3507000"
                                       << "";
        QTest::newRow("range needs digits that are missing") << "(812)350"
                                                             << "";
        QTest::newRow("no row") << "(812)9990000"
                                << "";
        QTest::newRow("other city code") << "(8172)3128000"
                                         << "";
        QTest::newRow("no city code") << "3128000"
                                      << "";
        QTest::newRow("Moscow 095") << "(095)2001234"
                                    << "ЦАО";
        QTest::newRow("Moscow 495") << "(495)2001234"
                                    << "ЦАО";
        QTest::newRow("Moscow 499") << "(499)2001234"
                                    << "ЦАО";
        QTest::newRow("Moscow code alone") << "(095)"
                                           << "";
        QTest::newRow("prefix not numeric") << "(812)3a28000"
                                            << "";
        QTest::newRow("short number: its digits as a three-digit prefix") << "(812)34"
                                                                          << "Короткий";
    }
    void district()
    {
        QFETCH(QString, phone);
        QFETCH(QString, zone);
        // A row holds a three-digit prefix and, after the dash, the digits that must follow. For
        // 325-5000 the 5 lies in 5..9, giving the second row; 325-4999 has a 4 and gives the
        // first. A bound's length sets how many digits are read: 350-4512 tests 45 against 45..46,
        // 350-9001 tests 9001 against 9000..9100. The single 312 row matches although 8 is outside
        // 0..4. For 345 the plain prefix wins over 345-7, and the short number 34 is looked up as
        // 034.
        open(QStringLiteral("DELETE FROM tblAtsZonesSpb; DELETE FROM tblAtsZonesMsk;"
                            "INSERT INTO tblAtsZonesSpb VALUES ('312-(0..4)', 'Один'),"
                            " ('325-(0..4)', 'Первый'), ('325-(5..9)', 'Второй'),"
                            " ('330-54', 'Пятьдесят четыре'), ('330-55', 'Пятьдесят пять'),"
                            " ('340-7', 'Семь'), ('340-8', 'Восемь'), ('345-7', 'Семь'), ('345', 'Весь'),"
                            " ('350-(3,45..46,9000..9100)', 'Список'), ('350-x', 'Никакой'), ('034', 'Короткий');"
                            "INSERT INTO tblAtsZonesMsk VALUES ('200', 'ЦАО');"));
        QCOMPARE(Db().districtOfPhone(phone), zone);
        // Read anew for every number.
        runForFirstValue(Db().connection(),
                         QStringLiteral("UPDATE tblAtsZonesSpb SET AtsZone='Новый' WHERE FirstNums='312-(0..4)'"));
        // One data row has looked up this very number just before, so there an answer remembered
        // from the first call would show up as the old name.
        QCOMPARE(Db().districtOfPhone(QStringLiteral("(812)3128000")), QStringLiteral("Новый"));
    }

private:
};

// The guiless main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestAdDatabaseMaintenance)
#include "tst_addatabasemaintenance.moc"
