/*
 * Finds, creates, opens, upgrades and checks the database file of a collection. A path goes
 * through openDbConnection to become a named Qt connection, and the other functions then work on
 * that connection, while looksLikeSqliteFile and createDatabaseFromSchema need only the path. Both
 * the creation of a file and the upgrade of an older one draw on the same two SQL resources, so
 * they agree on the tables. The upgrade and the checks that need SQLite's own handle report
 * success when a connection has none. Failures come back as false or an empty value, with a text
 * for the user in error.
 */
#include "db/DbFile.h"

#include "db/ServerAddress.h"

#include "analysis/KvError.h"
#include "db/DbSettings.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "db/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <sqlite3.h>

#include <memory>

namespace {

// An unreadable resource gives the same empty text as an empty one, so a caller for whom the text
// is essential has to test for that.
QString resourceText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(f.readAll());
}

// Takes the most significant byte first: 0x40 0x00 gives 0x4000, which is 16384. With n above 4
// the leading bytes would be shifted out.
quint32 bigEndian(const unsigned char* p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Runs sql on db and gives the first column of every row as text.
QStringList column(sqlite3* db, const QByteArray& sql, const QByteArray& bind = QByteArray())
{
    QStringList out;
    const std::unique_ptr<Engine> engine = sqliteEngine(db);
    Statement st(*engine, sql);
    if (!st.prepared())
        return out;
    // A null array means no parameter; an empty but non-null one would still be bound.
    if (!bind.isNull())
        st.bindUtf8(1, bind);
    while (st.step())
        out << st.text(0);
    return out;
}

// The statements that give file the tables of schema.sql it lacks: each
// table with its indexes and its rows of reference.sql. Empty when it lacks
// none; the null array when the reference could not be built.
QByteArray missingTablesScript(sqlite3* file)
{
    // Lowered here and again at the comparison below, because SQLite matches table names without
    // regard to case.
    const QStringList have = column(file, "SELECT lower(name) FROM sqlite_master WHERE type='table'");
    // The full schema is built in memory and compared with the file, so the definitions and rows
    // to add are read from a real database and not parsed out of the SQL text.
    sqlite3* ref = nullptr;
    if (sqlite3_open_v2(":memory:", &ref, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(ref);
        return QByteArray();
    }
    const QByteArray build = (schemaSql() + QLatin1Char('\n') + referenceSql()).toUtf8();
    QByteArray script;
    if (sqlite3_exec(ref, build.constData(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(ref);
        return QByteArray();
    }
    // Rowid order repeats the order in which the schema creates its tables. SQLite's internal
    // tables are left out, as they cannot be created by a statement.
    const QStringList tables =
        column(ref, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY rowid");
    for (const QString& table : tables) {
        if (have.contains(table.toLower()))
            continue;
        const QByteArray name = table.toUtf8();
        // The term type='index' is 0 for the table and 1 for its indexes, so CREATE TABLE comes
        // first. Indexes SQLite makes by itself for a key have no SQL and are skipped; they return
        // with the table.
        for (const QString& sql : column(ref,
                                         "SELECT sql FROM sqlite_master WHERE tbl_name=?1 AND sql IS NOT NULL "
                                         "ORDER BY type='index', rowid",
                                         name))
            script += sql.toUtf8() + ";\n";
        // The reference rows, written out as literals by the engine itself.
        QStringList values;
        // The engine's quote() turns each value into an SQL literal: a text in quotes with inner
        // quotes doubled, a blob in hex, NULL as the bare word.
        for (const QString& c : column(ref, "SELECT name FROM pragma_table_info(?1) ORDER BY cid", name))
            values << QStringLiteral("quote(\"") + c + QStringLiteral("\")");
        if (values.isEmpty())
            continue;
        // For a table T with columns A and B this reads SELECT 'INSERT INTO T VALUES(' ||
        // quote("A") || ',' || quote("B") || ');' FROM T, so each row comes back as a finished
        // INSERT statement.
        const QByteArray rows = "SELECT 'INSERT INTO " + name + " VALUES(' || " +
                                values.join(QStringLiteral(" || ',' || ")).toUtf8() + " || ');' FROM " + name +
                                " ORDER BY rowid";
        for (const QString& insert : column(ref, rows))
            script += insert.toUtf8() + '\n';
    }
    sqlite3_close(ref);
    // Keeps the two outcomes apart: an empty, non-null array when nothing is lacking, since a null
    // one tells the caller that the reference failed.
    return script.isNull() ? QByteArray("") : script;
}

} // namespace

QString schemaSql()
{
    return resourceText(QStringLiteral(":/db/schema.sql"));
}

QString referenceSql()
{
    return resourceText(QStringLiteral(":/db/reference.sql"));
}

bool createDatabaseFromSchema(const QString& path, QString* error, bool withReference)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // With an existing file refused here, the removals on failure further down are aimed at the
    // file this call creates.
    if (QFileInfo::exists(path))
        return fail(QStringLiteral("Файл уже существует: ") + path);
    const QString schema = schemaSql();
    if (schema.isEmpty())
        return fail(QStringLiteral("Схема БД не найдена"));
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr) != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails, to carry the message, and that handle
        // must still be closed. It is null only when memory ran out.
        const QString why = QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        QFile::remove(path);
        return fail(why);
    }
    // Pages of 16 KiB hold a whole ad of up to about 2,000 characters in the
    // index on Ad without spilling to pages of its own, which with the
    // engine's default 4 KiB pages doubles the file for ads of today's length.
    sqlite3_exec(db, "PRAGMA page_size = 16384", nullptr, nullptr, nullptr);
    QString script = schema + QLatin1Char('\n');
    if (withReference)
        script += referenceSql() + QLatin1Char('\n');
    bool done = false;
    QString why;
    {
        // The block ends the transaction and the engine before the handle they use is closed.
        // Tables and reference rows go in together or not at all.
        const std::unique_ptr<Engine> engine = sqliteEngine(db);
        Transaction transaction(*engine);
        done = transaction.owns() && engine->exec(script.toUtf8());
        if (!done)
            why = transaction.owns() ? engine->errorText() : transaction.errorText();
        else if (!(done = transaction.commit()))
            why = transaction.errorText();
    }
    // Closed before the removal below, because Windows does not delete a file that is still open.
    sqlite3_close(db);
    if (!done) {
        QFile::remove(path);
        return fail(why);
    }
    return true;
}

// Judges the file by its size and its first 100 bytes, without the engine, so neither a lock nor a
// journal comes into play.
bool looksLikeSqliteFile(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return fail(f.errorString());
    const qint64 size = f.size();
    // SQLite takes an empty file for a database with no tables yet.
    if (size == 0)
        return true;
    const QByteArray header = f.read(100);
    // The signature is 16 bytes long, its closing zero byte included.
    if (header.size() < 100 || !header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return fail(QStringLiteral("файл не является базой данных SQLite"));
    const auto* h = reinterpret_cast<const unsigned char*>(header.constData());
    // The two bytes at offset 16 cannot hold 65536, so the format writes that page size as 1.
    quint32 pageSize = bigEndian(h + 16, 2);
    if (pageSize == 1)
        pageSize = 65536;
    // The page count at offset 28 holds only while the change counter at 24 equals the copy at 92;
    // a writer that does not maintain the count leaves them different, and the count is then
    // ignored.
    const quint32 pages = bigEndian(h + 28, 4);
    const bool pagesValid = pages > 0 && bigEndian(h + 24, 4) == bigEndian(h + 92, 4);
    // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 5000 & 4999
    // is not.
    if (pageSize < 512 || (pageSize & (pageSize - 1)) != 0)
        return fail(QStringLiteral("файл не является базой данных SQLite"));
    // Ten pages of 4096 bytes need 40960, so a file of 36864 has lost its end. The product is
    // taken in 64 bits, as it can exceed 32.
    if (pagesValid && static_cast<qint64>(pages) * pageSize > size)
        return fail(QStringLiteral("файл базы данных обрезан или повреждён"));
    // Applies even when the page count is not valid: 10000 bytes leave 1808 over after two pages
    // of 4096.
    if (size % pageSize != 0)
        return fail(QStringLiteral("файл базы данных обрезан или повреждён"));
    return true;
}

QSqlDatabase openDbConnection(const QString& connectionName, const QString& path, QString* error, bool readOnly)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        closeDbConnection(connectionName);
        return QSqlDatabase();
    };
    if (isServerAddress(path))
        return openServerConnection(connectionName, path, QString(), error);
    // Without this test SQLite would create an empty database at a mistyped path when opened for
    // writing.
    if (!QFileInfo::exists(path))
        return fail(QStringLiteral("Файл не найден: ") + path);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(kBusyTimeoutMs) +
                             (readOnly ? QStringLiteral(";QSQLITE_OPEN_READONLY") : QString()));
        if (!db.open())
            return fail(db.lastError().text());
        QString why;
        if (!installSqlFunctions(db, &why))
            return fail(why);
    }
    // The false keeps Qt from opening the connection again: it was opened in the block above and
    // is only looked up here.
    return QSqlDatabase::database(connectionName, false);
}

