#pragma once

#include "db/DbEngine.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <memory>

class QSqlDatabase;

// A prepared statement on a connection, finalized with the object. It does
// not throw: a statement that could not be prepared is not prepared(), a
// failed step leaves failed() set; errorCode/errorText tell why.
//
//     Statement st(con, "SELECT ID FROM tblAd WHERE AddTime > ?1");
//     st.bind(1, since);
//     while (st.step())
//         ids << st.int64(0);
//     if (st.failed()) ... st.errorText()
class Statement
{
public:
    enum class Reuse { Once, Persistent };

    Statement() = default;
    Statement(const QSqlDatabase& con, QByteArrayView sql, Reuse reuse = Reuse::Once);
    Statement(const QSqlDatabase& con, const QString& sql, Reuse reuse = Reuse::Once);
    // On an engine the caller holds (a connection outside QSqlDatabase).
    Statement(Engine& engine, QByteArrayView sql, Reuse reuse = Reuse::Once);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    // Prepares sql, dropping the statement held before.
    bool prepare(const QSqlDatabase& con, QByteArrayView sql, Reuse reuse = Reuse::Once);
    bool prepare(Engine& engine, QByteArrayView sql, Reuse reuse = Reuse::Once);
    bool prepared() const { return m_engine != nullptr; }

    // Binding by position (from 1) or by name (":name", "?1"). A variant
    // binds by its type: integers and booleans as integers, doubles as
    // floats, null as NULL, anything else as its text.
    bool bind(int position, const QVariant& value);
    bool bind(int position, qint64 value);
    bool bind(int position, double value);
    bool bind(int position, const QString& text);
    bool bindNull(int position);
    // The bytes are copied unless keep: then they must outlive the binding.
    bool bindUtf8(int position, QByteArrayView utf8, bool keep = false);
    bool bind(const QByteArray& name, const QVariant& value);

    // Moves to the next row: true while there is one. False at the end or on
    // a failure (then failed()).
    bool step();
    // Runs a statement that returns no rows (or ignores them): true unless it failed.
    bool run();
    bool failed() const;
    // Back to before the first step; the bindings stay unless cleared.
    void reset();
    void clearBindings();

    // The current row's columns, from 0.
    int columnCount() const;
    ColumnType type(int column) const;
    bool isNull(int column) const { return type(column) == ColumnType::Null; }
    qint64 int64(int column) const;
    int integer(int column) const { return static_cast<int>(int64(column)); }
    double real(int column) const;
    QString text(int column) const;
    // Valid until the next step or reset.
    QByteArrayView utf8(int column) const;
    QByteArrayView blob(int column) const;
    // The value as a variant: qint64, double, QString, QByteArray or null.
    QVariant value(int column) const;

    int errorCode() const;
    QString errorText() const;

private:
    std::unique_ptr<EngineStatement> m_engine;
    int m_prepareCode = 0;
    QString m_prepareError;
};

// Runs one or more statements that return no rows on con; throws
// KvError(KvError::Kind::Database) with the engine's text when one fails.
void execOrThrow(const QSqlDatabase& con, QByteArrayView sql);
