#pragma once

#include "db/TableColumns.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

class ColorTable;

// What the upkeep reads of one ad row.
struct UpkeepRow
{
    qlonglong id = 0;
    QString ad;
    QString newspaper;
    bool priceIsNull = true;
    QVariant phone1; // as stored: null, "" or a number
    QVariant phone2;
    QString cityCode; // the city code the ad was read with; "" for none
};

// The assignments one row gets: column names and the values to bind, in
// table order. refused: a value that no column can take (a non-text column
// without a property of its name, a non-number for a number): the row's
// statement is not run. District columns carry the phone to look up in
// lookupPhone and are filled by the caller (the lookup needs the database).
struct UpkeepResult
{
    QStringList columns;
    QVariantList values;
    QByteArray signature;     // which columns, cheaply: rows of one signature share a statement
    QList<int> districtSlots; // indexes into values still to be looked up
    QStringList lookupPhone;  // the stored phone of each district slot
    bool refused = false;
};

// The analysis of one row against the columns of tblAd. Pure: safe to run
// for many rows on several threads when colors is safe for concurrent reads.
UpkeepResult AnalyseRow(const UpkeepRow& row, const QList<TableColumn>& columns, const ColorTable* colors);

// Runs AnalyseRow over rows: on this thread when threads is 1, else on the
// worker pool.
std::vector<UpkeepResult> AnalyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads);

// How many workers the analysis uses: the cores this process may run on.
int AnalysisWorkers();

// One batch of rows analysed on the process's pool of workers, which start
// once and serve every batch of every fill. The batch begins on
// construction; results() waits for it. Destroying an unfinished batch drops
// what no worker has begun and waits for the rest, so colors and the rows
// are not used after it.
class AnalysisBatch
{
public:
    AnalysisBatch(std::vector<UpkeepRow> rows, const QList<TableColumn>& columns, const ColorTable* colors);
    ~AnalysisBatch();
    AnalysisBatch(const AnalysisBatch&) = delete;
    AnalysisBatch& operator=(const AnalysisBatch&) = delete;

    const std::vector<UpkeepRow>& rows() const;
    std::vector<UpkeepResult>& results();

    struct Job;

private:
    std::shared_ptr<Job> m_job;
};
