#include "db/PostgresEngine.h"

#include <QLocale>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

bool isNameByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '$' ||
           u >= 0x80;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Type OIDs of the server's built-in types (pg_type.h).
enum : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kOid = 26,
    kFloat4 = 700,
    kFloat8 = 701,
    kNumeric = 1700,
};

// SQLite's codes for the kinds of failure the program tells apart.
int codeOfState(const char* state)
{
    if (!state || qstrlen(state) < 2)
        return SQLITE_ERROR;
    const QByteArrayView s(state);
    if (s == "23505")
        return SQLITE_CONSTRAINT_UNIQUE;
    if (s == "23502")
        return SQLITE_CONSTRAINT_NOTNULL;
    if (s == "23514")
        return SQLITE_CONSTRAINT_CHECK;
    if (s.startsWith("23"))
        return SQLITE_CONSTRAINT;
    if (s.startsWith("22")) // a value the column cannot take (too long, not a number)
        return SQLITE_MISMATCH;
    if (s == "40001" || s == "40P01" || s == "55P03" || s == "57014")
        return SQLITE_BUSY;
    if (s.startsWith("08") || s.startsWith("58"))
        return SQLITE_IOERR;
    if (s == "53100")
        return SQLITE_FULL;
    if (s == "42501" || s == "25006")
        return SQLITE_READONLY;
    return SQLITE_ERROR;
}

// The server's words for a failed result (or for the connection, without one).
QString messageOf(PGconn* conn, const PGresult* result)
{
    if (result) {
        const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
        if (primary) {
            QString text = QString::fromUtf8(primary);
            if (const char* detail = PQresultErrorField(result, PG_DIAG_MESSAGE_DETAIL))
                text += QStringLiteral(" (") + QString::fromUtf8(detail) + QLatin1Char(')');
            return text;
        }
    }
    QString text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return text.isEmpty() ? QStringLiteral("нет связи с сервером") : text;
}

