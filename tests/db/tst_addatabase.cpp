// The database object: opening with its questions and refusals, settings,
// counting and deleting, statements with bound values.
#include "DbTestCase.h"
#include "DbTestSupport.h"
#include "db/TableColumns.h"
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"
#include "tests/support/ScriptedUserIo.h"

#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {
// Tests the database object behind Db() on real SQLite files, looking both at its state and at
// what it told the user, which ScriptedUserIo records. Db() is the same object in every test, so
// init gives each one a new folder, settings file and scripted user, and cleanup closes the
// connection. The usual path is makeDb at m_path with extra SQL for the case, connectToDb, then
// checks through runForFirstValue or the file's bytes. Answers and file names have to be queued in
// m_io before the call that asks for them.
const QString kVersionQuestion =
    QStringLiteral("Данная база данных старой версии или вообще не является достоверной.\rПрограмма не будет "
                   "работать корректно. Все равно попробовать открыть ее? [default No]");
}

class TestAdDatabase : public DbTestCase
{
    Q_OBJECT
private slots:
    // Test mode moves the standard locations to a separate place. firstStartCopiesDemo deletes the
    // application's data folder and must not meet the user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Qt Test runs init and cleanup around each test function, and around each data row of it, so
    // rows do not see each other's files either.
    void init() { setUpDb(); }
    // Runs after a failed test too, so a connection it left open is not carried into the next one.
    void cleanup() { tearDownDb(); }

    void connectOpensCurrentVersion()
    {
        QVERIFY(makeDb(m_path));
        // Set first, so that the check further down shows connectToDb clearing it.
        Db().setCompactNeeded(true);
        // connectToDb takes its argument by reference and may write the path the user chose into
        // it, so it gets a copy and m_path stays as it is.
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        QCOMPARE(Db().filePath(), m_path);
        // defaultDatabasePath gives this stored path back when there is one, so a successful open
        // also decides what the next start opens.
        QCOMPARE(UserSettings::instance().get(UserSettings::Key::CurrentDb), m_path);
        QCOMPARE(m_io->databasePanel, m_path);
        QCOMPARE(m_io->gridOpened, 1);
        QVERIFY(!Db().compactNeeded());
        QVERIFY(m_io->questions.isEmpty());
        QVERIFY(!m_io->busy);

        Db().closeConnection();
        QCOMPARE(m_io->gridClosed, 1);
        QVERIFY(Db().filePath().isEmpty());
        Db().closeConnection(); // nothing open: nothing happens
        // The count stays at 1: a close with nothing open must not tell the window again.
        QCOMPARE(m_io->gridClosed, 1);
    }

    void connectMissingFile()
    {
        // With a known earlier value in place, a failed open that overwrites the stored choice is
        // noticed.
        UserSettings::instance().set(UserSettings::Key::CurrentDb, QStringLiteral("/before"));
        QString name = m_dir->filePath(QStringLiteral("nothing.sqlite"));
        Db().connectToDb(name);
        QVERIFY(!Db().isOpen());
        QVERIFY(Db().filePath().isEmpty());
        QCOMPARE(m_io->notices, QStringList{QStringLiteral("Не найден файл БД. Вам надо открыть файл БД вручную.")});
        QCOMPARE(UserSettings::instance().get(UserSettings::Key::CurrentDb), QStringLiteral("/before"));
        // SQLite's default way of opening creates a missing file, so this fails if the path is
        // ever handed to it like that.
        QVERIFY(!QFile::exists(name));
    }

    void connectEmptyPathAsks()
    {
        QVERIFY(makeDb(m_path));
        QString name;
        // Answers the file dialog that an empty path leads to; the choice comes back through name.
        m_io->fileNames.enqueue(m_path);
        Db().connectToDb(name);
        QCOMPARE(name, m_path);
        QVERIFY(Db().isOpen());

        // Cancelled: the silent error, and the open database stays open.
        QString none;
        // No file name is queued any more, which counts as Cancel in the dialog.
        try {
            Db().connectToDb(none);
            QFAIL("no error");
        } catch (const KvError& e) {
            QCOMPARE(e.kind(), KvError::Kind::DialogCancelled);
        }
        // The dialog has to come before the old connection is closed, or Cancel would cost the
        // user the database that was open.
        QCOMPARE(Db().filePath(), m_path);
    }

