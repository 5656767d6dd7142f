#pragma once

// The reading side of the fill: the rows of tblAd to fill, batch by batch in
// ID order, so that memory stays the same whatever the size of the table.
// For its speed it steps SQLite itself, on the native handle and statements
// of db/SqliteEngine.h.
#include "analysis/KvError.h"
#include "db/TableColumns.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstddef>

class AdDatabase;
struct FillStatements;
struct UpkeepBatch;

class FillReader
{
public:
    // Rows read, analysed and written together.
    static constexpr std::size_t kBatch = 2048;

    // where: a condition on tblAd, "1" for all rows; it is counted here and
    // its statement kept in statements. Raises a KvError naming the file
    // when the engine refuses it.
    FillReader(AdDatabase& db, FillStatements& statements, const QList<TableColumn>& columns, const QString& where);

    // How many rows the condition gives.
    long long rows() const { return m_rows; }
    // The next batch after the row of ID after, into into: each row is
    // read into one that held a row of an earlier batch, so its buffers are
    // reused. Raises a KvError when the read fails.
    void read(qlonglong after, UpkeepBatch& into);

private:
    AdDatabase& m_db;
    FillStatements& m_statements;
    long long m_rows = 0;
    // A newspaper or city code the same as the row before shares its string;
    // the stored bytes are what it was decoded from (null for a NULL).
    QString m_lastNewspaper, m_lastCityCode;
    QByteArray m_lastNewspaperStored, m_lastCityCodeStored;
};

// A KvError for a failed read (reading) or write of the fill, naming the
// file and the engine's cause.
KvError fillFailure(AdDatabase& db, int sqliteCode, bool reading);