int codeOf(const PGresult* result)
{
    return result ? codeOfState(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : SQLITE_IOERR;
}

struct ResultDeleter
{
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

bool succeeded(const PGresult* r)
{
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY;
}

std::atomic<quint64> g_statementNumber{0};

// Whether the connection named connectionName still has conn (empty: the
// caller holds it).
bool connectionAlive(const QString& connectionName, PGconn* conn)
{
    if (connectionName.isEmpty())
        return conn && PQstatus(conn) == CONNECTION_OK;
    return QSqlDatabase::contains(connectionName) && pgHandle(QSqlDatabase::database(connectionName, false)) == conn &&
           PQstatus(conn) == CONNECTION_OK;
}

class PgStatement final : public EngineStatement
{
public:
    PgStatement(PGconn* conn, QString connectionName, QByteArray name, ServerSql sql)
        : m_conn(conn), m_connectionName(std::move(connectionName)), m_name(std::move(name)),
          m_names(std::move(sql.names)), m_values(static_cast<size_t>(sql.parameterCount)),
          m_null(static_cast<size_t>(sql.parameterCount), true)
    {
    }
    ~PgStatement() override
    {
        m_result.reset();
        // Dropped with the connection anyway; on a transaction that failed
        // the server takes no command but ROLLBACK, and the name stays until then.
        if (connectionAlive(m_connectionName, m_conn) && PQtransactionStatus(m_conn) != PQTRANS_INERROR)
            PQclear(PQexec(m_conn, ("DEALLOCATE " + m_name).constData()));
    }
    PgStatement(const PgStatement&) = delete;
    PgStatement& operator=(const PgStatement&) = delete;

    bool bindNull(int position) override
    {
        if (!inRange(position))
            return false;
        m_values[static_cast<size_t>(position - 1)].clear();
        m_null[static_cast<size_t>(position - 1)] = true;
        return true;
    }
    bool bindInt64(int position, qint64 value) override { return bindBytes(position, QByteArray::number(value)); }
    bool bindDouble(int position, double value) override
    {
        if (std::isnan(value))
            return bindBytes(position, "NaN");
        if (std::isinf(value))
            return bindBytes(position, value > 0 ? "Infinity" : "-Infinity");
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
        return bindBytes(position, QByteArray(buffer, r.ptr - buffer));
    }
    bool bindText(int position, QByteArrayView utf8, bool /*copy*/) override
    {
        return bindBytes(position, utf8.toByteArray());
    }
    int parameterPosition(const QByteArray& name) const override
    {
        const qsizetype at = m_names.indexOf(name);
        if (at >= 0)
            return static_cast<int>(at) + 1;
        if (name.startsWith('?')) {
            bool ok = false;
            const int n = name.mid(1).toInt(&ok);
            return ok && n >= 1 && n <= parameterCount() ? n : 0;
        }
        return 0;
    }

    bool step() override
    {
        if (m_state == State::Done || m_state == State::Failed)
            reset(); // as SQLite does: a finished statement runs again
        if (m_state == State::Ready && !execute())
            return false;
        if (++m_row < m_rows)
            return true;
        m_state = State::Done;
        return false;
    }
    bool failed() const override { return m_state == State::Failed; }
    void reset() override
    {
        m_result.reset();
        m_row = -1;
        m_rows = 0;
        m_state = State::Ready;
    }
    void clearBindings() override
    {
        for (size_t i = 0; i < m_values.size(); ++i) {
            m_values[i].clear();
            m_null[i] = true;
        }
    }

    int columnCount() const override { return m_result ? PQnfields(m_result.get()) : 0; }
    ColumnType columnType(int column) const override
    {
        if (!hasValue(column) || PQgetisnull(m_result.get(), m_row, column))
            return ColumnType::Null;
        switch (PQftype(m_result.get(), column)) {
        case kBool:
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return ColumnType::Integer;
        case kFloat4:
        case kFloat8:
            return ColumnType::Float;
        case kNumeric: {
            const QByteArrayView v = raw(column);
            return v.contains('.') || v.contains('e') || v.contains('E') || v.contains('N') ? ColumnType::Float
                                                                                            : ColumnType::Integer;
        }
        case kBytea:
            return ColumnType::Blob;
        default:
            return ColumnType::Text;
        }
    }
    qint64 columnInt64(int column) const override
    {
        const QByteArrayView v = raw(column);
        if (v.isEmpty())
            return 0;
        const Oid type = PQftype(m_result.get(), column);
        if (type == kBool)
            return v.front() == 't' ? 1 : 0;
        // The server's values end with a NUL.
        if (type == kInt8 || type == kInt4 || type == kInt2 || type == kOid)
            return std::strtoll(v.data(), nullptr, 10);
        if (columnType(column) == ColumnType::Float)
            return static_cast<qint64>(std::strtod(v.data(), nullptr));
        return std::strtoll(v.data(), nullptr, 10);
    }
    double columnDouble(int column) const override
    {
        const QByteArrayView v = raw(column);
        if (v.isEmpty())
            return 0;
        if (PQftype(m_result.get(), column) == kBool)
            return v.front() == 't' ? 1 : 0;
        return std::strtod(v.data(), nullptr);
    }
    QByteArrayView columnUtf8(int column) const override
    {
        if (!hasValue(column) || PQgetisnull(m_result.get(), m_row, column))
            return {};
        if (PQftype(m_result.get(), column) == kBool)
            return raw(column).front() == 't' ? QByteArrayView("1") : QByteArrayView("0");
        return raw(column);
    }
    QByteArrayView columnBlob(int column) const override
    {
        if (!hasValue(column) || PQgetisnull(m_result.get(), m_row, column))
            return {};
        if (PQftype(m_result.get(), column) != kBytea)
            return raw(column);
        size_t length = 0;
        unsigned char* bytes =
            PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result.get(), m_row, column)), &length);
        m_blob =
            bytes ? QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(length)) : QByteArray();
        PQfreemem(bytes);
        return m_blob;
    }

    int errorCode() const override { return m_code; }
    QString errorText() const override { return m_error; }

