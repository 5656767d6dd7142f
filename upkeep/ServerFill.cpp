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
    const int code = rc & 0xFF;
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG || code == SQLITE_RANGE;
}

} // namespace

QHash<QByteArray, QByteArray> serverColumnTypes(const QSqlDatabase& con, const QString& table)
{
    QHash<QByteArray, QByteArray> types;
    Statement st(con, QByteArrayView("SELECT lower(attname), format_type(atttypid, NULL) FROM pg_attribute "
                                     "WHERE attrelid = to_regclass(lower(?1)) AND attnum > 0 AND NOT attisdropped"));
    st.bind(1, table);
    while (st.step())
        types.insert(st.utf8(0).toByteArray(), st.utf8(1).toByteArray());
    return types;
}

void appendServerLiteral(QByteArray& sql, QByteArrayView text)
{
    sql += '\'';
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\'') {
            sql.append(text.sliced(from, i + 1 - from));
            sql += '\'';
            from = i + 1;
        }
    }
    sql.append(text.sliced(from));
    sql += '\'';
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
            row.adUtf8 = QByteArray();
        }
        row.ad.clear();
        row.newspaper = q.isNull(2) ? QString() : textOf(q.utf8(2));
        row.priceIsNull = q.int64(3) != 0;
        row.phone1 = q.value(4);
        row.phone2 = q.value(5);
        row.cityCode = q.isNull(6) ? QString() : textOf(q.utf8(6));
    }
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
    auto transaction = std::make_unique<Transaction>(m_engine);
    if (!transaction->active())
        throw serverFillFailure(m_db, transaction->errorCode(), transaction->errorText(), false);
    m_transaction = std::move(transaction);
}

void ServerFillWriter::endBatch(bool last)
{
    if (++m_uncommitted >= m_batchesPerCommit || last)
        commitOpen();
}

void ServerFillWriter::commitOpen()
{
    if (m_uncommitted == 0)
        return;
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    m_uncommitted = 0;
    if (transaction && !transaction->commit())
        throw serverFillFailure(m_db, transaction->errorCode(), transaction->errorText(), false);
}

void ServerFillWriter::rollback()
{
    m_groups.clear();
    m_transaction.reset();
    m_uncommitted = 0;
}

bool ServerFillWriter::exec(const QByteArray& sql)
{
    return m_engine.exec(sql);
}

void ServerFillWriter::fail(bool reading)
{
    throw serverFillFailure(m_db, m_engine.errorCode(), m_engine.errorText(), reading);
}

void ServerFillWriter::addRow(const UpkeepRow& row, const UpkeepResult& r)
{
    if (r.refused || r.values.empty())
        return;
    QByteArray line = "(" + QByteArray::number(row.id);
    for (const UpkeepValue& v : r.values) {
        line += ", ";
        switch (v.type) {
        case UpkeepValue::Type::Null:
            line += "NULL";
            break;
        case UpkeepValue::Type::Integer:
            line += QByteArray::number(v.integer);
            break;
        case UpkeepValue::Type::Real:
            appendServerLiteral(line, QByteArray::number(v.real, 'g', 17));
            break;
        case UpkeepValue::Type::Text:
            appendServerLiteral(line, QByteArrayView(r.text.constData() + v.offset, v.size));
            break;
        case UpkeepValue::Type::District: {
            const QString& phone = r.lookupPhone.at(v.offset);
            const QString district = m_db.districtOfPhone(phone, &m_ranges);
            auto known = m_districtUtf8.constFind(district);
            if (known == m_districtUtf8.constEnd())
                known = m_districtUtf8.insert(district, district.toUtf8());
            appendServerLiteral(line, known.value());
            break;
        }
        }
    }
    line += ')';
    Group& group = m_groups[r.signature];
    if (group.values.isEmpty())
        group.first = group.last = row.id;
    group.first = std::min(group.first, row.id);
    group.last = std::max(group.last, row.id);
    if (!group.values.isEmpty())
        group.values += ", ";
    group.values += line;
    group.rows.push_back(std::move(line));
    group.ids.push_back(row.id);
}

QByteArray ServerFillWriter::updateOf(const QByteArray& signature, QByteArrayView values, qlonglong first,
                                      qlonglong last) const
{
    // Every value is a literal of no type, cast here to its column's type.
    QByteArray sets;
    QByteArray names = "id";
    for (qsizetype c = 0; c < signature.size() / 2; ++c) {
        const int column = signatureColumn(signature, c);
        const QString name = column < 0 ? QStringLiteral("PriceCurrency") : m_columns.at(column).name;
        const QByteArray alias = "c" + QByteArray::number(c);
        if (c > 0)
            sets += ", ";
        sets += sqlName(name).toUtf8() + " = v." + alias;
        const QByteArray type = m_types.value(name.toLower().toUtf8());
        if (!type.isEmpty())
            sets += "::" + type;
        names += ", " + alias;
    }
    QByteArray sql = "UPDATE tblAd AS t SET " + sets + " FROM (VALUES ";
    sql += values;
    // The batch's range of IDs as well: the server then reads those rows by
    // the key, not the whole table for each batch.
    sql += ") AS v(" + names + ") WHERE t.ID = v.id AND t.ID BETWEEN " + QByteArray::number(first) + " AND " +
           QByteArray::number(last);
    return sql;
}

void ServerFillWriter::flushBatch()
{
    if (m_groups.empty())
        return;
    if (!exec("SAVEPOINT kv_fill_batch"))
        fail();
    bool refused = false;
    long long written = 0;
    for (const auto& [signature, group] : m_groups) {
        if (!exec(updateOf(signature, group.values, group.first, group.last))) {
            if (!refusedForContent(m_engine.errorCode()))
                fail();
            refused = true;
            break;
        }
        written += static_cast<long long>(group.rows.size());
    }
    if (refused) {
        // A row the server refuses: the batch again row by row, the refused
        // ones left as they were.
        if (!exec("ROLLBACK TO SAVEPOINT kv_fill_batch"))
            fail();
        written = 0;
        for (const auto& [signature, group] : m_groups) {
            for (std::size_t k = 0; k < group.rows.size(); ++k) {
                const QByteArray& line = group.rows[k];
                const qlonglong id = group.ids[k];
                if (!exec("SAVEPOINT kv_fill_row"))
                    fail();
                if (exec(updateOf(signature, line, id, id))) {
                    ++written;
                } else {
                    if (!refusedForContent(m_engine.errorCode()))
                        fail();
                    ++m_counts.skipped;
                    if (!exec("ROLLBACK TO SAVEPOINT kv_fill_row"))
                        fail();
                }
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
