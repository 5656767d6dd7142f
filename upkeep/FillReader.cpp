/*
 * Reads the rows of tblAd that a condition picks, in batches of at most kBatch and in ascending ID
 * order. The constructor counts the rows and prepares one SELECT whose seven results keep their
 * positions whatever columns the table has. read runs that statement once per batch, from the ID
 * it is given, so passing on the last ID of one batch gives the next. The ad text leaves as raw
 * UTF-8, the other texts as decoded strings. Engine errors become the KvError that fillFailure
 * builds.
 */
#include "upkeep/FillReader.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/AdDatabaseStatements.h"
#include "db/DbFile.h"
#include "db/SqliteEngine.h"
#include "upkeep/RowAnalysis.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// NULL and empty text stay apart: a null pointer gives a null QString, zero bytes one that is
// empty but not null.
QString textOf(const unsigned char* text, int bytes)
{
    if (!text)
        return QString();
    if (bytes == 0) {
        // The pointer is not null, so isNull() is false for this string although it holds nothing.
        static const QString empty(reinterpret_cast<const QChar*>(u""), 0);
        return empty;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(text), bytes);
}

// Follows the type of the stored value, not the declared type of the column: a phone stored as a
// number comes out as qlonglong, one stored as text as QString. A blob takes the default branch
// and is read as text.
QVariant storedValue(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(st, i)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(st, i));
    default: {
        // The text is fetched before its length, so that the byte count is that of the UTF-8 form.
        const unsigned char* text = sqlite3_column_text(st, i);
        return QVariant(textOf(text, sqlite3_column_bytes(st, i)));
    }
    }
}

bool hasColumn(const QList<TableColumn>& columns, const char* name)
{
    for (const TableColumn& c : columns)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The text of column i, last when it is the same as the one last was
// decoded from.
const QString& readShared(sqlite3_stmt* q, int i, QString& last, QByteArray& lastStored)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, i));
    const int bytes = sqlite3_column_bytes(q, i);
    // Comparing the stored bytes spares the decoding. A NULL matches only a remembered NULL, and
    // empty text never matches one, because lastStored is null only for a NULL or before the first
    // row.
    const bool same = text ? !lastStored.isNull() && bytes == lastStored.size() &&
                                 memcmp(text, lastStored.constData(), static_cast<std::size_t>(bytes)) == 0
                           : last.isNull();
    if (!same) {
        last = textOf(reinterpret_cast<const unsigned char*>(text), bytes);
        lastStored = text ? QByteArray(text, bytes) : QByteArray();
    }
    return last;
}

} // namespace

// The message comes from the connection, so call this before another call on the same handle
// replaces it.
KvError fillFailure(AdDatabase& db, int sqliteCode, bool reading)
{
    sqlite3* handle = nativeHandle(db.connection());
    return KvError(dbFailureText(db.filePath(), sqliteCode, QString::fromUtf8(sqlite3_errmsg(handle)), reading),
                   KvError::Kind::Database);
}

FillReader::FillReader(AdDatabase& db, FillStatements& statements, const QList<TableColumn>& columns,
                       const QString& where)
    : m_db(db), m_statements(statements)
{
    sqlite3* handle = nativeHandle(db.connection());
    {
        NativeStatement count;
        if (!count.prepare(handle, ("SELECT COUNT(*) FROM tblAd WHERE " + where).toUtf8().constData()))
            throw fillFailure(db, sqlite3_errcode(handle), true);
        const int rc = sqlite3_step(count.get());
        // COUNT(*) gives one row even when nothing matches, so any other result is a failure.
        if (rc != SQLITE_ROW)
            throw fillFailure(db, rc, true);
        m_rows = sqlite3_column_int64(count.get(), 0);
    }
    // A column the table lacks is replaced by a constant, which keeps indexes 0 to 6 valid in
    // read; a missing Price counts as null. Paging by ID rather than by an offset means that
    // updates between batches do not shift the position.
    const QString select = QStringLiteral("SELECT ID, ") +
                           (hasColumn(columns, "Ad") ? QStringLiteral("Ad, ") : QStringLiteral("'', ")) +
                           (hasColumn(columns, "Newspaper") ? QStringLiteral("Newspaper, ") : QStringLiteral("'', ")) +
                           (hasColumn(columns, "Price") ? QStringLiteral("Price IS NULL, ") : QStringLiteral("1, ")) +
                           (hasColumn(columns, "Phone1") ? QStringLiteral("Phone1, ") : QStringLiteral("NULL, ")) +
                           (hasColumn(columns, "Phone2") ? QStringLiteral("Phone2, ") : QStringLiteral("NULL, ")) +
                           (hasColumn(columns, "CityCode") ? QStringLiteral("CityCode") : QStringLiteral("''")) +
                           QStringLiteral(" FROM tblAd WHERE ") + where +
                           QStringLiteral(" AND ID > ?1 ORDER BY ID LIMIT ") + QString::number(kBatch);
    if (!m_statements.reader.prepare(handle, select.toUtf8().constData()))
        throw fillFailure(db, sqlite3_errcode(handle), true);
}

// With 4100 matching rows, successive calls give 2048, 2048 and 4 rows, and a further one gives
// none.
void FillReader::read(qlonglong after, UpkeepBatch& into)
{
    std::vector<UpkeepRow>& rows = into.rows;
    std::size_t n = 0;
    sqlite3_stmt* q = m_statements.reader.get();
    sqlite3_bind_int64(q, 1, after);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(q)) == SQLITE_ROW) {
        if (n == rows.size())
            rows.emplace_back();
        UpkeepRow& row = rows[n++];
        row.id = sqlite3_column_int64(q, 0);
        // The text is decoded by the workers.
        if (const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, 1))) {
            const int bytes = sqlite3_column_bytes(q, 1);
            row.adUtf8.resize(bytes); // keeps its memory; not null, even when empty
            if (bytes > 0)
                memcpy(row.adUtf8.data(), text, static_cast<std::size_t>(bytes));
        } else {
            row.adUtf8 = QByteArray();
        }
        row.newspaper = readShared(q, 2, m_lastNewspaper, m_lastNewspaperStored);
        row.priceIsNull = sqlite3_column_int(q, 3) != 0;
        row.phone1 = storedValue(q, 4);
        row.phone2 = storedValue(q, 5);
        row.cityCode = readShared(q, 6, m_lastCityCode, m_lastCityCodeStored);
    }
    rows.resize(n);
    // Reset before the result is checked, so that the statement can be bound again after a failure
    // too.
    sqlite3_reset(q);
    if (rc != SQLITE_DONE)
        throw fillFailure(m_db, rc, true);
}
