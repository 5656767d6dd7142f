#pragma once

#include "db/DbEngine.h"

#include <QString>
#include <QStringList>

#include <memory>

class QSqlDatabase;
struct sqlite3;
struct sqlite3_stmt;

// What only SQLite has: the native handle, our SQL functions on it, the
// engine behind Statement and Transaction. Code that needs one of these
// (the fill's raw statements, PRAGMAs, VACUUM INTO) says so by including this.

// The two SQL functions every connection of ours carries (nothing is declared
// inside the database file, so other SQLite tools read it as it is):
//  - like(pattern, text), which SQLite calls for "text LIKE pattern": '%' any
//    run, '_' one character, "[list]" and "[!list]" one character in or not in
//    the list (ranges "a-z" by code value), everything else literal; letters
//    compare without regard to case for Latin and Russian, Ё/ё included. An
//    unclosed '[' is an error ("Invalid pattern string").
//  - kvfold(text): the text with those letters folded, for case-blind = and <>.
// Returns false (and fills error) when the engine refuses a registration.
bool installSqlFunctions(sqlite3* handle, QString* error = nullptr);
bool installSqlFunctions(const QSqlDatabase& db, QString* error = nullptr);

// The native handle of an open QSQLITE connection, or null.
sqlite3* nativeHandle(const QSqlDatabase& db);

// The engine on a native handle (not owned); null for a null handle.
std::unique_ptr<Engine> sqliteEngine(sqlite3* handle);
// The engine of an open QSQLITE connection; null for any other.
std::unique_ptr<Engine> sqliteEngineOf(const QSqlDatabase& con);

// The native connection and statement, for the fill and the market pass
// (upkeep/), which drive the engine directly for their speed: they get their
// handles and statements here (AdDatabase keeps the fill's statements with
// its connection) and call the engine's own API on them. Other code goes
// through Statement and Transaction.

// One prepared statement on the native handle, finalized with the object.
class NativeStatement
{
public:
    NativeStatement() = default;
    ~NativeStatement();
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;

    // Drops the statement held before; code (when given) gets the engine's
    // result (SQLITE_MISUSE for a null handle).
    bool prepare(sqlite3* db, const char* sql, int* code = nullptr);
    // Finalizes it now (the engine keeps its last error for the handle).
    void finalize();
    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

// A connection of its own to a database file (for work on another thread),
// read-write, closed with the object. Our SQL functions are not installed.
class NativeConnection
{
public:
    NativeConnection() = default;
    ~NativeConnection();
    NativeConnection(const NativeConnection&) = delete;
    NativeConnection& operator=(const NativeConnection&) = delete;

    // The engine's result code; on a failure get() may still hold a handle
    // that tells why (its error text), closed with the object.
    int open(const QString& path, int busyTimeoutMs);
    void close();
    sqlite3* get() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// Whether the main database of the connection is open read-only.
bool isReadOnly(const QSqlDatabase& db);
// Writes a compacted copy of the database to a new file at path (VACUUM
// INTO); throws KvError(KvError::Kind::Database) when the engine refuses.
void copyDatabaseInto(const QSqlDatabase& db, const QString& path);
// Rewrites the file without its free pages (VACUUM): false, with the
// engine's text in error, when that fails.
bool vacuum(const QSqlDatabase& db, QString* error = nullptr);
// Lets the AUTOINCREMENT keys of the tables count from 1 again; a failure
// leaves them counting on.
void resetAutoNumbers(const QSqlDatabase& db, const QStringList& tables);

// Whether an engine code is a refusal for the row's content (a constraint).
bool isConstraintRefusal(int code);
// The engine's extended code of the last failure on the connection.
int lastErrorCode(const QSqlDatabase& db);

// The folding kvfold applies: Latin and Russian capitals (Ё included) to
// small letters; every other character unchanged.
QString foldText(const QString& text);
// LIKE as the function above evaluates it; throws KvError for a bad pattern.
bool likeMatch(const QString& pattern, const QString& text);
