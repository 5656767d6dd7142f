/*
 * Copies an ad collection between two databases, SQLite or PostgreSQL on either side, and checks
 * each copied table by reading it back. forEachRow walks a source table; each row is hashed and
 * passed to a RowSink, which writes it by COPY on the server and by INSERT otherwise. The target
 * is then hashed the same way, and a different row count or digest fails the copy. The target's
 * writes share one transaction, committed after the ID counters are set. A COPY occupies its
 * connection, so missing columns are added before a sink opens and the read-back waits until it
 * has ended.
 */
#include "db/CollectionCopy.h"

#include "db/PostgresEngine.h"
#include "db/ServerSchema.h"
#include "db/SqlHelpers.h"
#include "db/Statement.h"
#include "db/Transaction.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSqlDatabase>

#include <libpq-fe.h>
#include <openssl/sha.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Rows asked for by one query when paging by ID. A page with fewer rows than this marks the end of
// the table.
constexpr int kPageRows = 20000;
// COPY data goes out in pieces about the size of the socket's buffer: while
// one is sent the server parses the last, and the next is read meanwhile
// (pieces of 1 MiB left the server idle while each was read: 2× the time).
constexpr qsizetype kCopyChunk = 1 << 16;

bool onServer(const QSqlDatabase& con)
{
    // The name of Qt's PostgreSQL driver; a connection with another driver is handled as SQLite
    // throughout.
    return con.driverName() == QLatin1String("QPSQL");
}

// A column described in SQLite's terms whichever engine it was read from, so that source and
// target columns can be compared and a missing one declared again.
struct ColumnInfo
{
    QString name; // as schema.sql spells it where it is one of its columns
    QString decl; // SQLite's spelling of the type
    bool notNull = false;
    QString dflt; // the default's SQL, empty for none
};

QList<ColumnInfo> columnsOf(const QSqlDatabase& con, const QString& table)
{
    QList<ColumnInfo> out;
    if (onServer(con)) {
        Statement st(con, QByteArrayView("SELECT column_name, data_type, character_maximum_length, is_nullable,"
                                         " column_default FROM information_schema.columns WHERE table_schema ="
                                         " current_schema() AND table_name = ?1 ORDER BY ordinal_position"));
        // The server folds unquoted names to lower case, and information_schema compares them
        // exactly: "tblAd" would find nothing, "tblad" does.
        st.bind(1, table.toLower());
        while (st.step()) {
            QString dflt = st.text(4);
            // "''::character varying", "0": the value without the server's cast.
            static const QRegularExpression cast(QStringLiteral("::[a-z ]+$"));
            // Only a cast at the very end is cut: ''::character varying becomes '', and a plain 0
            // stays 0. The rest is still SQL and can go straight after DEFAULT.
            dflt.remove(cast);
            out << ColumnInfo{schemaSpelling(table, st.text(0)), sqliteDeclOf(st.text(1), st.value(2)),
                              st.text(3) == QLatin1String("NO"), dflt};
        }
    } else {
        Statement st(con, QByteArrayView("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(?1)"));
        st.bind(1, table);
        while (st.step())
            out << ColumnInfo{st.text(0), st.text(1), st.int64(2) != 0, st.text(3)};
    }
    return out;
}

QStringList tablesOf(const QSqlDatabase& con)
{
    // On SQLite the names come in lower case, so callers look them up with toLower().
    QStringList out;
    if (onServer(con))
        return serverTables(con);
    Statement st(con, QByteArrayView("SELECT lower(name) FROM sqlite_master WHERE type = 'table'"));
    while (st.step())
        out << st.text(0);
    return out;
}

QString columnList(const QStringList& columns)
{
    QStringList quoted;
    for (const QString& c : columns)
        quoted << sqlName(c);
    return quoted.join(QStringLiteral(", "));
}