void closeDbConnection(const QString& connectionName)
{
    // An unknown name is no error, which lets openDbConnection call this on failures that come
    // before the connection is added.
    if (!QSqlDatabase::contains(connectionName))
        return;
    {
        // This copy has to be gone before removeDatabase, which otherwise warns that the
        // connection is still in use; hence the block.
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
}

// SQLite resolves an unqualified table name in temp before main. Once the copies exist, statements
// naming these tables without a schema read and write the copies, the file keeps its own rows, and
// the changes vanish with the connection.
bool shadowBrowsingTables(const QSqlDatabase& con, QString* error)
{
    for (const char* table : {"tblAdFilters", "tblSettings"}) {
        QString create;
        {
            // Names main explicitly, so the definition comes from the file and not from a
            // temporary table.
            Statement st(con, QByteArrayView("SELECT sql FROM main.sqlite_master WHERE type = 'table' AND name = ?"));
            st.bind(1, QString::fromLatin1(table));
            if (st.step())
                create = st.text(0);
            if (st.failed()) {
                if (error)
                    *error = st.errorText();
                return false;
            }
        }
        if (create.isEmpty())
            continue; // the version check tells the user
        // "CREATE TABLE name (...)" as a temporary table of the same name and columns.
        create.replace(0, int(qstrlen("CREATE TABLE")), QStringLiteral("CREATE TEMP TABLE"));
        try {
            execOrThrow(con, create.toUtf8() + ";\nINSERT INTO temp." + table + " SELECT * FROM main." + table + ";");
        } catch (const KvError& e) {
            if (error)
                *error = e.description();
            return false;
        }
    }
    return true;
}

bool addMissingAdColumns(const QSqlDatabase& con, QString* error)
{
    struct Added
    {
        const char* name;
        const char* definition;
    };
    // SQLite adds a NOT NULL column only with a default that is not NULL, as Dealer has; rows
    // already there take the default.
    static constexpr Added kAdded[] = {
        {"CityCode", "VARCHAR(10) DEFAULT ''"},
        {"SourceUrl", "VARCHAR(2048) DEFAULT ''"},
        {"PriceUsd", "REAL"},
        {"FairPrice", "REAL"},
        {"PriceDeviation", "REAL"},
        {"PhoneAds", "NUMERIC"},
        {"Dealer", "INTEGER NOT NULL DEFAULT 0"},
        {"FirstSeen", "TEXT"},
        {"FirstPrice", "REAL"},
    };
    sqlite3* db = nativeHandle(con);
    if (!db)
        return true;
    QStringList have;
    {
        Statement st(con, QByteArrayView("PRAGMA table_info(tblAd)"));
        if (!st.prepared()) {
            if (error)
                *error = st.errorText();
            return false;
        }
        while (st.step())
            have << st.text(1).toLower();
    }
    if (have.isEmpty())
        return true; // no tblAd: the version check tells the user
    // Taken before the columns, so one script brings both the missing tables and the missing
    // columns.
    QByteArray script = missingTablesScript(db);
    if (script.isNull()) {
        if (error)
            *error = QStringLiteral("схема БД не найдена");
        return false;
    }
    // A table lacking only Dealer gets the single line ALTER TABLE tblAd ADD COLUMN Dealer INTEGER
    // NOT NULL DEFAULT 0. A second run finds the column and adds nothing.
    for (const Added& a : kAdded) {
        if (!have.contains(QString::fromLatin1(a.name).toLower()))
            script += QByteArray("ALTER TABLE tblAd ADD COLUMN ") + a.name + ' ' + a.definition + ";\n";
    }
    if (script.isEmpty())
        return true;
    // SQLite can roll back CREATE and ALTER like any other write, so a script that breaks off
    // halfway need not leave a half-upgraded file.
    Transaction transaction(con);
    try {
        if (!transaction.active())
            throw KvError(transaction.errorText(), KvError::Kind::Database);
        execOrThrow(con, script);
        if (!transaction.commit())
            throw KvError(transaction.errorText(), KvError::Kind::Database);
    } catch (const KvError& e) {
        if (error)
            *error = e.description();
        return false;
    }
    return true;
}

bool declaresShortAds(const QSqlDatabase& con)
{
    // A collection on a server is made by this version, holding whole texts
    // (and a statement the server refuses would end the transaction open).
    if (con.driverName() == QLatin1String("QPSQL"))
        return false;
    Statement st(con, QByteArrayView("SELECT type FROM pragma_table_info('tblAd') WHERE name = 'Ad' COLLATE NOCASE"));
    if (!st.prepared() || !st.step())
        return false;
    // Reads the length out of the declared type: VARCHAR(255) gives 255 and counts as short,
    // VARCHAR(2048) does not, and a type without a length does not match at all.
    static const QRegularExpression size(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
    const auto m = size.match(st.text(0));
    return m.hasMatch() && m.captured(1).toInt() <= 255;
}

void markWholeAds(const QSqlDatabase& con)
{
    if (!declaresShortAds(con))
        return;
    // Earlier versions stored ads shortened: the rows they stored are those
    // there when this version first opens the file. A file that refuses the
    // mark now gets it at a later opening.
    ignoringErrors([&] {
        // The value is the first ID whose text is whole: with no mark yet and a highest ID of 120
        // it is 121, and with an empty tblAd it is 1.
        runForFirstValue(con,
                         QStringLiteral("INSERT INTO tblSettings (SettingName, SettingValue) SELECT ?, "
                                        "COALESCE(MAX(ID), 0) + 1 FROM tblAd WHERE NOT EXISTS (SELECT 1 FROM "
                                        "tblSettings WHERE SettingName = ?)"),
                         {DbSettings::wholeAdsFromKey(), DbSettings::wholeAdsFromKey()});
    });
}

// Looks for damage within a limited time. The progress handler stops the engine once budgetMs has
// passed, and a check cut short that way counts as passed, so true means that no damage was found
// in the time given.
bool quickCheckPasses(const QSqlDatabase& con, int budgetMs, QString* error)
{
    sqlite3* db = nativeHandle(con);
    if (!db)
        return true;
    QElapsedTimer timer;
    timer.start();
    struct Budget
    {
        QElapsedTimer* timer;
        int ms;
    } budget{&timer, budgetMs};
    // Called about every 1000 steps of SQLite's virtual machine; a result other than 0 interrupts
    // the running statement. It holds a pointer to the local budget, so it must be removed before
    // this function returns.
    sqlite3_progress_handler(
        db, 1000,
        [](void* p) -> int {
            const auto* b = static_cast<const Budget*>(p);
            return b->timer->elapsed() > b->ms ? 1 : 0;
        },
        &budget);
    QString finding;
    int rc = SQLITE_DONE;
    QString engine;
    {
        // The argument 1 ends the check at its first finding; a sound file gives one row with the
        // text ok.
        Statement st(con, QByteArrayView("PRAGMA quick_check(1)"));
        if (st.step()) {
            rc = SQLITE_ROW;
            finding = st.text(0);
        } else if (st.failed()) {
            // The low byte is the primary code: the extended 267 (SQLITE_CORRUPT_VTAB) becomes 11,
            // SQLITE_CORRUPT, which the comparisons below know.
            rc = st.errorCode() & 0xFF;
        }
        engine = st.errorText();
    }
    sqlite3_progress_handler(db, 0, nullptr, nullptr);
    if (rc == SQLITE_INTERRUPT)
        return true; // out of time: a big file is checked by its reads
    // The check itself could not run. Only the two codes for a broken file are worded as damage;
    // others, such as a lock, show the engine's text alone.
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (error)
            *error = rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB
                         ? QStringLiteral("файл базы данных повреждён (") + engine + QLatin1Char(')')
                         : engine;
        return false;
    }
    if (rc == SQLITE_ROW && finding != QLatin1String("ok")) {
        if (error)
            *error = QStringLiteral("файл базы данных повреждён (") + finding + QLatin1Char(')');
        return false;
    }
    return true;
}

QString dbFailureText(const QString& path, int sqliteCode, const QString& engineText, bool reading)
{
    QString what;
    // Extended codes fall back on their primary one, so 266 (SQLITE_IOERR_READ) is worded as 10,
    // SQLITE_IOERR.
    switch (sqliteCode & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        what = QStringLiteral("файл занят другой программой");
        break;
    // The folder matters too, because SQLite creates its journal beside the database file.
    case SQLITE_READONLY:
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
        what = QStringLiteral("нет права записи в файл или в его папку");
        break;
    case SQLITE_FULL:
        what = QStringLiteral("нет места на диске");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        what = QStringLiteral("файл базы данных повреждён");
        break;
    case SQLITE_IOERR:
        what = QStringLiteral("ошибка ввода-вывода");
        break;
    default:
        break;
    }
    QString text =
        (reading ? QStringLiteral("Не удалось прочитать файл БД ") : QStringLiteral("Не удалось записать в файл БД ")) +
        path + QStringLiteral(": ");
    // A known cause comes first with the engine's text in brackets; a code without a wording shows
    // that text alone.
    if (!what.isEmpty())
        text += what + QStringLiteral(" (") + engineText + QLatin1Char(')');
    else
        text += engineText;
    return text;
}

bool schemaReadable(const QSqlDatabase& con, const QString& path, QString* error, bool* notDatabase)
{
    if (!nativeHandle(con))
        return true;
    // SQLite reads the file only when a statement needs it, so a file that is no database can open
    // without complaint and fail at this first read.
    Statement st(con, QByteArrayView("SELECT COUNT(*) FROM sqlite_master"));
    st.step();
    if (st.failed()) {
        if (error)
            *error = dbFailureText(path, st.errorCode(), st.errorText(), true);
        if (notDatabase)
            *notDatabase = (st.errorCode() & 0xFF) == SQLITE_NOTADB;
        return false;
    }
    return true;
}

bool databaseFileUsable(const QSqlDatabase& con, const QString& path, QString* error, bool* notDatabase)
{
    // schemaReadable sets the flag only when it fails, so it is cleared here first.
    if (notDatabase)
        *notDatabase = false;
    // The short read goes first: it recognises a foreign file at once and spares it the longer
    // check.
    if (!schemaReadable(con, path, error, notDatabase))
        return false;
    QString why;
    if (quickCheckPasses(con, kQuickCheckBudgetMs, &why))
        return true;
    if (error)
        *error = QStringLiteral("Не удалось открыть файл БД ") + path + QStringLiteral(": ") + why;
    return false;
}

QString shippedDemoDatabase(const QString& programFolder)
{
    const QString folder = programFolder.isEmpty() ? QCoreApplication::applicationDirPath() : programFolder;
    const QString name = QStringLiteral("DemoDatabase.sqlite");
    // The folder of the program wins over the shared one of a Unix installation: from /usr/bin the
    // second candidate lies under /usr/share.
    for (const QString& candidate :
         {QDir(folder).filePath(name), QDir(folder).filePath(QStringLiteral("../share/karvista/") + name)}) {
        if (QFileInfo::exists(candidate))
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QString defaultDatabasePath(const QString& programFolder)
{
    UserSettings& settings = UserSettings::instance();
    // A stored path is returned without a look at the disk, so a file that has since gone is
    // reported at opening and not silently replaced by the demo.
    if (settings.contains(UserSettings::Key::CurrentDb) && !settings.get(UserSettings::Key::CurrentDb).isEmpty())
        return settings.get(UserSettings::Key::CurrentDb);
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QString copy = QDir(dataFolder).filePath(QStringLiteral("DemoDatabase.sqlite"));
    // An existing copy is kept as it is, with whatever the user has changed in it.
    if (QFileInfo::exists(copy))
        return copy;
    const QString shipped = shippedDemoDatabase(programFolder);
    // QFile::copy carries the permissions over, and an installed file may be read-only; the
    // owner's rights are added so that the copy can be written.
    if (!shipped.isEmpty() && QDir().mkpath(dataFolder) && QFile::copy(shipped, copy))
        QFile::setPermissions(copy, QFile::permissions(copy) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
    // Returned even when no copy could be made; openDbConnection then reports the file as not
    // found.
    return copy;
}