    // Three ways for the version not to be the expected one: another number, no row, no table. All
    // lead to the same question, so a version that cannot be read counts as a wrong one and not as
    // an error.
    void connectWrongVersion_data()
    {
        QTest::addColumn<QString>("sql");
        // There is no WHERE, so every setting becomes 4, DbVersion among them.
        QTest::newRow("old version") << "UPDATE tblSettings SET SettingValue='4'";
        QTest::newRow("no version row") << "DELETE FROM tblSettings";
        QTest::newRow("no settings table") << "DROP TABLE tblSettings";
    }
    void connectWrongVersion()
    {
        QFETCH(QString, sql);
        QVERIFY(makeDb(m_path, sql));
        // Compared after the refusal: nothing may be written to the file before the user has
        // agreed to open it.
        const QByteArray before = fileBytes(m_path);
        QString name = m_path;
        // With No, connectToDb returns normally and throws nothing, as the user's own refusal is
        // not a failure.
        m_io->answers.enqueue(false);
        Db().connectToDb(name);
        QCOMPARE(m_io->questions, QStringList{kVersionQuestion});
        QVERIFY(!Db().isOpen());
        QVERIFY(Db().filePath().isEmpty());
        QVERIFY(m_io->databasePanel.isEmpty());
        QCOMPARE(m_io->gridOpened, 0);
        QCOMPARE(m_io->statusText(), QStringLiteral("Готово"));
        QCOMPARE(fileBytes(m_path), before);
        // Each test has a new settings file, so not even an entry for the key may be there after a
        // refusal.
        QVERIFY(!UserSettings::instance().contains(UserSettings::Key::CurrentDb));

        // The same file again, now with Yes: the earlier No leaves nothing behind that stops a
        // second try.
        m_io->answers.enqueue(true);
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        QCOMPARE(Db().filePath(), m_path);
    }

    // Files that are no database of ours: a clear error or the version
    // question, nothing left open, not a byte changed.
    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("question");
        QByteArray random(8192, '\0');
        // A fixed formula gives the same mixed bytes on every run, so a failure can be repeated.
        // The largest product, 8191 * 7919, is about 65 million and fits an int. The first two
        // bytes are 13 and 7932 % 251 = 151, which is not how a SQLite file begins.
        for (int i = 0; i < random.size(); ++i)
            random[i] = static_cast<char>((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << random << false;
        QTest::newRow("short text") << QByteArray("hello") << false;
        // SQLite takes an empty file for a valid database without tables, so it opens and fails
        // only at the version, like the last row.
        QTest::newRow("empty file") << QByteArray() << true;
        // truncate and plain are not contents but keys, for which badFiles builds the file itself.
        // It cannot be done here, because Qt Test calls the data function before init has set up
        // m_path.
        QTest::newRow("truncated database") << QByteArray("truncate") << false;
        QTest::newRow("SQLite without our tables") << QByteArray("plain") << true;
    }
    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, question);
        if (bytes == "truncate") {
            QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('a'), ('b'), ('c')")));
            const QByteArray whole = fileBytes(m_path);
            QFile::remove(m_path);
            // The header survives but the tail is gone. Half of a whole number of pages plus 100
            // bytes is never a page boundary, so the cut falls inside a page.
            writeBytes(m_path, whole.left(whole.size() / 2 + 100));
        } else if (bytes == "plain") {
            // execOnFile opens without the flag that creates files, so an empty one has to be
            // there first.
            writeBytes(m_path, QByteArray());
            QVERIFY(execOnFile(m_path, QStringLiteral("CREATE TABLE other (x)")).isEmpty());
        } else {
            writeBytes(m_path, bytes);
        }
        const QByteArray before = fileBytes(m_path);
        // Another database is open before: it stays open, in the panel too.
        QString good = m_dir->filePath(QStringLiteral("good.sqlite"));
        QVERIFY(makeDb(good));
        Db().connectToDb(good);
        QCOMPARE(m_io->databasePanel, good);
        QString name = m_path;
        bool thrown = false;
        try {
            Db().connectToDb(name); // the question gets No
        } catch (const KvError& e) {
            thrown = true;
            QVERIFY(e.description().contains(m_path));
            // DialogCancelled is the silent kind: a bad file reported that way would fail without
            // the user being told.
            QVERIFY(e.kind() != KvError::Kind::DialogCancelled);
        }
        // Each file goes exactly one way: an error and no question, or a question and no error.
        QCOMPARE(thrown, !question);
        QCOMPARE(m_io->questions.size(), question ? 1 : 0);
        QVERIFY(Db().isOpen());
        QCOMPARE(Db().filePath(), good);
        QCOMPARE(m_io->databasePanel, good);
        // Qt keeps a connection in this list until it is removed by name, so one opened to try the
        // bad file must be removed on both ways out.
        QCOMPARE(QSqlDatabase::connectionNames(), QStringList{QStringLiteral("karvista")});
        // A query that works shows more than isOpen(): the old connection is still usable.
        QVERIFY(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd")).isValid());
        QCOMPARE(fileBytes(m_path), before);
        QVERIFY(!m_io->busy);
    }

