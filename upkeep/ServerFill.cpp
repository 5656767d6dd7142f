/*
 * Fills tblAd on a PostgreSQL database in batches: pages of rows are read by ascending ID, and the
 * values worked out from them go back as arrays, one UPDATE for each set of columns. The reader
 * only fills an UpkeepBatch; the analysis runs between reading and writing. On the writer, begin()
 * must come before flushBatch(), whose savepoints need an open transaction. addRow() gathers rows
 * by signature, flushBatch() writes them, and endBatch() then counts the batch and commits when
 * enough have gathered. Engine failures leave as KvError, while rows refused for their content are
 * skipped and counted.
 */
#include "upkeep/ServerFill.h"

#include "analysis/KvError.h"
#include "db/DbEngine.h"
#include "db/DbFile.h"
#include "db/SqlHelpers.h"
#include "db/Statement.h"
#include "db/Transaction.h"
#include "upkeep/FillReader.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>

namespace {

// Stored '' must come out as an empty string that is not null, because read() uses the null
// QString for a NULL column.
QString textOf(QByteArrayView bytes)
{
    if (bytes.isEmpty()) {
        static const QString empty(reinterpret_cast<const QChar*>(u""), 0);
        return empty;
    }
    return QString::fromUtf8(bytes);
}

bool hasColumn(const QList<TableColumn>& columns, const char* name)
{
    for (const TableColumn& c : columns)
        if (c.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// A refusal for the row's content, which the fill passes over (and counts).
bool refusedForContent(int rc)
{
    // The low byte is the primary code; extended codes add detail above it.
    // SQLITE_CONSTRAINT_UNIQUE, 2067, gives 19, SQLITE_CONSTRAINT. A code outside these four, such
    // as a lost connection or a lock, stops the fill instead of costing a row.
    const int code = rc & 0xFF;
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG || code == SQLITE_RANGE;
}

} // namespace

// Maps lower-case column names to type names, the form in which updateOf() looks them up. An
// unknown table makes to_regclass give NULL, so no row matches and the hash is empty.
QHash<QByteArray, QByteArray> serverColumnTypes(const QSqlDatabase& con, const QString& table)
{
    QHash<QByteArray, QByteArray> types;
    // The NULL modifier leaves out a declared length: varchar(50) comes back as "character
    // varying". An explicit cast to varchar(50) would silently cut a longer text, whereas
    // assigning it to the column is refused. Dropped columns keep a row in pg_attribute, hence the
    // last condition.
    Statement st(con, QByteArrayView("SELECT lower(attname), format_type(atttypid, NULL) FROM pg_attribute "
                                     "WHERE attrelid = to_regclass(lower(?1)) AND attnum > 0 AND NOT attisdropped"));
    st.bind(1, table);
    while (st.step())
        types.insert(st.utf8(0).toByteArray(), st.utf8(1).toByteArray());
    return types;
}

KvError serverFillFailure(AdDatabase& db, int code, const QString& text, bool reading)
{
    return KvError(dbFailureText(db.filePath(), code, text, reading), KvError::Kind::Database);
}

ServerFillReader::ServerFillReader(AdDatabase& db, Engine& engine, const QList<TableColumn>& columns,
                                   const QString& where)
    : m_db(db), m_engine(engine)
{
    Statement count(engine, (QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + where).toUtf8());
    if (!count.step())
        throw serverFillFailure(db, count.errorCode(), count.errorText(), true);
    m_rows = count.int64(0);
    // A column the table lacks is replaced by a constant, so that positions 0 to 6 keep their
    // meaning in read(). The parentheses around where matter: an OR inside it would otherwise
    // escape the ID condition.
    m_select =
        (QStringLiteral("SELECT ID, ") + (hasColumn(columns, "Ad") ? QStringLiteral("Ad, ") : QStringLiteral("'', ")) +
         (hasColumn(columns, "Newspaper") ? QStringLiteral("Newspaper, ") : QStringLiteral("'', ")) +
         (hasColumn(columns, "Price") ? QStringLiteral("(Price IS NULL), ") : QStringLiteral("TRUE, ")) +
         (hasColumn(columns, "Phone1") ? QStringLiteral("Phone1, ") : QStringLiteral("NULL, ")) +
         (hasColumn(columns, "Phone2") ? QStringLiteral("Phone2, ") : QStringLiteral("NULL, ")) +
         (hasColumn(columns, "CityCode") ? QStringLiteral("CityCode") : QStringLiteral("''")) +
         QStringLiteral(" FROM tblAd WHERE (") + where + QStringLiteral(") AND ID > ?1 ORDER BY ID LIMIT ") +
         QString::number(FillReader::kBatch))
            .toUtf8();
}

// Reads the page that follows the ID after, so the caller passes the last ID of the page before.
// Rows already in the batch are overwritten in place to reuse their memory, which is why each
// field must be set or cleared for every row.
void ServerFillReader::read(qlonglong after, UpkeepBatch& into)
{
    std::vector<UpkeepRow>& rows = into.rows;
    std::size_t n = 0;
    Statement q(m_engine, m_select);
    q.bind(1, static_cast<qint64>(after));
    while (q.step()) {
        if (n == rows.size())
            rows.emplace_back();
        UpkeepRow& row = rows[n++];
        row.id = q.int64(0);
        // The text is decoded by the workers.
        if (!q.isNull(1)) {
            const QByteArrayView text = q.utf8(1);
            row.adUtf8.resize(text.size()); // keeps its memory; not null, even when empty
            if (!text.isEmpty())
                memcpy(row.adUtf8.data(), text.data(), static_cast<std::size_t>(text.size()));
        } else {
            // A null adUtf8 sends the analysis to row.ad, which is cleared below, so a NULL ad is
            // told apart from an empty one.
            row.adUtf8 = QByteArray();
        }
        row.ad.clear();
        row.newspaper = q.isNull(2) ? QString() : textOf(q.utf8(2));
        row.priceIsNull = q.int64(3) != 0;
        row.phone1 = q.value(4);
        row.phone2 = q.value(5);
        row.cityCode = q.isNull(6) ? QString() : textOf(q.utf8(6));
    }
    // Cuts off rows left from a longer page: after a page of 500, one of 120 leaves 120. No rows
    // at all means that nothing lies beyond after.
    rows.resize(n);
    if (q.failed())
        throw serverFillFailure(m_db, q.errorCode(), q.errorText(), true);
}

ServerFillWriter::ServerFillWriter(AdDatabase& db, Engine& engine, const QList<TableColumn>& columns,
                                   int batchesPerCommit)
    : m_db(db), m_engine(engine), m_columns(columns),
      m_types(serverColumnTypes(db.connection(), QStringLiteral("tblAd"))), m_batchesPerCommit(batchesPerCommit)
{
}

ServerFillWriter::~ServerFillWriter() = default;

void ServerFillWriter::begin()
{
    // Kept in a local until it is known to be active, so a failed start leaves m_transaction as it
    // was.
    auto transaction = std::make_unique<Transaction>(m_engine);
    if (!transaction->active())
        throw serverFillFailure(m_db, transaction->errorCode(), transaction->errorText(), false);
    m_transaction = std::move(transaction);
}

// With m_batchesPerCommit at 4, three batches leave the transaction open and the fourth commits
// it; the last batch commits whatever the count. After a commit m_transaction is empty, and
// begin() is needed before the next flush.
void ServerFillWriter::endBatch(bool last)
{
    if (++m_uncommitted >= m_batchesPerCommit || last)
        commitOpen();
}

void ServerFillWriter::commitOpen()
{
    if (m_uncommitted == 0)
        return;
    // The writer lets go of the transaction and its count before committing, so a failed commit
    // leaves neither behind.
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    m_uncommitted = 0;
    if (transaction && !transaction->commit())
        throw serverFillFailure(m_db, transaction->errorCode(), transaction->errorText(), false);
}

void ServerFillWriter::rollback()
{
    // Rows gathered but not flushed go too, or they would be written with the next batch.
    m_groups.clear();
    m_transaction.reset();
    m_uncommitted = 0;
}

bool ServerFillWriter::exec(const QByteArray& sql)
{
    return m_engine.exec(sql);
}

// Reports the engine's current error, so it must be called right after the command that failed.
void ServerFillWriter::fail(bool reading)
{
    throw serverFillFailure(m_db, m_engine.errorCode(), m_engine.errorText(), reading);
}

namespace {

// A value as an element of an array literal: NULL, or the text quoted.
QByteArray arrayElement(QByteArrayView text)
{
    QByteArray element;
    element.reserve(text.size() + 2);
    element += '"';
    // Going byte by byte is sound in UTF-8, where the bytes of a longer character are never a
    // quote or backslash. The text a"b becomes "a\"b", and the quotes keep commas, braces and the
    // word NULL as plain text.
    for (const char c : text) {
        if (c == '"' || c == '\\')
            element += '\\';
        element += c;
    }
    element += '"';
    return element;
}

} // namespace

void ServerFillWriter::addRow(const UpkeepRow& row, const UpkeepResult& r)
{
    // A row without values would give an UPDATE with an empty SET list.
    if (r.refused || r.values.empty())
        return;
    std::vector<QByteArray> elements;
    elements.reserve(r.values.size());
    for (const UpkeepValue& v : r.values) {
        switch (v.type) {
        case UpkeepValue::Type::Null:
            elements.emplace_back("NULL");
            break;
        case UpkeepValue::Type::Integer:
            elements.push_back(QByteArray::number(v.integer));
            break;
        case UpkeepValue::Type::Real:
            // 17 significant digits bring a double back exactly, and a whole number such as 15000
            // is written without a decimal point, so an integer column's array takes it.
            elements.push_back(arrayElement(QByteArray::number(v.real, 'g', 17)));
            break;
        case UpkeepValue::Type::Text:
            elements.push_back(arrayElement(QByteArrayView(r.text.constData() + v.offset, v.size)));
            break;
        case UpkeepValue::Type::District: {
            // For a district, offset is a slot in lookupPhone, not a byte position. The lookup
            // needs the database, so it happens here and not in the analysis.
            const QString& phone = r.lookupPhone.at(v.offset);
            const QString district = m_db.districtOfPhone(phone, &m_ranges);
            auto known = m_districtUtf8.constFind(district);
            if (known == m_districtUtf8.constEnd())
                known = m_districtUtf8.insert(district, district.toUtf8());
            elements.push_back(arrayElement(known.value()));
            break;
        }
        }
    }
    // Rows of one signature have the same columns in the same order, so element c of each row
    // belongs to the same array. ids and rows run in parallel.
    Group& group = m_groups[r.signature];
    group.ids.push_back(row.id);
    group.rows.push_back(std::move(elements));
}

// Returns the prepared UPDATE for a signature, built on first use and kept for later batches.
// Parameter 1 is the IDs, then one array for each column, then the lowest and highest ID: a
// signature of 4 bytes has 2 columns, so values are ?2 and ?3 and the range is ?4 and ?5.
// runUpdate() binds by the same numbering.
Statement& ServerFillWriter::updateOf(const QByteArray& signature)
{
    std::unique_ptr<Statement>& update = m_updates[signature];
    if (update)
        return *update;
    // The values come as one array for each column, of the column's type;
    // the batch's range of IDs as well, so that the server reads those rows
    // by the key, not the whole table for each batch.
    const qsizetype columns = signature.size() / 2;
    QByteArray sets;
    QByteArray arrays = "?1::bigint[]";
    QByteArray names = "id";
    for (qsizetype c = 0; c < columns; ++c) {
        const int column = signatureColumn(signature, c);
        const QString name = column < 0 ? QStringLiteral("PriceCurrency") : m_columns.at(column).name;
        const QByteArray alias = "c" + QByteArray::number(c);
        if (c > 0)
            sets += ", ";
        sets += sqlName(name).toUtf8() + " = v." + alias;
        arrays += ", ?" + QByteArray::number(c + 2) + "::" + m_types.value(name.toLower().toUtf8(), "text") + "[]";
        names += ", " + alias;
    }
    const QByteArray sql = "UPDATE tblAd AS t SET " + sets + " FROM unnest(" + arrays + ") AS v(" + names +
                           ") WHERE t.ID = v.id AND t.ID BETWEEN ?" + QByteArray::number(columns + 2) + " AND ?" +
                           QByteArray::number(columns + 3);
    update = std::make_unique<Statement>(m_engine, QByteArrayView(sql), Statement::Reuse::Persistent);
    if (!update->prepared()) {
        // The error is read before reset() destroys the statement that holds it. The entry left in
        // m_updates is null, so a later call prepares again.
        const KvError error = serverFillFailure(m_db, update->errorCode(), update->errorText(), false);
        update.reset();
        throw error;
    }
    return *update;
}

// Writes the rows from up to but not including to; the range must not be empty, since the first
// row gives the number of columns.
bool ServerFillWriter::runUpdate(Statement& update, const Group& group, std::size_t from, std::size_t to)
{
    const std::size_t columns = group.rows.at(from).size();
    auto join = [&](auto element) {
        QByteArray array = "{";
        for (std::size_t k = from; k < to; ++k) {
            if (k > from)
                array += ',';
            array += element(k);
        }
        array += '}';
        return array;
    };
    update.reset();
    update.bindUtf8(1, join([&](std::size_t k) { return QByteArray::number(group.ids[k]); }));
    for (std::size_t c = 0; c < columns; ++c)
        update.bindUtf8(static_cast<int>(c) + 2, join([&](std::size_t k) { return group.rows[k][c]; }));
    // IDs 7, 9 and 12 bind {7,9,12} and the range 7 to 12; row 8 lies in the range but is
    // untouched, because the join on v.id finds no match.
    qlonglong first = group.ids[from], last = group.ids[from];
    for (std::size_t k = from; k < to; ++k) {
        first = std::min(first, group.ids[k]);
        last = std::max(last, group.ids[k]);
    }
    update.bind(static_cast<int>(columns) + 2, static_cast<qint64>(first));
    update.bind(static_cast<int>(columns) + 3, static_cast<qint64>(last));
    return update.run();
}

// Tries whole groups first and goes row by row only if the server refuses one for its content. The
// groups are cleared only on success; after a throw, rollback() clears them.
void ServerFillWriter::flushBatch()
{
    if (m_groups.empty())
        return;
    if (!exec("SAVEPOINT kv_fill_batch"))
        fail();
    bool refused = false;
    long long written = 0;
    for (const auto& [signature, group] : m_groups) {
        Statement& update = updateOf(signature);
        if (!runUpdate(update, group, 0, group.ids.size())) {
            if (!refusedForContent(update.errorCode()))
                throw serverFillFailure(m_db, update.errorCode(), update.errorText(), false);
            refused = true;
            // After an error PostgreSQL takes no further commands in the transaction until it is
            // rolled back to a savepoint.
            break;
        }
        written += static_cast<long long>(group.ids.size());
    }
    if (refused) {
        // A row the server refuses: the batch again row by row, the refused
        // ones left as they were.
        if (!exec("ROLLBACK TO SAVEPOINT kv_fill_batch"))
            fail();
        // The rollback also undid the groups that had succeeded. With groups of 60 and 40 rows and
        // one bad row in the second, the count falls from 60 to 0, and the second pass ends at 99
        // written and 1 skipped.
        written = 0;
        for (const auto& [signature, group] : m_groups) {
            Statement& update = updateOf(signature);
            for (std::size_t k = 0; k < group.ids.size(); ++k) {
                // A savepoint for each row lets a refused one be undone without losing the rows
                // before it.
                if (!exec("SAVEPOINT kv_fill_row"))
                    fail();
                if (runUpdate(update, group, k, k + 1)) {
                    ++written;
                } else {
                    if (!refusedForContent(update.errorCode()))
                        throw serverFillFailure(m_db, update.errorCode(), update.errorText(), false);
                    ++m_counts.skipped;
                    if (!exec("ROLLBACK TO SAVEPOINT kv_fill_row"))
                        fail();
                }
                // Needed after a refusal as well: ROLLBACK TO keeps the savepoint, and they would
                // otherwise pile up with each row.
                if (!exec("RELEASE SAVEPOINT kv_fill_row"))
                    fail();
            }
        }
    }
    if (!exec("RELEASE SAVEPOINT kv_fill_batch"))
        fail();
    m_counts.written += written;
    m_groups.clear();
}
