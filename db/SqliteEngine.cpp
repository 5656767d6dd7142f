/*
 * Wraps SQLite's C interface behind Engine and EngineStatement, with raw handles and maintenance
 * commands beside them. nativeHandle takes the handle out of a QSqlDatabase, and sqliteEngineOf
 * builds a connection object on it; that object prepares statement objects, which are bound,
 * stepped, read by column and reset for the next run. The connection object borrows its handle,
 * while a statement object owns its sqlite3_stmt and has to go before the handle is closed.
 * NativeStatement and NativeConnection own what they hold. Of the functions here copyDatabaseInto
 * alone throws on failure.
 */
#include "db/SqliteEngine.h"

#include "analysis/KvError.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <sqlite3.h>

namespace {

// The length is asked after the caller has fetched data, since fetching may convert the value and
// change its size. The view points into SQLite's memory and holds only until the statement is
// stepped, reset or finalized, or the column is converted again.
QByteArrayView columnBytes(sqlite3_stmt* st, const void* data, int column)
{
    return QByteArrayView(static_cast<const char*>(data), data ? sqlite3_column_bytes(st, column) : 0);
}

// Owns st and finalizes it; db is borrowed for error texts. m_rc carries the outcome from one call
// to the next, so that failed() can be asked afterwards.
class SqliteStatement final : public EngineStatement
{
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* st) : m_db(db), m_st(st) {}
    ~SqliteStatement() override { sqlite3_finalize(m_st); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    bool bindNull(int position) override { return check(sqlite3_bind_null(m_st, position)); }
    bool bindInt64(int position, qint64 value) override
    {
        return check(sqlite3_bind_int64(m_st, position, static_cast<sqlite3_int64>(value)));
    }
    bool bindDouble(int position, double value) override { return check(sqlite3_bind_double(m_st, position, value)); }
    // Without copy SQLite keeps only the pointer: the caller's bytes must stay alive and unchanged
    // until the parameter is bound anew or the statement is finalized.
    bool bindText(int position, QByteArrayView utf8, bool copy) override
    {
        // A null pointer would bind NULL; an empty text stays a text.
        return check(sqlite3_bind_text(m_st, position, utf8.data() ? utf8.data() : "", static_cast<int>(utf8.size()),
                                       copy ? SQLITE_TRANSIENT : SQLITE_STATIC));
    }
    // The name includes its prefix, as in ":id"; 0 means the statement has no such parameter.
    int parameterPosition(const QByteArray& name) const override
    {
        return sqlite3_bind_parameter_index(m_st, name.constData());
    }

    // False means either the end of the rows or an error; failed() tells them apart.
    bool step() override
    {
        m_rc = sqlite3_step(m_st);
        return m_rc == SQLITE_ROW;
    }
    bool failed() const override { return m_rc != SQLITE_OK && m_rc != SQLITE_ROW && m_rc != SQLITE_DONE; }
    void reset() override
    {
        // The result is ignored because sqlite3_reset reports the failure of the last step once
        // more. Bindings survive a reset; clearBindings is what sets them to NULL.
        sqlite3_reset(m_st);
        m_rc = SQLITE_OK;
    }
    void clearBindings() override { sqlite3_clear_bindings(m_st); }

    int columnCount() const override { return sqlite3_column_count(m_st); }
    ColumnType columnType(int column) const override
    {
        switch (sqlite3_column_type(m_st, column)) {
        case SQLITE_INTEGER:
            return ColumnType::Integer;
        case SQLITE_FLOAT:
            return ColumnType::Float;
        case SQLITE_TEXT:
            return ColumnType::Text;
        case SQLITE_BLOB:
            return ColumnType::Blob;
        default:
            return ColumnType::Null;
        }
    }
    qint64 columnInt64(int column) const override { return sqlite3_column_int64(m_st, column); }
    double columnDouble(int column) const override { return sqlite3_column_double(m_st, column); }
    QByteArrayView columnUtf8(int column) const override
    {
        return columnBytes(m_st, sqlite3_column_text(m_st, column), column);
    }
    QByteArrayView columnBlob(int column) const override
    {
        return columnBytes(m_st, sqlite3_column_blob(m_st, column), column);
    }

    // Code and text belong to the connection, not to this statement, so they must be read before
    // another call on the same handle replaces them.
    int errorCode() const override { return sqlite3_extended_errcode(m_db); }
    QString errorText() const override { return QString::fromUtf8(sqlite3_errmsg(m_db)); }

private:
    // A bind that succeeds does not erase an earlier refusal, so one failed() after a series of
    // binds covers them all; step() overwrites it.
    bool check(int rc)
    {
        if (rc != SQLITE_OK)
            m_rc = rc;
        return rc == SQLITE_OK;
    }

    sqlite3* m_db;
    sqlite3_stmt* m_st;
    int m_rc = SQLITE_OK;
};

class SqliteConnection final : public Engine
{
public:
    // connectionName: the QSqlDatabase the handle belongs to; empty for a
    // handle the caller holds.
    SqliteConnection(sqlite3* db, QString connectionName) : m_db(db), m_connectionName(std::move(connectionName)) {}