    // A file of this version made before the columns and tables added since
    // gets them on open (columns at the end of tblAd), with its rows and
    // DbVersion as they were.
    void olderFileGetsNewColumns()
    {
        // The present schema is built and then cut back. The file so has an older shape while its
        // DbVersion stays 5, and no version question comes up.
        QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper) VALUES ('ВАЗ 2107, 1995 г.', 'Изрук');"
                                              "ALTER TABLE tblAd DROP COLUMN FirstPrice;"
                                              "ALTER TABLE tblAd DROP COLUMN FirstSeen;"
                                              "ALTER TABLE tblAd DROP COLUMN Dealer;"
                                              "ALTER TABLE tblAd DROP COLUMN PhoneAds;"
                                              "ALTER TABLE tblAd DROP COLUMN PriceDeviation;"
                                              "ALTER TABLE tblAd DROP COLUMN FairPrice;"
                                              "ALTER TABLE tblAd DROP COLUMN PriceUsd;"
                                              "ALTER TABLE tblAd DROP COLUMN SourceUrl;"
                                              "ALTER TABLE tblAd DROP COLUMN CityCode;"
                                              "DROP TABLE tblColors;"
                                              "DROP TABLE tblWatch;")));
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
        QStringList columns;
        for (const TableColumn& c : tableColumns(Db().connection(), QStringLiteral("tblAd")))
            columns << c.name;
        // Nine columns were dropped, so the last ten are compared: Favorites, which was kept, and
        // then the nine in the order they are added, the reverse of the drops above.
        QCOMPARE(columns.mid(columns.size() - 10),
                 (QStringList{QStringLiteral("Favorites"), QStringLiteral("CityCode"), QStringLiteral("SourceUrl"),
                              QStringLiteral("PriceUsd"), QStringLiteral("FairPrice"), QStringLiteral("PriceDeviation"),
                              QStringLiteral("PhoneAds"), QStringLiteral("Dealer"), QStringLiteral("FirstSeen"),
                              QStringLiteral("FirstPrice")}));
        // The old row must hold empty texts in the new columns: a NULL in either one would make
        // the whole joined value NULL.
        QCOMPARE(runForFirstValue(Db().connection(),
                                  QStringLiteral("SELECT CityCode || '|' || SourceUrl || '|' || Ad FROM tblAd"))
                     .toString(),
                 QStringLiteral("||ВАЗ 2107, 1995 г."));
        QCOMPARE(Db().settings().value(QStringLiteral("DbVersion"), QString()), QStringLiteral("5"));
        // A table it lacks comes back with its index and its reference rows.
        QVERIFY(runForFirstValue(Db().connection(),
                                 QStringLiteral("SELECT count(*) FROM tblColors WHERE ColorName='белый'"))
                    .toInt() > 0);
        // SQLite drops a table's indexes along with it, so they need statements of their own when
        // the table is made again.
        QCOMPARE(runForFirstValue(Db().connection(),
                                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='idxColorsName'"))
                     .toInt(),
                 1);
        // The watch list comes back empty, with its columns and its index.
        QStringList watchColumns;
        for (const TableColumn& c : tableColumns(Db().connection(), QStringLiteral("tblWatch")))
            watchColumns << c.name;
        QCOMPARE(watchColumns,
                 (QStringList{QStringLiteral("ID"), QStringLiteral("Url"), QStringLiteral("Title"),
                              QStringLiteral("EveryMinutes"), QStringLiteral("AllPages"), QStringLiteral("TurnOn"),
                              QStringLiteral("LastRun"), QStringLiteral("LastFound"), QStringLiteral("LastNew"),
                              QStringLiteral("LastError")}));
        QCOMPARE(runForFirstValue(Db().connection(),
                                  QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name='idxWatchUrl'"))
                     .toInt(),
                 1);
        Db().closeConnection();
        // Opened again, nothing more is added.
        Db().connectToDb(name);
        // The additions must go by what the file lacks, as SQLite refuses to add a column that is
        // there already.
        QCOMPARE(tableColumns(Db().connection(), QStringLiteral("tblAd")).size(), columns.size());
    }

    void lockedFile()
    {
        QVERIFY(makeDb(m_path));
        const QByteArray before = fileBytes(m_path);
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        // Takes the lock at once instead of at the first write. With SQLite's rollback journal it
        // keeps other connections from reading too, so not even the version can be read. That has
        // to end in an error, not in the version question.
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QString name = m_path;
        QVERIFY_THROWS_EXCEPTION(KvError, Db().connectToDb(name));
        QVERIFY(!Db().isOpen());
        // Nothing was written in this transaction, so a change in the bytes below could only come
        // from connectToDb.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(fileBytes(m_path), before);
    }

    // A file that cannot be written (read-only media, no write permission)
    // is opened for reading: the panel says so, the ads are read, the
    // filter rows and settings the window writes while browsing live with
    // the connection, a write to the ads is refused, and the file stays as
    // it was. A caller that must write gets today's refusal.
    void readOnlyFile()
    {
        QVERIFY(
            makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('ВАЗ 2107'), ('ГАЗ 3110');"
                                          "INSERT INTO tblAdFilters (Field, Op, Value) VALUES ('Цена', '<', '5');")));
        const QByteArray before = fileBytes(m_path);
        {
            // The block around it ends the guard before cleanup removes the folder, since an
            // immutable file could not be deleted.
            ReadOnlyFile readOnly(m_path);
            if (!readOnly.made())
                QSKIP("file permissions do not bind the superuser and chattr is not available");
            // Made after m_io, this scripted user is the one that hears from Db() within the
            // block, so the panel is checked on io.
            ScriptedUserIo io;
            QString name = m_path;
            Db().connectToDb(name);
            QVERIFY(Db().isOpen());
            QVERIFY(Db().isReadOnly());
            QCOMPARE(io.databasePanel, QFileInfo(m_path).absoluteFilePath() + QStringLiteral(" (только для чтения)"));
            QCOMPARE(Db().countTotalAds(), 2);
            const QSqlDatabase con = Db().connection();
            QVERIFY(QSqlQuery(con).exec(QStringLiteral("INSERT INTO tblAdFilters (Field, Op, Value) "
                                                       "VALUES ('Год', '>', '1990')")));
            // Two rows are the file's own filter and the new one, so the filters were carried over
            // and not started empty.
            QCOMPARE(runForFirstValue(con, QStringLiteral("SELECT COUNT(*) FROM tblAdFilters")).toInt(), 2);
            QVERIFY(QSqlQuery(con).exec(
                QStringLiteral("INSERT INTO tblSettings (SettingName, SettingValue) VALUES ('x', 'y')")));
            // The ads are closed to plain SQL on this connection as well, not just to the methods
            // of the database object.
            QVERIFY(!QSqlQuery(con).exec(QStringLiteral("UPDATE tblAd SET UserNotes = 'z'")));
            bool refused = false;
            try {
                Db().deleteAds(QStringLiteral("1"));
            } catch (const KvError& e) {
                refused = e.description().contains(QStringLiteral("нет права записи"));
            }
            QVERIFY(refused);
            Db().closeConnection();
            QVERIFY(!Db().isReadOnly());

            Db().setOpensReadOnly(false);
            QString message;
            try {
                Db().connectToDb(name);
            } catch (const KvError& e) {
                message = e.description();
            }
            // Set back before the comparisons: a failed QCOMPARE returns at once and would leave
            // the shared object with the flag off for later tests.
            Db().setOpensReadOnly(true);
            QCOMPARE(message, QStringLiteral("Не удалось открыть файл БД ") + name +
                                  QStringLiteral(": файл доступен только для чтения"));
            QVERIFY(!Db().isOpen());
        }
        QCOMPARE(fileBytes(m_path), before);
    }

    void settings()
    {
        QVERIFY(makeDb(m_path));
        QString name = m_path;
        Db().connectToDb(name);
        AdDatabase& db = Db();
        QCOMPARE(db.settings().value(QStringLiteral("DbVersion"), QStringLiteral("x")), QStringLiteral("5"));
        QCOMPARE(db.settings().value(QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));
        QCOMPARE(db.settings().value(QStringLiteral("Missing"), QString()), QString());
        const QString tricky = QStringLiteral("It's a \"deal\"");
        // Both kinds of quotes are in the text, which would break a statement it was simply pasted
        // into. Further down it serves as a setting's name too.
        db.settings().setValue(QStringLiteral("GridSort"), tricky);
        db.settings().setValue(QStringLiteral("GridSort"), tricky + QLatin1Char('!'));
        db.settings().setValue(QStringLiteral("GridSort"), QString()); // never stored
        db.settings().setValue(tricky, tricky);
        QCOMPARE(db.settings().value(QStringLiteral("GridSort"), QString()), tricky + QLatin1Char('!'));
        QCOMPARE(db.settings().value(tricky, QString()), tricky);
        // If the second write of GridSort had added a row instead of changing the first, this
        // would be 5.
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblSettings")).toInt(),
                 4); // two of the reference, two stored
        db.closeConnection();
        // Without a connection value gives the default, even for a name the file holds. It does
        // not throw, while runForFirstValue does.
        QCOMPARE(db.settings().value(QStringLiteral("DbVersion"), QStringLiteral("d")), QStringLiteral("d"));
        db.settings().setValue(QStringLiteral("X"), QStringLiteral("y")); // no connection: nothing
    }

    void runsStatementForFirstValue()
    {
        QVERIFY(makeDb(m_path));
        QString name = m_path;
        Db().connectToDb(name);
        // A semicolon, both kinds of quotes and a comment mark: the text comes through whole only
        // when it is bound as a value.
        const QString ad = QStringLiteral("Продаю ВАЗ; 'дешево'\" -- DROP TABLE tblAd");
        QVERIFY(!runForFirstValue(Db().connection(), QStringLiteral("INSERT INTO tblAd (Ad, Newspaper) VALUES (?, ?)"),
                                  {ad, QString()})
                     .isValid());
        // The pattern is in lower case and the ad has capitals. SQLite's own LIKE ignores case for
        // ASCII letters only, so the connection needs a comparison that knows Cyrillic.
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT Ad FROM tblAd WHERE Ad LIKE ?"),
                                  {QStringLiteral("%ваз%")})
                     .toString(),
                 ad);
        // The null QString bound in the insert was stored as NULL and not as an empty text.
        QVERIFY(runForFirstValue(Db().connection(), QStringLiteral("SELECT Newspaper FROM tblAd")).isNull());
        // No row gives an invalid QVariant. An invalid one is null as well, so a caller who must
        // tell a missing row from a NULL column has to ask isValid().
        QVERIFY(!runForFirstValue(Db().connection(), QStringLiteral("SELECT Ad FROM tblAd WHERE 0")).isValid());
        QCOMPARE(Db().countTotalAds(), 1);
        // The unique index refuses an ad stored before, but not empty texts.
        QVERIFY_THROWS_EXCEPTION(
            KvError, runForFirstValue(Db().connection(), QStringLiteral("INSERT INTO tblAd (Ad) VALUES (?)"), {ad}));
        runForFirstValue(Db().connection(), QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('')"));
        runForFirstValue(Db().connection(), QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('')"));
        // The first ad and the two empty ones; the refused repeat added nothing.
        QCOMPARE(Db().countTotalAds(), 3);
        // A literal, where a condition must be text, keeps every character.
        for (const QString& text : {QStringLiteral("It's a \"deal\""), QStringLiteral("''"), QStringLiteral("a'; --")})
            QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT ") + sqlText(text)).toString(), text);
        // A failed statement has to throw, as an invalid value would look like a query that found
        // no rows.
        QVERIFY_THROWS_EXCEPTION(KvError,
                                 runForFirstValue(Db().connection(), QStringLiteral("SELECT nothing FROM nowhere")));
        Db().closeConnection();
        QVERIFY_THROWS_EXCEPTION(KvError, runForFirstValue(Db().connection(), QStringLiteral("SELECT 1")));
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("ids");
        QTest::addColumn<int>("adsLeft");
        QTest::addColumn<int>("filtersLeft");
        // An empty list means everything, filters included, so a caller with nothing selected must
        // not pass its empty list on.
        QTest::newRow("empty list: every ad and filter") << "" << 0 << 0;
        // Ads 1 and 3 of the four go and two are left; with a list given, the filters are not
        // touched.
        QTest::newRow("two IDs") << "1, 3" << 2 << 2;
    }
    void deleting()
    {
        QFETCH(QString, ids);
        QFETCH(int, adsLeft);
        QFETCH(int, filtersLeft);
        QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('a'), ('b'), ('c'), ('d');"
                                              "INSERT INTO tblAdFilters (Field) VALUES ('Цена'), ('Год выпуска');")));
        QString name = m_path;
        Db().connectToDb(name);
        Db().deleteAds(ids);
        QCOMPARE(Db().countTotalAds(), adsLeft);
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAdFilters")).toInt(),
                 filtersLeft);
        // The text shown during the work has been replaced by the time deleteAds returns, so it
        // can only be found in the history.
        QVERIFY(m_io->statusHistory.contains(QStringLiteral("Удаление...")));
        QCOMPARE(m_io->statusText(), QStringLiteral("Готово"));
    }

    void deletingRefusesText()
    {
        QVERIFY(makeDb(m_path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('a'), ('b');"
                                              "INSERT INTO tblAdFilters (Field) VALUES ('Цена'), ('Марка авто');")));
        QString name = m_path;
        Db().connectToDb(name);
        // Pasted into a list in brackets, this text would close it and add a condition that is
        // true for every ad. It has to be refused before any statement runs.
        QVERIFY_THROWS_EXCEPTION(KvError, Db().deleteAds(QStringLiteral("1) OR (1=1")));
        QCOMPARE(Db().countTotalAds(), 2);
        Db().deleteFilters(QStringLiteral("2"));
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT Field FROM tblAdFilters")).toString(),
                 QStringLiteral("Цена"));
        // An empty list clears the filters but leaves the ads, while deleteAds with an empty list
        // clears both.
        Db().deleteFilters(QString());
        QCOMPARE(runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAdFilters")).toInt(), 0);
        QCOMPARE(Db().countTotalAds(), 2);
    }

    void firstStartCopiesDemo()
    {
        const QString program = m_dir->filePath(QStringLiteral("bin"));
        QDir().mkpath(program);
        const QString shipped = program + QStringLiteral("/DemoDatabase.sqlite");
        QVERIFY(makeDb(shipped));
        // QFile's copy takes the permissions along, so a copy of this read-only file needs the
        // owner's write permission added, which is checked below.
        QFile::setPermissions(shipped, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        const QByteArray shippedBytes = fileBytes(shipped);
        const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        // A copy left from before would be kept, and the shipped file would not be used at all.
        QDir(dataFolder).removeRecursively();

        const QString path = defaultDatabasePath(program);
        QVERIFY(path.startsWith(dataFolder));
        QCOMPARE(fileBytes(path), shippedBytes);
        QVERIFY(QFileInfo(path).permissions() & QFileDevice::WriteOwner);
        // A copy that is there already is kept.
        QVERIFY(execOnFile(path, QStringLiteral("INSERT INTO tblAd (Ad) VALUES ('mine')")).isEmpty());
        QCOMPARE(defaultDatabasePath(program), path);
        // The bytes still differ, so the second call did not put the demo over the ad inserted
        // here.
        QVERIFY(fileBytes(path) != shippedBytes);
        // A stored choice wins.
        UserSettings::instance().set(UserSettings::Key::CurrentDb, m_path);
        // No file was made at m_path in this test: a stored path is given back without a look at
        // the disk, and a missing file is left to connectToDb.
        QCOMPARE(defaultDatabasePath(program), m_path);
        QCOMPARE(fileBytes(shipped), shippedBytes);
        QDir(dataFolder).removeRecursively();
    }

private:
};

QTEST_GUILESS_MAIN(TestAdDatabase)
#include "tst_addatabase.moc"
