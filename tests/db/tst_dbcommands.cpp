// karvista-cli update, clear, compact and new-db on real files.
#include "DbTestSupport.h"
#include "cli/CliCommand.h"
#include "db/UserSettings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>

#include <sys/stat.h>

namespace {

// What a command leaves for the tests to judge: its exit code and its error stream. Progress and
// done messages are looked for in err as well; standard output is not kept.
struct Run
{
    int rc = 0;
    QString err;
};

// Runs the command inside the test process through the two-argument overload, adding the program
// name in front of args. Standard input is empty, so nothing can be answered during the run.
Run runCli(const QStringList& args)
{
    QString in, out, err;
    QTextStream sin(&in), sout(&out), serr(&err);
    CliStreams streams{sin, sout, serr};
    Run r;
    r.rc = runCli(QStringList{QStringLiteral("karvista-cli")} + args, streams);
    // QTextStream buffers its output, so without the flush err could still lack the last messages.
    serr.flush();
    r.err = err;
    return r;
}

// Reads one value with the plain SQLite interface on a read-only handle, so looking cannot change
// a file whose bytes are compared. A failed statement, no row and a NULL value all come back as an
// empty string.
QString scalar(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    // The statement is finalized first because sqlite3_close refuses to close a handle that still
    // has one. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return v;
}

// Two ads whose Model is not set, which lets the tests see update fill it and clear empty it
// again, and one setting that new-db either carries over or drops.
const QString kAds = QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES"
                                    " ('ВАЗ 2107, 1995 г.в., белый, 1500$, т. 312-45-67', 'Изрук', '', ''),"
                                    " ('ГАЗ 3110, 2001 г., черный, 4500$', 'Изрук', '', '');"
                                    "INSERT INTO tblSettings VALUES ('GridSort', 'Price');");

// A connection of another program on the file, holding what sql took
// (a write lock, a read transaction) until it is destroyed.
class Holder
{
public:
    Holder(const QString& path, const char* sql)
    {
        sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        // A constructor has no result to return, so ok says whether the lock was really taken. A
        // test has to check it, or it might run against a file nobody holds.
        ok = sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~Holder()
    {
        // Ends the transaction explicitly, so the lock is gone before the handle is closed.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_db);
    }
    bool ok = false;

private:
    sqlite3* m_db = nullptr;
};

// One INSERT with n rows; n must be at least 1, as an empty VALUES list is not valid SQL. The
// years repeat from 1980 to 2004 (i = 24 gives 2004, i = 25 gives 1980 again), while the running
// number keeps each text different.
QString manyAds(int n)
{
    QStringList values;
    for (int i = 0; i < n; ++i)
        values << QStringLiteral("('ВАЗ 2107, %1 г.в., белый, 1500$, т. 312-45-67 и ещё немного текста, чтобы "
                                 "объявления заняли много страниц файла №%2', 'Изрук', '', '')")
                      .arg(1980 + i % 25)
                      .arg(i);
    return QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2) VALUES ") + values.join(QLatin1Char(',')) +
           QLatin1Char(';');
}

} // namespace

