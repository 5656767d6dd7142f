#pragma once

// The fill's reading and writing on a server collection (db/PostgresEngine.h):
// the same batches as FillReader and FillWriter, through Statement, and each
// batch written by one prepared UPDATE … FROM unnest(…) per set of columns,
// the values bound as one array for each column, so that a batch costs a few
// round trips to the server instead of one per row.
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/TableColumns.h"
#include "upkeep/FillWriter.h"
#include "upkeep/RowAnalysis.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <map>
#include <memory>
#include <vector>

class Engine;
class Statement;
class Transaction;

// The server's type of each column of a table, by lower-case name, without
// a length (a value too long for a VARCHAR(n) is then refused, not cut).
QHash<QByteArray, QByteArray> serverColumnTypes(const QSqlDatabase& con, const QString& table);

// A KvError for a failed read or write of the fill on a server, naming the
// address (never a password) and the server's cause.
KvError serverFillFailure(AdDatabase& db, int code, const QString& text, bool reading);

class ServerFillReader
{
public:
    // where: a condition on tblAd, "TRUE" for all rows.
    ServerFillReader(AdDatabase& db, Engine& engine, const QList<TableColumn>& columns, const QString& where);

    long long rows() const { return m_rows; }
    // The next batch after the row of ID after, into into.
    void read(qlonglong after, UpkeepBatch& into);

private:
    AdDatabase& m_db;
    Engine& m_engine;
    QByteArray m_select;
    long long m_rows = 0;
};

class ServerFillWriter
{
public:
    ServerFillWriter(AdDatabase& db, Engine& engine, const QList<TableColumn>& columns, int batchesPerCommit);
    ~ServerFillWriter();
    ServerFillWriter(const ServerFillWriter&) = delete;
    ServerFillWriter& operator=(const ServerFillWriter&) = delete;

    // As FillWriter::write: a transaction per batchesPerCommit batches, each
    // batch under a savepoint. A batch the server refuses for a row's content
    // is written again row by row, the refused rows left as they were.
    template <typename Progress>
    void write(const std::vector<UpkeepRow>& rows, std::vector<UpkeepResult>& results, bool last, Progress& progress)
    {
        if (m_uncommitted == 0)
            begin();
        try {
            for (std::size_t k = 0; k < results.size(); ++k) {
                progress();
                addRow(rows[k], results[k]);
            }
            flushBatch();
            endBatch(last);
        } catch (...) {
            rollback();
            throw;
        }
    }
    void commitOpen();
    const FillWriter::Counts& counts() const { return m_counts; }

private:
    // The rows of one set of columns: each row's values as elements of
    // the server's arrays, bound to one UPDATE … FROM unnest(…) of the set.
    struct Group
    {
        std::vector<qlonglong> ids;
        std::vector<std::vector<QByteArray>> rows;
    };

    void begin();
    void endBatch(bool last);
    void addRow(const UpkeepRow& row, const UpkeepResult& result);
    void flushBatch();
    Statement& updateOf(const QByteArray& signature);
    // Binds rows [from, to) of group to update and runs it.
    bool runUpdate(Statement& update, const Group& group, std::size_t from, std::size_t to);
    bool exec(const QByteArray& sql);
    void fail(bool reading = false);
    void rollback();

    AdDatabase& m_db;
    Engine& m_engine;
    const QList<TableColumn>& m_columns;
    QHash<QByteArray, QByteArray> m_types;
    std::unique_ptr<Transaction> m_transaction;
    const int m_batchesPerCommit;
    int m_uncommitted = 0;
    FillWriter::Counts m_counts;
    AdDatabase::DistrictRanges m_ranges;
    std::map<QByteArray, Group> m_groups;                       // by signature, for the batch being written
    std::map<QByteArray, std::unique_ptr<Statement>> m_updates; // by signature, prepared once
    QHash<QString, QByteArray> m_districtUtf8;
};
