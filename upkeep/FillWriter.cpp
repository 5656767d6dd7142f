/*
 * Writes analysed rows back to tblAd through prepared UPDATE statements, one for each set of
 * columns. write, in the header, begins a transaction when no batch is uncommitted, hands the rows
 * to writeRow and closes the batch with endBatch, which decides whether to commit. writeRow finds
 * the statement by the signature of the result, binds the values and runs it. A row refused for
 * its content is counted and passed over; another error is thrown, and write then rolls back the
 * batches since the last commit.
 */
#include "upkeep/FillWriter.h"

#include "analysis/KvError.h"
#include "db/AdDatabaseStatements.h"
#include "db/DbFile.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/Transaction.h"
#include "upkeep/FillReader.h"
#include "upkeep/RowAnalysis.h"

#include <sqlite3.h>

namespace {

// A refusal for the row's content, which the fill passes over (and counts);
// everything else stops it.
bool refusedForContent(int rc)
{
    // Extended codes carry the primary code in their low byte: SQLITE_CONSTRAINT_UNIQUE is 2067,
    // and 2067 & 0xFF is 19, SQLITE_CONSTRAINT.
    const int code = rc & 0xFF;
    return code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH || code == SQLITE_TOOBIG || code == SQLITE_RANGE;
}

} // namespace

FillWriter::FillWriter(AdDatabase& db, FillStatements& statements, const QList<TableColumn>& columns,
                       int batchesPerCommit)
    : m_db(db), m_statements(statements), m_columns(columns), m_handle(nativeHandle(db.connection())),
      m_engine(engineOf(db.connection())), m_batchesPerCommit(batchesPerCommit)
{
}

FillWriter::~FillWriter() = default;

void FillWriter::begin()
{
    if (!m_engine)
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    // Held in a local until it is known to be active, so a failed begin leaves m_transaction
    // untouched.
    auto transaction = std::make_unique<Transaction>(*m_engine);
    if (!transaction->active())
        throw KvError(dbFailureText(m_db.filePath(), transaction->errorCode(), transaction->errorText(), false),
                      KvError::Kind::Database);
    m_transaction = std::move(transaction);
}

void FillWriter::endBatch(bool last)
{
    // With m_batchesPerCommit at 4, commits follow batches 4, 8 and so on; the last batch commits
    // whatever is pending.
    if (++m_uncommitted >= m_batchesPerCommit || last)
        commitOpen();
}

void FillWriter::commitOpen()
{
    if (m_uncommitted == 0)
        return;
    // The member is emptied and the count zeroed before the commit, so even when it throws, the
    // next write begins a new transaction.
    const std::unique_ptr<Transaction> transaction = std::move(m_transaction);
    m_uncommitted = 0;
    // A refused commit is rolled back by the transaction.
    if (transaction && !transaction->commit())
        throw KvError(dbFailureText(m_db.filePath(), transaction->errorCode(), transaction->errorText(), false),
                      KvError::Kind::Database);
}

void FillWriter::rollback()
{
    m_transaction.reset();
    m_uncommitted = 0;
}

// Tries the statement of the previous row, then the kept ones, and prepares a new one last.
// m_update is a bare pointer: the entry in m_statements.updates owns the statement and must stay
// while the writer uses it.
sqlite3_stmt* FillWriter::statementFor(const QByteArray& signature)
{
    if (m_update && signature == m_lastSignature)
        return m_update;
    auto it = m_statements.updates.find(signature);
    if (it == m_statements.updates.end()) {
        QString sql = QStringLiteral("UPDATE tblAd SET ");
        // Each column takes two bytes of the signature: six bytes give three assignments, and the
        // ID is then parameter 4.
        for (qsizetype c = 0; c < signature.size() / 2; ++c) {
            if (c > 0)
                sql += QStringLiteral(", ");
            const int column = signatureColumn(signature, c);
            sql += sqlName(column < 0 ? QStringLiteral("PriceCurrency") : m_columns.at(column).name) +
                   QStringLiteral("=?");
        }
        sql += QStringLiteral(" WHERE ID=?");
        auto prepared = std::make_shared<NativeStatement>();
        if (!prepared->prepare(m_handle, sql.toUtf8().constData()))
            throw fillFailure(m_db, sqlite3_errcode(m_handle), false);
        it = m_statements.updates.insert(signature, prepared);
    }
    m_update = it.value()->get();
    m_lastSignature = signature;
    return m_update;
}

// A refused result or one without values is left out of both counts.
void FillWriter::writeRow(const UpkeepRow& row, UpkeepResult& r)
{
    if (r.refused || r.values.empty())
        return;
    m_rowDistricts.clear();
    // One district per phone, in the order of lookupPhone, because a District value uses its
    // offset as an index into this list.
    for (const QString& phone : std::as_const(r.lookupPhone)) {
        const QString district = m_db.districtOfPhone(phone, &m_ranges);
        auto known = m_districtUtf8.constFind(district);
        if (known == m_districtUtf8.constEnd())
            known = m_districtUtf8.insert(district, district.toUtf8());
        m_rowDistricts.push_back(known.value());
    }
    // Every parameter is bound for every row; the texts stay in place until
    // the statement has run.
    sqlite3_stmt* q = statementFor(r.signature);
    // SQLite numbers parameters from 1. The values must come in the order of the signature's
    // columns; after the loop index is that of the ID.
    int index = 1;
    for (const UpkeepValue& v : r.values) {
        switch (v.type) {
        case UpkeepValue::Type::Null:
            sqlite3_bind_null(q, index);
            break;
        case UpkeepValue::Type::Integer:
            sqlite3_bind_int64(q, index, v.integer);
            break;
        case UpkeepValue::Type::Real:
            sqlite3_bind_double(q, index, v.real);
            break;
        case UpkeepValue::Type::Text:
            // A Text value is a slice of r.text: offset 10 and size 4 bind bytes 10 to 13.
            sqlite3_bind_text(q, index, r.text.constData() + v.offset, static_cast<int>(v.size), SQLITE_STATIC);
            break;
        case UpkeepValue::Type::District: {
            const QByteArray& district = m_rowDistricts.at(static_cast<std::size_t>(v.offset));
            sqlite3_bind_text(q, index, district.constData(), static_cast<int>(district.size()), SQLITE_STATIC);
            break;
        }
        }
        ++index;
    }
    sqlite3_bind_int64(q, index, row.id);
    const int rc = sqlite3_step(q);
    if (rc != SQLITE_DONE && !refusedForContent(rc)) {
        // The error is built before the reset, while the connection still holds its message.
        const KvError error = fillFailure(m_db, rc, false);
        sqlite3_reset(q);
        sqlite3_clear_bindings(q);
        throw error;
    }
    sqlite3_reset(q);
    if (rc == SQLITE_DONE)
        ++m_counts.written;
    else
        ++m_counts.skipped;
}