// Each test builds a database file, runs a command on it and checks three things: the exit code,
// the messages, and the file itself, often byte for byte. Exit code 1 stands for a command that
// failed on its database or condition, 2 for a file refused as not being a current ad database or
// for a missing argument.
class TestDbCommands : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The settings live in the temporary directory during a test, so a run neither reads nor
        // changes those of the person running it.
        UserSettings::instance().setFile(m_dir->filePath(QStringLiteral("user.ini")));
        m_path = m_dir->filePath(QStringLiteral("ads.sqlite"));
    }
    void cleanup()
    {
        // The settings are turned away from user.ini before the directory that holds it is
        // removed.
        UserSettings::instance().setFile(QString());
        m_dir.reset();
    }

    void updateAndClear()
    {
        QVERIFY(makeDb(m_path, kAds));
        // The condition limits the update to the second ad. The first must stay unfilled until the
        // run without a condition, which takes every row.
        Run r = runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path, QStringLiteral("--where"),
                        QStringLiteral("ID=2")});
        QCOMPARE(r.rc, 0);
        QVERIFY(r.err.contains(QStringLiteral("Заполняем вычисляемые поля... (0%)")));
        QVERIFY(r.err.contains(QStringLiteral("Заполнили.")));
        QVERIFY(scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=2")).isEmpty());
        QCOMPARE(runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path}).rc, 0);
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());
        // The user's remembered database is not changed by the tool.
        QVERIFY(!UserSettings::instance().contains(UserSettings::Key::CurrentDb));

        r = runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path, QStringLiteral("--where"),
                    QStringLiteral("NoSuchColumn=1")});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.err.contains(QStringLiteral("update: ошибочное условие")));

        QCOMPARE(runCli({QStringLiteral("clear"), QStringLiteral("--db"), m_path}).rc, 0);
        // Model<>'' is not true for NULL either, so the count finds only rows that still carry a
        // model, whichever way clear empties them.
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model<>''")), QStringLiteral("0"));
    }

    // With no one to ask, a file that is not a current database is refused
    // untouched with the exit code of a file that is not an ad database (2);
    // --force opens it as Yes would.
    void refusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("update") << "update";
        QTest::newRow("clear") << "clear";
        QTest::newRow("compact") << "compact";
    }
    void refusals()
    {
        QFETCH(QString, command);
        // Setting the version to 4 makes the file an ad database that is not current: refused
        // without --force, accepted with it in the last check.
        QVERIFY(makeDb(
            m_path, kAds + QStringLiteral("UPDATE tblSettings SET SettingValue='4' WHERE SettingName='DbVersion';")));
        const QByteArray before = fileBytes(m_path);
        Run r = runCli({command, QStringLiteral("--db"), m_path});
        QCOMPARE(r.rc, 2);
        QVERIFY(r.err.contains(QStringLiteral("--force")));
        QCOMPARE(fileBytes(m_path), before);

        const QString junk = m_dir->filePath(QStringLiteral("junk.sqlite"));
        writeBytes(junk, QByteArray(4096, 'x'));
        // --force does not help here: 4096 bytes of x carry no SQLite header, so there is no
        // database to open, and the file must not be overwritten with one.
        r = runCli({command, QStringLiteral("--db"), junk, QStringLiteral("--force")});
        QCOMPARE(r.rc, 2);
        QCOMPARE(fileBytes(junk), QByteArray(4096, 'x'));

        r = runCli({command, QStringLiteral("--db"), m_dir->filePath(QStringLiteral("missing.sqlite"))});
        QCOMPARE(r.rc, 2);

        QCOMPARE(runCli({command, QStringLiteral("--db"), m_path, QStringLiteral("--force")}).rc, 0);
    }

    void compactAndNewDb()
    {
        QVERIFY(makeDb(m_path, kAds));
        QCOMPARE(runCli({QStringLiteral("compact"), QStringLiteral("--db"), m_path}).rc, 0);

        const QString kept = m_dir->filePath(QStringLiteral("kept.sqlite"));
        const QString reset = m_dir->filePath(QStringLiteral("reset.sqlite"));
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), kept,
                         QStringLiteral("--keep-settings")})
                     .rc,
                 0);
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), reset}).rc,
                 0);
        // The kept file has the three settings rows, the reset one a single row. The ads are left
        // behind in both cases, and the source still has its two.
        QCOMPARE(scalar(kept, QStringLiteral("SELECT COUNT(*) FROM tblSettings")), QStringLiteral("3"));
        QCOMPARE(scalar(reset, QStringLiteral("SELECT COUNT(*) FROM tblSettings")), QStringLiteral("1"));
        QCOMPARE(scalar(reset, QStringLiteral("SELECT COUNT(*) FROM tblAd")), QStringLiteral("0"));
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd")), QStringLiteral("2"));

        // A source that is also the target is refused by the command with 1, while leaving out
        // --to altogether is a usage error with 2.
        Run r = runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), m_path});
        QCOMPARE(r.rc, 1);
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path}).rc, 2);
    }

    // Another program holds the file: a write lock for the writing commands,
    // an exclusive one for the reading ones. After the busy timeout each
    // says the file is busy, exits 1, never says done, and writes nothing.
    void busyFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("lock");
        // BEGIN IMMEDIATE keeps other writers out but still lets them read, which is enough to
        // stop update and clear. The reading commands would get past it, so they need BEGIN
        // EXCLUSIVE.
        QTest::newRow("update") << "update"
                                << "BEGIN IMMEDIATE";
        QTest::newRow("clear") << "clear"
                               << "BEGIN IMMEDIATE";
        QTest::newRow("export") << "export"
                                << "BEGIN EXCLUSIVE";
        QTest::newRow("condition") << "condition"
                                   << "BEGIN EXCLUSIVE";
    }
    void busyFile()
    {
        QFETCH(QString, command);
        QFETCH(QString, lock);
        QVERIFY(makeDb(m_path, kAds));
        // Filling the rows first gives clear something to remove, so a write that slipped through
        // would show in the bytes.
        QCOMPARE(runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path}).rc, 0);
        const QByteArray before = fileBytes(m_path);
        Run r;
        {
            // The holder lives only in this block, so the lock is released before the checks
            // begin.
            Holder holder(m_path, lock.toUtf8().constData());
            QVERIFY(holder.ok);
            r = runCli({command, QStringLiteral("--db"), m_path});
        }
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(m_path) && r.err.contains(QStringLiteral("файл занят другой программой")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("Заполнили.")));
        QVERIFY(!r.err.contains(QStringLiteral("Очистили.")));
        // A busy file must not be mistaken for a file of the wrong kind, which would have its own
        // message and exit code.
        QVERIFY(!r.err.contains(QStringLiteral("not an ad database")));
        QCOMPARE(fileBytes(m_path), before);
    }

    // A reader that holds its transaction for a while is waited for: every
    // row is filled and cleared.
    void readerIsWaitedFor()
    {
        QVERIFY(makeDb(m_path, manyAds(3000)));
        // The order matters: update fills the rows first, so that clear has work to do and the
        // count after the loop can tell whether it was done.
        for (const QString& command : {QStringLiteral("update"), QStringLiteral("clear")}) {
            // Set by the reader once its SELECT has taken the read lock. Without waiting for it,
            // the command could finish before the reader had begun and the test would prove
            // nothing.
            std::atomic<bool> reading{false};
            std::thread reader([&] {
                sqlite3* db = nullptr;
                sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
                sqlite3_exec(db, "BEGIN; SELECT COUNT(*) FROM tblAd;", nullptr, nullptr, nullptr);
                reading = true;
                // The hold has to end before the command's busy timeout runs out; a longer one
                // would turn the wait into a busy error.
                std::this_thread::sleep_for(std::chrono::milliseconds(1500));
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(db);
            });
            while (!reading)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const Run r = runCli({command, QStringLiteral("--db"), m_path});
            // Joined before the check, because a failing QVERIFY2 returns from the function and
            // destroying a thread that is still joinable ends the whole program.
            reader.join();
            QVERIFY2(r.rc == 0, qPrintable(r.err));
        }
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model<>''")), QStringLiteral("0"));
        QCOMPARE(runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path}).rc, 0);
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL OR Model=''")),
                 QStringLiteral("0"));
    }

    // Two updates of one file at once (two processes): each waits for the
    // other's batches, both succeed, no row is left unfilled.
    void twoUpdatesAtOnce()
    {
        // So many rows keep both updates at work long enough to overlap.
        QVERIFY(makeDb(m_path, manyAds(20000)));
        QProcess first, second;
        // Both processes are started before either is waited for. KARVISTA_BIN_DIR must be a
        // string literal set by the build, since it is joined to the file name at compile time.
        for (QProcess* p : {&first, &second})
            p->start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
                     {QStringLiteral("update"), QStringLiteral("--db"), m_path});
        for (QProcess* p : {&first, &second}) {
            // Two minutes in place of Qt's default of 30 seconds, as each process may spend time
            // waiting for the other.
            QVERIFY(p->waitForFinished(120000));
            QVERIFY2(p->exitCode() == 0, p->readAllStandardError().constData());
        }
        QCOMPARE(scalar(m_path, QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model IS NULL OR Model=''")),
                 QStringLiteral("0"));
    }

    // Only a row the database refuses for its content is passed over, and
    // the count is said; a clear whose second statement fails leaves every
    // row as it was.
    void refusedRows()
    {
        // The trigger aborts an update of Model for the second ad only, so the first must still be
        // filled. The run counts as a success with exit code 0, and the message ends with the
        // number of rows refused, here 1.
        QVERIFY(makeDb(m_path, kAds + QStringLiteral("CREATE TRIGGER noModel BEFORE UPDATE OF Model ON tblAd "
                                                     "WHEN NEW.ID=2 BEGIN SELECT RAISE(ABORT, 'no'); END;")));
        Run r = runCli({QStringLiteral("update"), QStringLiteral("--db"), m_path});
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.err.contains(QStringLiteral("База данных не приняла значения объявлений, они остались как были: 1")),
                 qPrintable(r.err));
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());

        // An empty string from execOnFile means the SQL went through. The new trigger has no WHEN
        // clause, so it stops any update that sets PriceCurrency, whichever row it touches.
        QCOMPARE(
            execOnFile(m_path,
                       QStringLiteral(
                           "DROP TRIGGER noModel; CREATE TRIGGER noCurrency BEFORE UPDATE OF PriceCurrency ON tblAd "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END;")),
            QString());
        r = runCli({QStringLiteral("clear"), QStringLiteral("--db"), m_path});
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(m_path) && r.err.contains(QStringLiteral("refused")), qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("Очистили.")));
        // A model that is still there shows that clear was undone as a whole. Unlike update, it
        // does not pass over what the database refuses.
        QVERIFY(!scalar(m_path, QStringLiteral("SELECT Model FROM tblAd WHERE ID=1")).isEmpty());
    }

    // One damaged page: the file is refused on open with the engine's
    // finding, and nothing is written to it; the commands that only read
    // refuse it the same way.
    void damagedFile_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("more");
        QTest::newRow("update") << "update" << QStringList();
        QTest::newRow("clear") << "clear" << QStringList();
        QTest::newRow("compact") << "compact" << QStringList();
        QTest::newRow("export") << "export" << QStringList();
        QTest::newRow("condition") << "condition" << QStringList();
        QTest::newRow("analyse") << "analyse" << QStringList();
        // LABELLED stands for a path that is not known yet: Qt Test calls the data function before
        // init(), which creates the directory. The test puts the real path in.
        QTest::newRow("truth") << "truth" << QStringList{QStringLiteral("LABELLED")};
    }
    void damagedFile()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, more);
        const QString labelled = m_dir->filePath(QStringLiteral("labelled.jsonl"));
        QFile file(labelled);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // One well-formed line, so that the truth command has a usable input file and the database
        // is what makes it fail.
        file.write("{\"ad\":\"ВАЗ 2107, 1995 г.в.\",\"truth\":{\"year\":\"1995\"}}\n");
        file.close();
        more.replaceInStrings(QStringLiteral("LABELLED"), labelled);
        QVERIFY(makeDb(m_path, manyAds(400)));
        QByteArray bytes = fileBytes(m_path);
        const int pageSize = scalar(m_path, QStringLiteral("PRAGMA page_size")).toInt();
        QVERIFY(pageSize >= 512);
        const int pages = static_cast<int>(bytes.size() / pageSize);
        QVERIFY(pages > 10);
        // A page of tblAd's rows in the middle of the file.
        const QString page = scalar(m_path, QStringLiteral("SELECT MAX(pageno) FROM dbstat WHERE name='tblAd' "
                                                           "AND pagetype='leaf'"));
        // dbstat exists only in SQLite builds that enable it. Where it is absent, scalar() returns
        // an empty string and the middle page of the file is taken instead.
        const int target = page.isEmpty() ? pages / 2 : page.toInt() - 3;
        // Pages count from 1, so with 4096-byte pages page 20 starts at 19 * 4096 = 77824. The 8
        // skips the header of a leaf page, and the 200 bytes then fall on the list of two-byte
        // cell offsets behind it. Each becomes 0xEEEE, or 61166, which points beyond such a page.
        bytes.replace((target - 1) * pageSize + 8, 200, QByteArray(200, '\xEE'));
        writeBytes(m_path, bytes);
        const Run r = runCli(QStringList{command, QStringLiteral("--db"), m_path} + more);
        QCOMPARE(r.rc, 1);
        QVERIFY2(r.err.contains(QStringLiteral("Не удалось открыть файл БД ") + m_path +
                                QStringLiteral(": файл базы данных повреждён")),
                 qPrintable(r.err));
        QVERIFY(!r.err.contains(QStringLiteral("Заполнили.")));
        QCOMPARE(fileBytes(m_path), bytes);
    }

    // An existing target is replaced only with --force; scratch files left
    // by a killed run are removed; a new file follows the user's umask.
    void newDbTarget()
    {
        QVERIFY(makeDb(m_path, kAds));
        const QString target = m_dir->filePath(QStringLiteral("target.sqlite"));
        // The existing target is a real ad database with rows, so both the refusal and the later
        // replacement can be seen in its contents.
        QVERIFY(makeDb(target, kAds));
        const QByteArray before = fileBytes(target);
        Run r = runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), target});
        QCOMPARE(r.rc, 1);
        QVERIFY(r.err.contains(QStringLiteral("--force")));
        QCOMPARE(fileBytes(target), before);

        // A process that has ended left its scratch copy; a running one's stays.
        QProcess gone;
        gone.start(QStringLiteral("true"));
        QVERIFY(gone.waitForStarted());
        // The id is read between start and finish, because QProcess reports 0 once the process has
        // ended. Afterwards the number belongs to a process known to be gone.
        const qint64 gonePid = gone.processId();
        QVERIFY(gone.waitForFinished());
        // A scratch name carries the target's name, the id of the process that made it and six
        // letters. The id is what tells a leftover from a copy still in use.
        const QString stale = m_dir->filePath(QStringLiteral(".target.sqlite.%1.AbCdEf.tmp").arg(gonePid));
        const QString staleJournal = stale + QStringLiteral("-journal");
        const QString live =
            m_dir->filePath(QStringLiteral(".target.sqlite.%1.XyZxYz.tmp").arg(QCoreApplication::applicationPid()));
        // The live file bears the id of the test process, which is also the one running the
        // command, since runCli works in-process.
        for (const QString& f : {stale, staleJournal, live})
            writeBytes(f, "x");
        QCOMPARE(runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), target,
                         QStringLiteral("--force")})
                     .rc,
                 0);
        QCOMPARE(scalar(target, QStringLiteral("SELECT COUNT(*) FROM tblAd")), QStringLiteral("0"));
        QVERIFY(!QFileInfo::exists(stale));
        QVERIFY(!QFileInfo::exists(staleJournal));
        QVERIFY(QFileInfo::exists(live));
        // Only the live copy may remain, so the command has to remove its own scratch file as well
        // as the stale pair.
        QCOMPARE(QDir(m_dir->path()).entryList({QStringLiteral(".target.sqlite.*")}, QDir::Files | QDir::Hidden),
                 QStringList{QFileInfo(live).fileName()});

        // The umask belongs to the whole process, so it reaches the command run in-process. It is
        // put back before the first check, as a failing check would leave the function with it
        // still changed.
        const mode_t old = ::umask(022);
        const QString fresh = m_dir->filePath(QStringLiteral("fresh.sqlite"));
        r = runCli({QStringLiteral("new-db"), QStringLiteral("--from"), m_path, QStringLiteral("--to"), fresh});
        ::umask(old);
        QCOMPARE(r.rc, 0);
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(fresh).constData(), &st), 0);
        // 0666 without the bits of 022 is 0644. The mask 0777 drops the file type bits that
        // st_mode also holds.
        QCOMPARE(st.st_mode & 0777, mode_t(0644));
    }

private:
    // Held by pointer so that init() can make a new directory for each test and cleanup() can
    // delete it with its files.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

// Runs without a GUI; the QCoreApplication it creates also supplies the process id used in
// newDbTarget().
QTEST_GUILESS_MAIN(TestDbCommands)
#include "tst_dbcommands.moc"