// Calls row for every row of the table's columns (ID first when paging):
// in pages by ID when the table has one, else at once in the engine's
// order of storage. False with error when a read failed or row said stop.
bool forEachRow(const QSqlDatabase& con, const QString& table, const QStringList& columns,
                const std::function<bool(Statement&)>& row, QString* error)
{
    // The search is case-sensitive: a key spelled other than ID takes the unpaged path below.
    const qsizetype idAt = columns.indexOf(QStringLiteral("ID"), 0);
    const QString select = QStringLiteral("SELECT ") + columnList(columns) + QStringLiteral(" FROM ") + table;
    // Returns false in every case, so that it can end a return expression; the message is stored
    // only if the caller wants one.
    auto failed = [&](const Statement& st) {
        if (error)
            *error = table + QStringLiteral(": ") + st.errorText();
        return false;
    };
    if (idAt < 0) {
        Statement st(con,
                     select + (onServer(con) ? QStringLiteral(" ORDER BY ctid") : QStringLiteral(" ORDER BY rowid")));
        while (st.step()) {
            if (!row(st))
                return false;
        }
        // step() gives false both at the end of the rows and on an error; failed() tells the two
        // apart.
        return !st.failed() || failed(st);
    }
    // Each page starts after the last ID seen instead of using an offset, so later pages don't
    // pass over earlier rows again. This relies on unique IDs: of two equal ones split by a page
    // end, the second would be missed.
    Statement st(con, select + QStringLiteral(" WHERE ID > ?1 ORDER BY ID LIMIT ") + QString::number(kPageRows),
                 Statement::Reuse::Persistent);
    // Starts at the lowest 64-bit value so that zero and negative IDs are read too.
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        st.reset();
        st.bind(1, after);
        int n = 0;
        while (st.step()) {
            ++n;
            // Taken from the column's place in the list, since ID need not come first.
            after = st.int64(static_cast<int>(idAt));
            if (!row(st))
                return false;
        }
        // Must come before the count check: a read that broke off also leaves a short page and
        // would pass for the end of the table.
        if (st.failed())
            return failed(st);
        // 45000 rows take pages of 20000, 20000 and 5000, and the last one ends the loop. Exactly
        // 40000 rows need a third, empty page to find the end.
        if (n < kPageRows)
            return true;
    }
}

// OpenSSL's SHA-256 uses the processor's SHA instructions where there are
// some: several times the speed of QCryptographicHash's.
QByteArray sha256(QByteArrayView bytes)
{
    // Left uninitialized because SHA256 writes all 32 bytes.
    QByteArray out(SHA256_DIGEST_LENGTH, Qt::Uninitialized);
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size()),
           reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

void addNumber(QByteArray& out, qint64 v)
{
    // The longest 64-bit value, -9223372036854775808, takes 20 characters. to_chars writes no
    // terminating zero, so the length comes from the pointer it returns.
    char buffer[24];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    out.append(buffer, r.ptr - buffer);
}

// The shortest text that reads back as the same double.
void addFloat(QByteArray& out, double v)
{
    // NaN and the infinities are written out in PostgreSQL's own spelling, since the text goes
    // into COPY data.
    if (std::isnan(v)) {
        out += "NaN";
    } else if (std::isinf(v)) {
        out += v > 0 ? "Infinity" : "-Infinity";
    } else {
        char buffer[32];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
        out.append(buffer, r.ptr - buffer);
    }
}

