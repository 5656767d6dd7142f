#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSqlDatabase;

// What a database engine provides behind Statement and Transaction: SQLite
// (db/SqliteEngine.h), the default, and a PostgreSQL server
// (db/PostgresEngine.h). An engine implements these two interfaces and is
// chosen in engineOf by the connection's driver.

enum class ColumnType { Integer, Float, Text, Blob, Null };

// One prepared statement of an engine. Positions count from 1, columns from 0.
class EngineStatement
{
public:
    virtual ~EngineStatement() = default;

    virtual bool bindNull(int position) = 0;
    virtual bool bindInt64(int position, qint64 value) = 0;
    virtual bool bindDouble(int position, double value) = 0;
    // copy false: the bytes stay valid until the statement is reset or rebound.
    virtual bool bindText(int position, QByteArrayView utf8, bool copy) = 0;
    // 0 when the statement has no parameter of that name (":name", "?1", ...).
    virtual int parameterPosition(const QByteArray& name) const = 0;

    // true: a row is there; false: done or failed (see failed()).
    virtual bool step() = 0;
    virtual bool failed() const = 0;
    virtual void reset() = 0;
    virtual void clearBindings() = 0;

    virtual int columnCount() const = 0;
    virtual ColumnType columnType(int column) const = 0;
    virtual qint64 columnInt64(int column) const = 0;
    virtual double columnDouble(int column) const = 0;
    // Valid until the next step or reset.
    virtual QByteArrayView columnUtf8(int column) const = 0;
    virtual QByteArrayView columnBlob(int column) const = 0;

    // The engine's code and text of the last failure. Codes are SQLite's
    // result codes; another engine maps its failures onto them
    // (db/PostgresEngine.h).
    virtual int errorCode() const = 0;
    virtual QString errorText() const = 0;
};

// The engine of one open connection.
class Engine
{
public:
    virtual ~Engine() = default;

    // persistent: the statement is kept and reused many times.
    virtual std::unique_ptr<EngineStatement> prepare(QByteArrayView sql, bool persistent) = 0;
    // Runs one or more statements that return no rows; false on failure.
    virtual bool exec(QByteArrayView sql) = 0;
    // Begins a write transaction, taking the engine's write lock up front
    // where it has one (SQLite's BEGIN IMMEDIATE); false on failure.
    virtual bool beginWrite() = 0;
    // Whether the connection is still open: an engine made from a
    // connection that has been closed since must not be used.
    virtual bool isOpen() const = 0;
    // Whether a transaction is open on the connection.
    virtual bool inTransaction() const = 0;
    virtual int errorCode() const = 0;
    virtual QString errorText() const = 0;
};

// The engine behind an open connection (QSQLITE or QPSQL); null when none of
// ours serves it.
std::unique_ptr<Engine> engineOf(const QSqlDatabase& con);