private:
    enum class State { Ready, Rows, Done, Failed };

    int parameterCount() const { return static_cast<int>(m_values.size()); }
    bool inRange(int position)
    {
        if (position >= 1 && position <= parameterCount())
            return true;
        m_code = SQLITE_RANGE;
        m_error = QStringLiteral("column index out of range");
        return false;
    }
    bool bindBytes(int position, QByteArray bytes)
    {
        if (!inRange(position))
            return false;
        m_values[static_cast<size_t>(position - 1)] = std::move(bytes);
        m_null[static_cast<size_t>(position - 1)] = false;
        return true;
    }
    bool hasValue(int column) const
    {
        return m_result && m_row >= 0 && m_row < m_rows && column >= 0 && column < PQnfields(m_result.get());
    }
    QByteArrayView raw(int column) const
    {
        if (!hasValue(column))
            return {};
        return QByteArrayView(PQgetvalue(m_result.get(), m_row, column), PQgetlength(m_result.get(), m_row, column));
    }
    bool execute()
    {
        std::vector<const char*> values(m_values.size());
        std::vector<int> lengths(m_values.size());
        for (size_t i = 0; i < m_values.size(); ++i) {
            // A null pointer is NULL; an empty text stays a text.
            values[i] = m_null[i] ? nullptr : m_values[i].constData();
            lengths[i] = static_cast<int>(m_values[i].size());
        }
        m_result.reset(
            PQexecPrepared(m_conn, m_name.constData(), parameterCount(), values.data(), lengths.data(), nullptr, 0));
        if (!succeeded(m_result.get())) {
            m_code = codeOf(m_result.get());
            m_error = messageOf(m_conn, m_result.get());
            m_result.reset();
            m_state = State::Failed;
            return false;
        }
        m_code = 0;
        m_error.clear();
        m_row = -1;
        m_rows = PQresultStatus(m_result.get()) == PGRES_TUPLES_OK ? PQntuples(m_result.get()) : 0;
        m_state = State::Rows;
        return true;
    }

    PGconn* m_conn;
    QString m_connectionName;
    QByteArray m_name;
    QByteArrayList m_names;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_null;
    Result m_result;
    int m_row = -1;
    int m_rows = 0;
    State m_state = State::Ready;
    int m_code = 0;
    QString m_error;
    mutable QByteArray m_blob;
};

class PgConnection final : public Engine
{
public:
    PgConnection(PGconn* conn, QString connectionName) : m_conn(conn), m_connectionName(std::move(connectionName)) {}

    std::unique_ptr<EngineStatement> prepare(QByteArrayView sql, bool /*persistent*/) override
    {
        ServerSql server = toServerSql(sql);
        if (server.sql.trimmed().isEmpty()) {
            m_code = SQLITE_MISUSE;
            m_error = QStringLiteral("пустой запрос");
            return nullptr;
        }
        const QByteArray name = "kv_stmt_" + QByteArray::number(++g_statementNumber);
        const Result r(PQprepare(m_conn, name.constData(), server.sql.constData(), server.parameterCount, nullptr));
        if (!succeeded(r.get())) {
            fail(r.get());
            return nullptr;
        }
        return std::make_unique<PgStatement>(m_conn, m_connectionName, name, std::move(server));
    }
    bool exec(QByteArrayView sql) override
    {
        const Result r(PQexec(m_conn, toServerSql(sql).sql.constData()));
        if (succeeded(r.get()))
            return true;
        fail(r.get());
        return false;
    }
    bool beginWrite() override { return exec("BEGIN"); }
    bool isOpen() const override { return connectionAlive(m_connectionName, m_conn); }
    bool inTransaction() const override
    {
        if (!isOpen())
            return false;
        const PGTransactionStatusType status = PQtransactionStatus(m_conn);
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
    }
    int errorCode() const override { return m_code; }
    QString errorText() const override { return m_error; }

private:
    void fail(const PGresult* r)
    {
        m_code = codeOf(r);
        m_error = messageOf(m_conn, r);
    }

    PGconn* m_conn;
    QString m_connectionName;
    int m_code = 0;
    QString m_error;
};

} // namespace