// The row's digest as tableDigest defines it; row is a buffer kept between calls.
QByteArray rowDigest(QByteArray& row, const Statement& st, int columns)
{
    // resize(0) rather than clear() keeps the memory for the next row.
    row.resize(0);
    for (int c = 0; c < columns; ++c) {
        // The type is part of the digest: the integer 1 and the float 1.0 differ. A value must
        // therefore come back from the target with the same type as well as the same content.
        const ColumnType type = st.type(c);
        switch (type) {
        case ColumnType::Null:
            row += 'N';
            break;
        case ColumnType::Integer:
            row += 'I';
            addNumber(row, st.int64(c));
            break;
        case ColumnType::Float: {
            // By its bits: the same double on either side.
            const double v = st.real(c);
            // The bytes are in the machine's order, so digests can be compared only between
            // machines of the same byte order.
            char bits[sizeof v];
            std::memcpy(bits, &v, sizeof v);
            row += 'F';
            row.append(bits, sizeof bits);
            break;
        }
        case ColumnType::Text:
        case ColumnType::Blob: {
            const QByteArrayView bytes = type == ColumnType::Text ? st.utf8(c) : st.blob(c);
            row += type == ColumnType::Text ? 'T' : 'B';
            // The length goes before the bytes, so a separator inside a text cannot move the
            // border between two values. The row 5, NULL, "ab" becomes I5, N and T2:ab, each
            // followed by the byte 0x1F.
            addNumber(row, bytes.size());
            row += ':';
            row += bytes;
            break;
        }
        }
        row += '\x1f';
    }
    return sha256(row);
}

// Hashes the sorted row digests, so the order in which an engine returned the rows has no effect,
// while a repeated row still counts each time. The caller's vector is left sorted. An empty table
// also gives 64 hex digits, which lets an empty result stand for failure in tableDigest.
QByteArray digestOf(std::vector<QByteArray>& rows)
{
    std::sort(rows.begin(), rows.end());
    QByteArray all;
    all.reserve(static_cast<qsizetype>(rows.size()) * SHA256_DIGEST_LENGTH);
    for (const QByteArray& r : rows)
        all += r;
    return sha256(all).toHex();
}

// Writes rows into one table of the target.
class RowSink
{
public:
    // Sinks are destroyed through this base; for CopySink that may have to end an open COPY.
    virtual ~RowSink() = default;
    // Takes the statement's current row, whose columns must be in the order given to the
    // constructor. False means the row was refused and error says why.
    virtual bool add(const Statement& st) = 0;
    // Must be called after the last row: buffered rows may still be unsent, and their errors
    // unknown, until it returns true.
    virtual bool finish() = 0;
    // Empty while nothing has failed. A constructor may set it already, so it is checked before
    // the first add.
    QString error;
};

class InsertSink final : public RowSink
{
public:
    InsertSink(const QSqlDatabase& con, const QString& table, const QStringList& columns)
        : m_columns(static_cast<int>(columns.size()))
    {
        // Three columns give VALUES (?1, ?2, ?3).
        QStringList marks;
        for (int i = 1; i <= m_columns; ++i)
            marks << QLatin1Char('?') + QString::number(i);
        m_insert = Statement(con,
                             QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") + columnList(columns) +
                                 QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')'),
                             Statement::Reuse::Persistent);
        if (!m_insert.prepared())
            error = m_insert.errorText();
    }
    bool add(const Statement& st) override
    {
        if (!m_insert.prepared())
            return false;
        // The one prepared INSERT serves every row; it has to be reset after a run before it takes
        // new values.
        m_insert.reset();
        // Result columns count from 0 and parameters from 1, hence c + 1. NULL is bound
        // explicitly, so that no value of the row before remains.
        for (int c = 0; c < m_columns; ++c) {
            switch (st.type(c)) {
            case ColumnType::Null:
                m_insert.bindNull(c + 1);
                break;
            case ColumnType::Integer:
                m_insert.bind(c + 1, st.int64(c));
                break;
            case ColumnType::Float:
                m_insert.bind(c + 1, st.real(c));
                break;
            case ColumnType::Text:
            case ColumnType::Blob:
                m_insert.bindUtf8(c + 1, st.type(c) == ColumnType::Text ? st.utf8(c) : st.blob(c));
                break;
            }
        }
        if (m_insert.run())
            return true;
        error = m_insert.errorText();
        return false;
    }
    // Nothing is held back here: each add has already run its INSERT.
    bool finish() override { return true; }

private:
    int m_columns;
    Statement m_insert;
};

