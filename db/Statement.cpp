/*
 * Wraps an engine's prepared statement for binding, stepping and reading columns, with failures
 * told by return values and stored errors. The constructors go through prepare(), which leaves
 * either a live statement in m_engine or the reason it is missing in m_prepareCode and
 * m_prepareError. Binding, stepping and resetting test m_engine first and do nothing on an
 * unprepared object, while the column readers other than columnCount() dereference it and need a
 * prepared statement. execOrThrow stands apart: it runs SQL directly on the engine and reports
 * failure by KvError.
 */
#include "db/Statement.h"

#include "analysis/KvError.h"

#include <QSqlDatabase>

Statement::Statement(const QSqlDatabase& con, QByteArrayView sql, Reuse reuse)
{
    prepare(con, sql, reuse);
}

Statement::Statement(const QSqlDatabase& con, const QString& sql, Reuse reuse)
{
    const QByteArray utf8 = sql.toUtf8();
    prepare(con, utf8, reuse);
}

Statement::Statement(Engine& engine, QByteArrayView sql, Reuse reuse)
{
    prepare(engine, sql, reuse);
}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

bool Statement::prepare(const QSqlDatabase& con, QByteArrayView sql, Reuse reuse)
{
    // Dropped before the engine lookup, so that a failed lookup leaves prepared() false instead of
    // the earlier statement still in place.
    m_engine.reset();
    m_prepareCode = 0;
    m_prepareError.clear();
    const std::unique_ptr<Engine> engine = engineOf(con);
    if (!engine) {
        m_prepareCode = -1;
        m_prepareError = QStringLiteral("Нет открытой базы данных");
        return false;
    }
    return prepare(*engine, sql, reuse);
}

bool Statement::prepare(Engine& engine, QByteArrayView sql, Reuse reuse)
{
    m_prepareCode = 0;
    m_prepareError.clear();
    m_engine = engine.prepare(sql, reuse == Reuse::Persistent);
    if (!m_engine) {
        // Copied now, because errorCode() and errorText() will have no statement to ask later.
        m_prepareCode = engine.errorCode();
        m_prepareError = engine.errorText();
    }
    return m_engine != nullptr;
}

bool Statement::bind(int position, const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Bool:
        return bind(position, value.toLongLong());
    case QMetaType::Double:
        return bind(position, value.toDouble());
    default:
        // An invalid variant or a null string becomes NULL here; a valid QDate, say, goes on as
        // its toString() text.
        if (value.isNull())
            return bindNull(position);
        return bind(position, value.toString());
    }
}

bool Statement::bind(int position, qint64 value)
{
    return m_engine && m_engine->bindInt64(position, value);
}

bool Statement::bind(int position, double value)
{
    return m_engine && m_engine->bindDouble(position, value);
}

bool Statement::bind(int position, const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // utf8 ends with this call, so keep stays false and the engine is told to copy the bytes.
    return bindUtf8(position, utf8);
}

bool Statement::bindNull(int position)
{
    return m_engine && m_engine->bindNull(position);
}

bool Statement::bindUtf8(int position, QByteArrayView utf8, bool keep)
{
    return m_engine && m_engine->bindText(position, utf8, !keep);
}

bool Statement::bind(const QByteArray& name, const QVariant& value)
{
    // Positions count from 1, so 0 stands for "no such parameter" and makes bind return false.
    const int position = m_engine ? m_engine->parameterPosition(name) : 0;
    return position > 0 && bind(position, value);
}

bool Statement::step()
{
    return m_engine && m_engine->step();
}

bool Statement::run()
{
    while (step()) {
    }
    // step() returns false both at the end and on a failure, so failed() decides; an unprepared
    // statement counts as failed.
    return !failed();
}

bool Statement::failed() const
{
    return !m_engine || m_engine->failed();
}

void Statement::reset()
{
    if (m_engine)
        m_engine->reset();
}

void Statement::clearBindings()
{
    if (m_engine)
        m_engine->clearBindings();
}

int Statement::columnCount() const
{
    return m_engine ? m_engine->columnCount() : 0;
}

ColumnType Statement::type(int column) const
{
    return m_engine->columnType(column);
}

qint64 Statement::int64(int column) const
{
    return m_engine->columnInt64(column);
}

double Statement::real(int column) const
{
    return m_engine->columnDouble(column);
}

QString Statement::text(int column) const
{
    const QByteArrayView utf8 = m_engine->columnUtf8(column);
    // A null data pointer gives a null QString, which keeps it apart from an empty text.
    return utf8.data() ? QString::fromUtf8(utf8.data(), utf8.size()) : QString();
}

QByteArrayView Statement::utf8(int column) const
{
    return m_engine->columnUtf8(column);
}

QByteArrayView Statement::blob(int column) const
{
    return m_engine->columnBlob(column);
}

QVariant Statement::value(int column) const
{
    switch (type(column)) {
    case ColumnType::Integer:
        return int64(column);
    case ColumnType::Float:
        return real(column);
    case ColumnType::Text:
        return text(column);
    case ColumnType::Blob:
        // Copied, so the variant outlives the row that the view points into.
        return blob(column).toByteArray();
    case ColumnType::Null:
        break;
    }
    return QVariant();
}

int Statement::errorCode() const
{
    return m_engine ? m_engine->errorCode() : m_prepareCode;
}

QString Statement::errorText() const
{
    return m_engine ? m_engine->errorText() : m_prepareError;
}

void execOrThrow(const QSqlDatabase& con, QByteArrayView sql)
{
    const std::unique_ptr<Engine> engine = engineOf(con);
    if (!engine)
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    if (!engine->exec(sql))
        throw KvError(engine->errorText(), KvError::Kind::Database);
}