    std::unique_ptr<EngineStatement> prepare(QByteArrayView sql, bool persistent) override
    {
        sqlite3_stmt* st = nullptr;
        // The length is passed, so sql needs no terminator. No tail is asked for: only the first
        // statement of the text is prepared.
        const int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()),
                                          persistent ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
        // Blank text or a bare comment prepares with SQLITE_OK but yields no statement. It is
        // reported as a failure with a code and text of our own, since the engine has recorded
        // none.
        if (rc != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            m_code = rc == SQLITE_OK ? SQLITE_MISUSE : sqlite3_extended_errcode(m_db);
            m_error = rc == SQLITE_OK ? QStringLiteral("пустой запрос") : QString::fromUtf8(sqlite3_errmsg(m_db));
            return nullptr;
        }
        return std::make_unique<SqliteStatement>(m_db, st);
    }
    bool exec(QByteArrayView sql) override
    {
        // sqlite3_exec wants a terminated text.
        const QByteArray text = sql.toByteArray();
        char* message = nullptr;
        const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &message);
        if (rc != SQLITE_OK) {
            m_code = sqlite3_extended_errcode(m_db);
            m_error = QString::fromUtf8(message ? message : sqlite3_errmsg(m_db));
        }
        sqlite3_free(message);
        return rc == SQLITE_OK;
    }
    // IMMEDIATE takes the write lock at the start, so a database busy with another writer refuses
    // here and not at the first change inside the transaction.
    bool beginWrite() override { return exec("BEGIN IMMEDIATE"); }
    // A named connection may have been removed or reopened since, so its present handle is
    // compared with ours; m_db itself is not dereferenced. The false keeps database() from opening
    // a closed connection. With an empty name the caller answers for the handle, and the result is
    // true.
    bool isOpen() const override
    {
        return m_connectionName.isEmpty() || (QSqlDatabase::contains(m_connectionName) &&
                                              nativeHandle(QSqlDatabase::database(m_connectionName, false)) == m_db);
    }
    // isOpen() goes first so that SQLite is not asked about a handle already closed. Autocommit is
    // off between BEGIN and the COMMIT or ROLLBACK.
    bool inTransaction() const override { return isOpen() && !sqlite3_get_autocommit(m_db); }
    int errorCode() const override { return m_code; }
    QString errorText() const override { return m_error; }

private:
    sqlite3* m_db;
    QString m_connectionName;
    // Code and text of the last failed prepare or exec; a later success does not clear them.
    int m_code = 0;
    QString m_error;
};

} // namespace

NativeStatement::~NativeStatement()
{
    finalize();
}

void NativeStatement::finalize()
{
    // SQLite ignores a null statement, so repeated calls are harmless as long as the pointer is
    // cleared here.
    sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

bool NativeStatement::prepare(sqlite3* db, const char* sql, int* code)
{
    // The old statement goes first, so after a failed prepare get() is null and does not return
    // the previous one.
    finalize();
    const int rc = db ? sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) : SQLITE_MISUSE;
    if (code)
        *code = rc;
    return rc == SQLITE_OK;
}

NativeConnection::~NativeConnection()
{
    close();
}

// Statements on this handle must be finalized before: sqlite3_close refuses while one remains.
void NativeConnection::close()
{
    sqlite3_close(m_db);
    m_db = nullptr;
}

int NativeConnection::open(const QString& path, int busyTimeoutMs)
{
    close();
    // Without the CREATE flag a missing file is an error, not a new empty database. NOMUTEX leaves
    // out SQLite's own locking, so two threads must not use this connection at once.
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        sqlite3_busy_timeout(m_db, busyTimeoutMs);
    return rc;
}

sqlite3* nativeHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // Other drivers return handles of other types; the cast below is valid only after the type
    // name has matched.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

std::unique_ptr<Engine> sqliteEngine(sqlite3* handle)
{
    if (!handle)
        return nullptr;
    return std::make_unique<SqliteConnection>(handle, QString());
}

std::unique_ptr<Engine> sqliteEngineOf(const QSqlDatabase& con)
{
    sqlite3* handle = nativeHandle(con);
    if (!handle)
        return nullptr;
    return std::make_unique<SqliteConnection>(handle, con.connectionName());
}

bool isReadOnly(const QSqlDatabase& db)
{
    sqlite3* handle = nativeHandle(db);
    // SQLite answers 1 for read-only, 0 for writable and -1 for an unknown name, hence the
    // comparison with 1.
    return handle && sqlite3_db_readonly(handle, "main") == 1;
}

int lastErrorCode(const QSqlDatabase& db)
{
    sqlite3* handle = nativeHandle(db);
    return handle ? sqlite3_extended_errcode(handle) : 0;
}

bool isConstraintRefusal(int code)
{
    // Extended codes keep the primary one in the low byte: 1299 (NOT NULL) & 0xFF is 19,
    // SQLITE_CONSTRAINT.
    return (code & 0xFF) == SQLITE_CONSTRAINT;
}

void copyDatabaseInto(const QSqlDatabase& db, const QString& path)
{
    QSqlQuery q(db);
    if (!q.prepare(QStringLiteral("VACUUM INTO ?")))
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    // Bound as a value, the path needs no quoting. SQLite refuses a target file that exists and is
    // not empty.
    q.addBindValue(path);
    if (!q.exec())
        throw KvError(q.lastError().text(), KvError::Kind::Database);
}

bool vacuum(const QSqlDatabase& db, QString* error)
{
    QSqlQuery q(db);
    // SQLite refuses VACUUM inside an open transaction.
    if (q.exec(QStringLiteral("VACUUM")))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

void resetAutoNumbers(const QSqlDatabase& db, const QStringList& tables)
{
    QSqlQuery q(db);
    // One placeholder per table: three tables give "IN (?,?,?)". The table sqlite_sequence exists
    // only once an AUTOINCREMENT table has been created; without it the prepare fails and there is
    // nothing to reset. Numbering also looks at the largest key present, so it restarts at 1 only
    // in an emptied table.
    if (!q.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (") +
                   QStringList(tables.size(), QStringLiteral("?")).join(QLatin1Char(',')) + QLatin1Char(')')))
        return;
    for (const QString& table : tables)
        q.addBindValue(table);
    q.exec();
}