// COPY ... FROM STDIN in the text format.
class CopySink final : public RowSink
{
public:
    CopySink(const QSqlDatabase& con, const QString& table, const QStringList& columns)
        : m_conn(pgHandle(con)), m_columns(static_cast<int>(columns.size()))
    {
        // The names go out unquoted and in lower case, the form in which the server stores
        // unquoted names.
        QStringList folded;
        for (const QString& c : columns)
            folded << c.toLower();
        const QByteArray sql =
            "COPY " + table.toLower().toUtf8() + " (" + folded.join(QStringLiteral(", ")).toUtf8() + ") FROM STDIN";
        PGresult* r = PQexec(m_conn, sql.constData());
        // From here until endCopy the connection is in copy mode and can run no other command.
        m_open = PQresultStatus(r) == PGRES_COPY_IN;
        if (!m_open)
            error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        m_buffer.reserve(kCopyChunk + 65536);
    }
    ~CopySink() override
    {
        // Reached when the copy was given up half way. Ending it with a message makes the server
        // discard the COPY and frees the connection for other commands.
        if (m_open)
            endCopy("отменено");
    }
    CopySink(const CopySink&) = delete;
    CopySink& operator=(const CopySink&) = delete;

    bool add(const Statement& st) override
    {
        if (!m_open)
            return false;
        for (int c = 0; c < m_columns; ++c) {
            if (c)
                m_buffer += '\t';
            switch (st.type(c)) {
            case ColumnType::Null:
                // The NULL mark is written unescaped. A text that really consists of \N has its
                // backslash doubled by addEscaped, so the two stay distinct.
                m_buffer += "\\N";
                break;
            case ColumnType::Integer:
                addNumber(m_buffer, st.int64(c));
                break;
            case ColumnType::Float:
                addFloat(m_buffer, st.real(c));
                break;
            case ColumnType::Text:
            case ColumnType::Blob:
                addEscaped(st.type(c) == ColumnType::Text ? st.utf8(c) : st.blob(c));
                break;
            }
        }
        m_buffer += '\n';
        // The size is checked only after a whole row, so a piece may exceed 65536 bytes by part of
        // a row. A false here comes from sending; the server's refusal of a value may show only in
        // endCopy.
        return m_buffer.size() < kCopyChunk || flush();
    }
    bool finish() override
    {
        if (!m_open)
            return false;
        // On failure m_open stays true, and the destructor ends the COPY.
        if (!flush())
            return false;
        return endCopy(nullptr);
    }

private:
    void addEscaped(QByteArrayView bytes)
    {
        // These four characters have a meaning in the text format: tab parts the columns, line
        // ends part the rows and the backslash starts an escape. Values without them are appended
        // in one go.
        const auto plain = [](char c) { return c != '\\' && c != '\t' && c != '\n' && c != '\r'; };
        if (std::all_of(bytes.begin(), bytes.end(), plain)) {
            m_buffer += bytes;
            return;
        }
        for (const char c : bytes) {
            switch (c) {
            case '\\':
                m_buffer += "\\\\";
                break;
            case '\t':
                m_buffer += "\\t";
                break;
            case '\n':
                m_buffer += "\\n";
                break;
            case '\r':
                m_buffer += "\\r";
                break;
            default:
                m_buffer += c;
            }
        }
    }
    bool flush()
    {
        // PQputCopyData returns 1 once the data is taken. An empty buffer is skipped, as when the
        // table had no rows.
        if (!m_buffer.isEmpty() &&
            PQputCopyData(m_conn, m_buffer.constData(), static_cast<int>(m_buffer.size())) != 1) {
            error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
            return false;
        }
        m_buffer.clear();
        return true;
    }
    bool endCopy(const char* failure)
    {
        // Cleared first, so that the destructor does not end the same COPY again.
        m_open = false;
        // A null failure completes the COPY; a message makes the server reject it.
        bool ok = PQputCopyEnd(m_conn, failure) == 1;
        // libpq takes no new command until PQgetResult has returned null, so the results are read
        // to the end even after an error. The first message is kept.
        while (PGresult* r = PQgetResult(m_conn)) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) {
                ok = false;
                if (error.isEmpty())
                    error = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
            }
            PQclear(r);
        }
        if (!ok && error.isEmpty())
            error = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        return ok;
    }

    // Borrowed from the QSqlDatabase, which must stay open as long as the sink; not closed here.
    PGconn* m_conn;
    int m_columns;
    // True from the server's acceptance of COPY until endCopy.
    bool m_open = false;
    QByteArray m_buffer;
};

