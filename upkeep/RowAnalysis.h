#pragma once

// The analysis of the fill: what it reads of a row, what each column gets
// from it, and the pool of workers that analyses batches of rows.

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
    QString cityCode;  // the city code the ad was read with; "" for none
    QByteArray adUtf8; // when not null, the ad's text as stored, decoded by the analysis in place of ad
};

// One value to bind: NULL, a number, or text kept as UTF-8 in the row's
// buffer (the file's own encoding, so the engine does not convert it).
struct UpkeepValue
{
    enum class Type : unsigned char { Null, Integer, Real, Text, District };
    Type type = Type::Null;
    qint64 integer = 0;   // Integer
    double real = 0;      // Real
    qsizetype offset = 0; // Text: its bytes in UpkeepResult::text; District: its slot
    qsizetype size = 0;
};

// The assignments one row gets: the values to bind, in table order.
// refused: a value that no column can take (a non-text column without a
// property of its name, a non-number for a number): the row's statement is
// not run. District values carry the phone to look up in lookupPhone and are
// filled by the caller (the lookup needs the database).
struct UpkeepResult
{
    std::vector<UpkeepValue> values;
    QByteArray text;         // the UTF-8 of the text values, one after another
    QByteArray signature;    // which columns, two bytes each: rows of one signature share a statement
    QStringList lookupPhone; // the phone of each district value, by slot
    bool refused = false;
};

// The column a signature's entry stands for: its index in the columns, -1
// for the PriceCurrency that goes with Price.
int signatureColumn(const QByteArray& signature, qsizetype entry);

// What the upkeep does with each column of tblAd, worked out once for a fill
// so that no row compares column names again.
struct UpkeepPlan
{
    enum class Step : unsigned char { Price, Phone1, Phone2, District1, District2, Text, Number };
    struct Column
    {
        Step step;
        int column;   // index in the table's columns
        int property; // AdText::PropertyIndex of the column's name
        int size;     // declared size of a text column, 0 when none
    };
    std::vector<Column> steps;
};
UpkeepPlan makeUpkeepPlan(const QList<TableColumn>& columns);

// The analysis of one row against the columns of tblAd. Pure: safe to run
// for many rows on several threads when colors is safe for concurrent reads.
UpkeepResult analyseRow(const UpkeepRow& row, const UpkeepPlan& plan, const ColorTable* colors);
// The same into out, whose buffers are reused (what it held is replaced).
void analyseRowInto(const UpkeepRow& row, const UpkeepPlan& plan, const ColorTable* colors, UpkeepResult& out);

// Runs analyseRow over rows: on this thread when threads is 1, else on the
// worker pool.
std::vector<UpkeepResult> analyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads);

// How many workers the analysis uses: the cores this process may run on.
int analysisWorkers();

// The rows of one batch and the results of their analysis. A fill keeps a
// few of them and reads each new batch into one whose batch is written, so
// that their strings and vectors keep their memory from batch to batch.
struct UpkeepBatch
{
    std::vector<UpkeepRow> rows;
    std::vector<UpkeepResult> results; // as many as rows once analysed
};

// One batch of rows analysed on the process's pool of workers, which start
// once and serve every batch of every fill. The batch begins on
// construction; results() waits for it. Destroying an unfinished batch drops
// what no worker has begun and waits for the rest, so colors and the rows
// are not used after it.
class AnalysisBatch
{
public:
    AnalysisBatch(std::vector<UpkeepRow> rows, const UpkeepPlan& plan, const ColorTable* colors);
    // A batch on data the caller keeps: its results are analysed in place,
    // reusing what the results held before.
    AnalysisBatch(std::shared_ptr<UpkeepBatch> data, const UpkeepPlan& plan, const ColorTable* colors);
    ~AnalysisBatch();
    AnalysisBatch(const AnalysisBatch&) = delete;
    AnalysisBatch& operator=(const AnalysisBatch&) = delete;

    const std::vector<UpkeepRow>& rows() const;
    const std::shared_ptr<UpkeepBatch>& data() const;
    // Waits for the batch; the calling thread analyses rows no worker has
    // taken yet meanwhile.
    std::vector<UpkeepResult>& results();

    struct Job;

private:
    std::shared_ptr<Job> m_job;
};