ServerSql toServerSql(QByteArrayView sql)
{
    ServerSql out;
    out.sql.reserve(sql.size() + 16);
    const qsizetype n = sql.size();
    auto addPosition = [&](int position, const QByteArray& name) {
        if (position > out.parameterCount) {
            out.parameterCount = position;
            while (out.names.size() < position)
                out.names << QByteArray();
        }
        if (!name.isEmpty())
            out.names[position - 1] = name;
        out.sql += '$' + QByteArray::number(position);
    };
    qsizetype i = 0;
    while (i < n) {
        const char c = sql[i];
        if (c == '\'') { // a text, '' inside
            const qsizetype start = i++;
            while (i < n && !(sql[i] == '\'' && (i + 1 >= n || sql[i + 1] != '\'')))
                i += sql[i] == '\'' ? 2 : 1;
            i = std::min(i + 1, n);
            out.sql += sql.sliced(start, i - start);
        } else if (c == '"') { // a name: ASCII folded as the server folds unquoted ones
            out.sql += c;
            ++i;
            while (i < n) {
                const char d = sql[i];
                if (d == '"' && (i + 1 >= n || sql[i + 1] != '"'))
                    break;
                if (d == '"') {
                    out.sql += "\"\"";
                    i += 2;
                    continue;
                }
                out.sql += (d >= 'A' && d <= 'Z') ? static_cast<char>(d - 'A' + 'a') : d;
                ++i;
            }
            if (i < n) {
                out.sql += '"';
                ++i;
            }
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            const qsizetype start = i;
            while (i < n && sql[i] != '\n')
                ++i;
            out.sql += sql.sliced(start, i - start);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const qsizetype start = i;
            i += 2;
            while (i + 1 < n && !(sql[i] == '*' && sql[i + 1] == '/'))
                ++i;
            i = std::min(i + 2, n);
            out.sql += sql.sliced(start, i - start);
        } else if (c == '$' && (i == 0 || !isNameByte(sql[i - 1])) && i + 1 < n && !isDigit(sql[i + 1])) {
            // A dollar-quoted text ($$...$$, $tag$...$tag$) goes as it is.
            qsizetype t = i + 1;
            while (t < n && isNameByte(sql[t]) && sql[t] != '$')
                ++t;
            if (t >= n || sql[t] != '$') {
                out.sql += c;
                ++i;
                continue;
            }
            const QByteArrayView tag = sql.sliced(i, t + 1 - i);
            const qsizetype close = QByteArrayView(sql).indexOf(tag, t + 1);
            const qsizetype end = close < 0 ? n : close + tag.size();
            out.sql += sql.sliced(i, end - i);
            i = end;
        } else if (c == ':' && i + 1 < n && sql[i + 1] == ':') { // a cast
            out.sql += "::";
            i += 2;
        } else if ((c == ':' || c == '@') && i + 1 < n && isNameByte(sql[i + 1]) && sql[i + 1] != '$') {
            const qsizetype start = i++;
            while (i < n && isNameByte(sql[i]))
                ++i;
            const QByteArray name = sql.sliced(start, i - start).toByteArray();
            const qsizetype known = out.names.indexOf(name);
            addPosition(known >= 0 ? static_cast<int>(known) + 1 : out.parameterCount + 1, name);
        } else if (c == '?') {
            ++i;
            const qsizetype start = i;
            while (i < n && isDigit(sql[i]))
                ++i;
            const int position =
                i > start ? sql.sliced(start, i - start).toByteArray().toInt() : out.parameterCount + 1;
            addPosition(position, QByteArray());
        } else if (isNameByte(c)) { // a word: a '?' or ':' inside one is no parameter
            const qsizetype start = i;
            while (i < n && isNameByte(sql[i]))
                ++i;
            out.sql += sql.sliced(start, i - start);
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

PGconn* pgHandle(const QSqlDatabase& db)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "pg_conn*") != 0)
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

std::unique_ptr<Engine> postgresEngine(PGconn* conn)
{
    if (!conn)
        return nullptr;
    return std::make_unique<PgConnection>(conn, QString());
}

std::unique_ptr<Engine> postgresEngineOf(const QSqlDatabase& con)
{
    PGconn* conn = pgHandle(con);
    if (!conn)
        return nullptr;
    return std::make_unique<PgConnection>(conn, con.connectionName());
}