// The next values of the ID counters: table -> the last ID given.
QList<std::pair<QString, qint64>> readCounters(const QSqlDatabase& con, const QStringList& tables)
{
    QList<std::pair<QString, qint64>> out;
    if (onServer(con)) {
        // The last value is NULL for a sequence that has not been used yet; such a table is left
        // out of the list, and writeCounters then starts it at 1.
        Statement st(con, QByteArrayView("SELECT pg_sequence_last_value(pg_get_serial_sequence(?1, 'id')::regclass)"),
                     Statement::Reuse::Persistent);
        for (const QString& t : tables) {
            st.reset();
            st.bind(1, t.toLower());
            if (st.step() && !st.isNull(0))
                out << std::pair(t, st.int64(0));
        }
        return out;
    }
    // SQLite keeps a row here for an AUTOINCREMENT table once it has had an insert. Counters of
    // tables outside the list are passed over.
    Statement st(con, QByteArrayView("SELECT name, seq FROM sqlite_sequence ORDER BY rowid"));
    while (st.step()) {
        const QString name = schemaSpelling(st.text(0), QString());
        if (tables.contains(name, Qt::CaseInsensitive))
            out << std::pair(name, st.int64(1));
    }
    return out;
}

bool writeCounters(const QSqlDatabase& con, const QStringList& tables,
                   const QList<std::pair<QString, qint64>>& counters, QString* error)
{
    // Unlike in the other functions, error must not be null here.
    auto fail = [&](const Statement& st) {
        *error = QStringLiteral("счётчики ID: ") + st.errorText();
        return false;
    };
    if (onServer(con)) {
        for (const QString& t : tables) {
            qint64 last = 0;
            for (const auto& [name, value] : counters) {
                if (name.compare(t, Qt::CaseInsensitive) == 0)
                    last = value;
            }
            // With true the value counts as used: after 57 the next ID is 58. With false the value
            // itself comes next, so a table without a counter starts at 1.
            Statement st(con, last > 0 ? QByteArrayView("SELECT setval(pg_get_serial_sequence(?1, 'id'), ?2, true)")
                                       : QByteArrayView("SELECT setval(pg_get_serial_sequence(?1, 'id'), 1, false)"));
            st.bind(1, t.toLower());
            if (last > 0)
                st.bind(2, last);
            if (!st.run())
                return fail(st);
        }
        return true;
    }
    // Inserting rows with their own IDs has already raised these counters, and sqlite_sequence has
    // no unique key on name, so adding without clearing would leave two rows for a table.
    Statement clear(con, QByteArrayView("DELETE FROM sqlite_sequence"));
    if (!clear.run())
        return fail(clear);
    Statement insert(con, QByteArrayView("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"),
                     Statement::Reuse::Persistent);
    // A source counter can be above the highest ID still present: with rows up to 40 and a counter
    // of 57, the next ID must be 58, not 41, or a deleted ad's ID would be given again.
    for (const auto& [name, value] : counters) {
        insert.reset();
        insert.bind(1, name);
        insert.bind(2, value);
        if (!insert.run())
            return fail(insert);
    }
    return true;
}

qint64 count(const QSqlDatabase& con, const QString& table)
{
    Statement st(con, QStringLiteral("SELECT COUNT(*) FROM ") + table);
    // -1 stands for a count that could not be read, which no table can give.
    return st.step() ? st.int64(0) : -1;
}

} // namespace

