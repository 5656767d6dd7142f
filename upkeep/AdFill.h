#pragma once

// Filling the derived columns of tblAd from the ad texts, and emptying them.
#include <QString>

class AdDatabase;

// What a fill did: the rows it was to fill, those written, those the
// database refused for their content (left as they were), and whether it
// was stopped (AdDatabase::stopFill, or the database closed) before the end.
struct FillOutcome
{
    long long rows = 0;
    long long written = 0;
    long long skipped = 0;
    bool stopped = false;
};

// The fill: a reader of the rows (FillReader), the analysis workers
// (RowAnalysis.h) and a writer (FillWriter) run batch by batch, one batch
// analysed while the one before is written.
class AdFill
{
public:
    explicit AdFill(AdDatabase& db) : m_db(db) {}

    // where: a condition on tblAd (empty for all rows). Both write in
    // transactions and raise a KvError naming the file and the cause when a
    // read or a write fails (a busy file after the busy timeout); they say
    // "Очистили." / "Заполнили." only for work that was done.
    // withMarket: the market columns are worked out again over the whole
    // table after the rows (the caller that leaves them out runs MarketPass
    // itself once its work is done).
    FillOutcome run(const QString& where, bool withMarket = true);
    void clear(const QString& where);

private:
    AdDatabase& m_db;
};
