#pragma once

// The writing side of the fill: each analysed row's values bound to the
// UPDATE of its columns, in transactions of a few batches. For its speed it
// binds and steps SQLite itself, on the native handle and statements of
// db/SqliteEngine.h.
#include "db/AdDatabase.h"
#include "db/TableColumns.h"
#include "upkeep/RowAnalysis.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <vector>

class Engine;
class Transaction;
struct FillStatements;
struct sqlite3;
struct sqlite3_stmt;

class FillWriter
{
public:
    // What the writer did: the rows written and those the database refused
    // for their content (left as they were).
    struct Counts
    {
        long long written = 0;
        long long skipped = 0;
    };

    // batchesPerCommit: batches written in one transaction. The statements
    // of each set of columns are kept in statements for the fills after.
    FillWriter(AdDatabase& db, FillStatements& statements, const QList<TableColumn>& columns, int batchesPerCommit);
    ~FillWriter();
    FillWriter(const FillWriter&) = delete;
    FillWriter& operator=(const FillWriter&) = delete;

    // Writes the results of one batch; begins a transaction when none is
    // open and commits after batchesPerCommit batches or the last. A
    // transaction still open when the writer goes (the fill failed on its
    // way, in the reader too) is rolled back.
    // progress() is called before each row.
    // Raises a KvError (the open transaction rolled back) when the write
    // fails.
    template <typename Progress>
    void write(const std::vector<UpkeepRow>& rows, std::vector<UpkeepResult>& results, bool last, Progress& progress);
    // Commits the batches written so far (the fill was stopped).
    void commitOpen();
    bool hasUncommitted() const { return m_uncommitted > 0; }
    const Counts& counts() const { return m_counts; }

private:
    void begin();
    void endBatch(bool last);
    void writeRow(const UpkeepRow& row, UpkeepResult& result);
    sqlite3_stmt* statementFor(const QByteArray& signature);
    void rollback();

    AdDatabase& m_db;
    FillStatements& m_statements;
    const QList<TableColumn>& m_columns;
    sqlite3* m_handle;
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<Transaction> m_transaction; // the open one, over m_engine
    const int m_batchesPerCommit;
    int m_uncommitted = 0; // batches written in the open transaction
    Counts m_counts;
    AdDatabase::DistrictRanges m_ranges; // the exchange tables do not change during a fill
    QByteArray m_lastSignature;
    sqlite3_stmt* m_update = nullptr; // the statement of m_lastSignature
    std::vector<QByteArray> m_rowDistricts;
    QHash<QString, QByteArray> m_districtUtf8; // few names, each encoded once
};

template <typename Progress>
void FillWriter::write(const std::vector<UpkeepRow>& rows, std::vector<UpkeepResult>& results, bool last,
                       Progress& progress)
{
    if (m_uncommitted == 0)
        begin();
    try {
        for (std::size_t k = 0; k < results.size(); ++k) {
            progress();
            writeRow(rows[k], results[k]);
        }
        endBatch(last);
    } catch (...) {
        rollback();
        throw;
    }
}