QByteArray tableDigest(const QSqlDatabase& con, const QString& table, const QStringList& columns, qint64* rows,
                       QString* error)
{
    // One 32-byte digest is kept for each row until the end, so memory grows with the number of
    // rows but not with their length.
    std::vector<QByteArray> digests;
    QByteArray row;
    const int n = static_cast<int>(columns.size());
    if (!forEachRow(
            con, table, columns,
            [&](Statement& st) {
                digests.push_back(rowDigest(row, st, n));
                return true;
            },
            error))
        return {};
    // Set only on success; after a failure the caller's value is unchanged.
    if (rows)
        *rows = static_cast<qint64>(digests.size());
    return digestOf(digests);
}

bool copyCollection(const QSqlDatabase& from, const QSqlDatabase& to, const CopyOptions& options,
                    QList<CopiedTable>* copied, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const std::unique_ptr<Engine> source = engineOf(from);
    const std::unique_ptr<Engine> target = engineOf(to);
    if (!source || !target)
        return fail(QStringLiteral("Нет открытой базы данных"));

    // One snapshot of the source for the whole copy.
    if (!source->exec(onServer(from) ? QByteArrayView("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")
                                     : QByteArrayView("BEGIN")))
        return fail(QStringLiteral("источник: ") + source->errorText());
    // The source is only read, so its transaction is rolled back on every way out, success
    // included.
    struct EndRead
    {
        Engine& engine;
        ~EndRead() { engine.exec("ROLLBACK"); }
    } endRead{*source};

    // Opened before the tables are created, so that their creation, the deletes and the new
    // columns belong to the same transaction as the rows.
    Transaction transaction(*target);
    if (!transaction.owns())
        return fail(QStringLiteral("приёмник: ") + transaction.errorText());
    QString why;
    // Only an entirely empty server schema is filled with tables. An SQLite target must have them
    // already, or the check below refuses it.
    if (onServer(to) && tablesOf(to).isEmpty() && !createServerCollection(to, &why))
        return fail(why);

    const QStringList sourceTables = tablesOf(from);
    // Read after the creation above, so that new tables are seen.
    const QStringList targetTables = tablesOf(to);
    QList<SchemaTable> tables;
    for (const SchemaTable& t : schemaTables()) {
        if (!targetTables.contains(t.name.toLower()))
            return fail(QStringLiteral("приёмник не база данных объявлений: нет таблицы ") + t.name);
        // A schema table the source lacks is left out of the copy, and the target's rows in it are
        // not deleted.
        if (sourceTables.contains(t.name.toLower()))
            tables << t;
    }
    if (!tables.isEmpty() && !sourceTables.contains(QStringLiteral("tblad")))
        return fail(QStringLiteral("источник не база данных объявлений: нет таблицы tblAd"));

    // These three tables decide whether replacing needs consent; the deletes below reach every
    // table being copied.
    const qint64 held = count(to, QStringLiteral("tblAd")) + count(to, QStringLiteral("tblAdFilters")) +
                        count(to, QStringLiteral("tblWatch"));
    if (held != 0 && !options.replace)
        return fail(QStringLiteral("в базе данных назначения уже есть объявления, фильтры или наблюдения"
                                   " (--replace заменит их)"));

    QStringList withId;
    for (const SchemaTable& t : tables) {
        Statement clear(to, QStringLiteral("DELETE FROM ") + t.name);
        if (!clear.run())
            return fail(t.name + QStringLiteral(": ") + clear.errorText());
        // Tables with an ID column are the ones whose counters are carried over at the end.
        if (t.columns.contains(QStringLiteral("ID")))
            withId << t.name;
    }

    for (const SchemaTable& t : tables) {
        const QList<ColumnInfo> sourceColumns = columnsOf(from, t.name);
        QList<ColumnInfo> targetColumns = columnsOf(to, t.name);
        QStringList columns;
        // The source's columns decide what is copied. A column that only the target has is neither
        // written nor compared, so new rows get its default.
        for (const ColumnInfo& c : sourceColumns) {
            // Case is ignored because the engines may spell the same column differently.
            const bool present = std::any_of(targetColumns.begin(), targetColumns.end(), [&](const ColumnInfo& d) {
                return d.name.compare(c.name, Qt::CaseInsensitive) == 0;
            });
            if (!present) {
                // Only tblAd may have columns beyond the schema; in another table a missing column
                // ends the copy.
                if (t.name != QLatin1String("tblAd"))
                    return fail(t.name + QStringLiteral(": в приёмнике нет столбца ") + c.name);
                // A user column: added with its type, its NOT NULL and its default.
                const QString type = onServer(to) ? serverColumnType(c.decl) : c.decl;
                if (type.isEmpty())
                    return fail(t.name + QStringLiteral(": тип столбца ") + c.name + QStringLiteral(" (") + c.decl +
                                QStringLiteral(") не переносится"));
                // tblAd has been emptied by now, so no existing row can conflict with NOT NULL. A
                // column Rooms of type INTEGER with default 0 gives ADD COLUMN Rooms INTEGER NOT
                // NULL DEFAULT 0.
                const QString add = QStringLiteral("ALTER TABLE tblAd ADD COLUMN ") + c.name + QLatin1Char(' ') + type +
                                    (c.notNull ? QStringLiteral(" NOT NULL") : QString()) +
                                    (c.dflt.isEmpty() ? QString() : QStringLiteral(" DEFAULT ") + c.dflt);
                if (!target->exec(add.toUtf8()))
                    return fail(add + QStringLiteral(": ") + target->errorText());
            }
            columns << c.name;
        }
        if (columns.isEmpty())
            continue;

        // Created once the columns are complete: with CopySink the target takes no ALTER TABLE
        // while the sink is open.
        std::unique_ptr<RowSink> sink;
        if (onServer(to))
            sink = std::make_unique<CopySink>(to, t.name, columns);
        else
            sink = std::make_unique<InsertSink>(to, t.name, columns);
        if (!sink->error.isEmpty())
            return fail(t.name + QStringLiteral(": ") + sink->error);
        std::vector<QByteArray> digests;
        QByteArray row;
        const int n = static_cast<int>(columns.size());
        const bool read = forEachRow(
            from, t.name, columns,
            [&](Statement& st) {
                // Hashed from the source's values before they are written, so a change made by the
                // sink or the target shows up in the comparison.
                digests.push_back(rowDigest(row, st, n));
                return sink->add(st);
            },
            &why);
        // finish is not called after a failed read, so a partial COPY is never completed. The
        // sink's error comes first; if it has none, the read failed and why holds the reason.
        if (!read || !sink->finish())
            return fail(sink->error.isEmpty() ? why : t.name + QStringLiteral(": ") + sink->error);
        // Releases the sink's statement or buffer before the target is read.
        sink.reset();

        // Read back from the target: the same rows, the same values.
        CopiedTable done{t.name, static_cast<qint64>(digests.size()), digestOf(digests)};
        qint64 rows = 0;
        const QByteArray written = tableDigest(to, t.name, columns, &rows, &why);
        // A digest is never empty for a table that was read, not even one without rows, so this
        // means the read failed.
        if (written.isEmpty())
            return fail(why);
        if (rows != done.rows || written != done.digest)
            return fail(
                t.name +
                QStringLiteral(": в приёмнике не то, что в источнике (строк %1 из %2)").arg(rows).arg(done.rows));
        // Added before the commit, so the list describes stored data only if the function returns
        // true.
        if (copied)
            *copied << done;
    }

    // Comes after all the rows, since inserting them moves SQLite's counters.
    if (!writeCounters(to, withId, readCounters(from, withId), &why))
        return fail(why);
    if (!transaction.commit())
        return fail(QStringLiteral("приёмник: ") + transaction.errorText());
    return true;
}
