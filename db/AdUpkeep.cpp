/*
 * Computes the column values to write back for each ad row and spreads that work over threads. An
 * AnalysisBatch puts its rows and columns into a shared Job and queues it in the process-wide
 * WorkerPool; the workers claim chunks of rows, run AnalyseRow on them and count them as done, and
 * results() waits for the full count. Nothing here reads or writes the database: district columns
 * get placeholders that the caller fills. The pool's mutex and a job's mutex are not held at the
 * same time.
 */
#include "db/AdUpkeep.h"

#include "analysis/CAd.h"
#include "analysis/KvError.h"

#include <atomic>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <sched.h>

namespace {

// A number property's text ("NULL", digits) as the value to bind; false when
// the column could not take it.
bool numberValue(const QVariant& v, QVariant& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? -1 : 0;
        return true;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        out = QVariant(QMetaType(QMetaType::Double));
        return true;
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = -1;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = 0;
        return true;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return false;
    out = d;
    return true;
}

// True for "" but not for null: AnalyseRow writes NULL where it finds no number, so a phone once
// looked for in vain is not looked for again.
bool isStoredEmptyText(const QVariant& v)
{
    return !v.isNull() && v.toString().isEmpty();
}

} // namespace

UpkeepResult AnalyseRow(const UpkeepRow& row, const QList<TableColumn>& columns, const ColorTable* colors)
{
    UpkeepResult r;
    CAd ad(colors);
    ad.Init(row.ad, row.newspaper, row.cityCode);
    int columnIndex = 0;
    // Empty means this pass left the phone alone; holding a null means it wrote NULL, and then the
    // stored phone must not be used.
    std::optional<QVariant> filledPhone1, filledPhone2;
    auto add = [&](const QString& name, const QVariant& value) {
        r.columns << name;
        r.values << value;
        // Two bytes for each assigned column, low seven bits first: index 130 gives 2 and 1. The
        // -1 used for the currency gives 127 and 255, which no index below 16384 does. Signatures
        // compare only between rows analysed against the same column list.
        r.signature += static_cast<char>(columnIndex & 0x7F);
        r.signature += static_cast<char>(columnIndex >> 7);
    };
    auto cut = [](QString text, const TableColumn& c) {
        if (c.size > 0 && text.size() > c.size)
            text.truncate(c.size);
        return text;
    };
    for (qsizetype ci = 0; ci < columns.size(); ++ci) {
        const TableColumn& c = columns.at(ci);
        columnIndex = static_cast<int>(ci);
        if (IsNeverTouchedColumn(c.name))
            continue;
        const QString& name = c.name;
        try {
            if (name.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0) {
                // A price already stored for this newspaper is kept; for others it is computed
                // anew on each pass.
                if (row.newspaper != QStringLiteral("Шанс") || row.priceIsNull) {
                    QVariant price;
                    if (!numberValue(ad.Price(), price)) {
                        r.refused = true;
                        continue;
                    }
                    add(name, price);
                    columnIndex = -1; // the currency goes with the price
                    add(QStringLiteral("PriceCurrency"), ad.PriceCurrency());
                }
                continue;
            }
            if (name.compare(QLatin1String("PriceCurrency"), Qt::CaseInsensitive) == 0)
                continue;
            if (name.compare(QLatin1String("Phone1"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Phone2"), Qt::CaseInsensitive) == 0) {
                const bool first = name.compare(QLatin1String("Phone1"), Qt::CaseInsensitive) == 0;
                if (isStoredEmptyText(first ? row.phone1 : row.phone2)) {
                    // No number is stored as NULL, as the extractors store it.
                    const QString phone = ad.Property(name).toString();
                    add(name, phone.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(cut(phone, c)));
                    (first ? filledPhone1 : filledPhone2) = r.values.last();
                }
                continue;
            }
            if (name.compare(QLatin1String("Phone1District"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Phone2District"), Qt::CaseInsensitive) == 0) {
                const bool first = name.compare(QLatin1String("Phone1District"), Qt::CaseInsensitive) == 0;
                // The number this pass writes, else the one stored.
                const std::optional<QVariant>& filled = first ? filledPhone1 : filledPhone2;
                // Only a phone column that stands before its district column in the list has set
                // filled by now.
                const QVariant& phone = filled ? *filled : (first ? row.phone1 : row.phone2);
                // The slot is the index the placeholder is about to get: with four values so far
                // it is 4. lookupPhone grows in step, so entry i of both lists belongs together.
                r.districtSlots << static_cast<int>(r.values.size());
                r.lookupPhone << (phone.isNull() ? QString() : phone.toString());
                add(name, QString());
                continue;
            }
            const QVariant v = ad.Property(name);
            if (c.kind == TableColumn::Kind::Text) {
                add(name, cut(v.isValid() ? v.toString() : QString(), c));
                continue;
            }
            QVariant value;
            if (!v.isValid() || !numberValue(v, value)) {
                r.refused = true;
                continue;
            }
            add(name, value);
        } catch (...) {
            // A value that cannot be computed stays as it was.
        }
    }
    return r;
}

int AnalysisWorkers()
{
    // Worked out once. A process bound to 4 cores of 32 gets 4 workers; 64 cores are cut to 16,
    // and an unknown count becomes 1.
    static const int n = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        int count = 0;
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
            count = CPU_COUNT(&set);
        if (count <= 0)
            count = static_cast<int>(std::thread::hardware_concurrency());
        return std::clamp(count, 1, 16);
    }();
    return n;
}

// Shared by the batch and the workers through shared_ptr. The inputs are set before it is queued
// and then only read; results needs no lock while being filled, as each worker writes just the
// rows it claimed.
struct AnalysisBatch::Job
{
    std::vector<UpkeepRow> rows;
    QList<TableColumn> columns;
    const ColorTable* colors = nullptr;
    std::vector<UpkeepResult> results;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> dropped{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;   // rows analysed or dropped, under mutex
    int inside = 0;         // workers at work on this job, under mutex

    // Claims and analyses rows until none is left; false when there were none.
    bool work()
    {
        constexpr std::size_t chunk = 16;
        const std::size_t n = rows.size();
        bool any = false;
        while (!dropped.load(std::memory_order_relaxed)) {
            // Claims without a lock: for 40 rows the starts are 0, 16 and 32, the last chunk has 8
            // rows, and 48 ends the loop.
            const std::size_t start = next.fetch_add(chunk);
            if (start >= n)
                break;
            any = true;
            const std::size_t end = std::min(n, start + chunk);
            for (std::size_t i = start; i < end; ++i) {
                // An exception leaving a pool thread would end the process.
                try {
                    results[i] = AnalyseRow(rows[i], columns, colors);
                } catch (...) {
                    results[i] = UpkeepResult();
                    results[i].refused = true; // an ad the analysis cannot read stays as it was
                }
            }
            // Counted after the results are written and under the mutex, so whoever sees the full
            // count there also sees the results.
            std::lock_guard<std::mutex> lock(mutex);
            done += end - start;
            if (done >= n)
                finished.notify_all();
        }
        return any;
    }
};

namespace {

// The workers: started on first use, alive until the process ends.
class WorkerPool
{
public:
    static WorkerPool& instance()
    {
        static WorkerPool pool(AnalysisWorkers());
        return pool;
    }

    void submit(const std::shared_ptr<AnalysisBatch::Job>& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(job);
        }
        m_wake.notify_all();
    }

    void forget(const std::shared_ptr<AnalysisBatch::Job>& job)
    {
        // Several workers and the batch's destructor may ask this for one job; once it is gone the
        // call does nothing.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
    }

    ~WorkerPool()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    explicit WorkerPool(int n)
    {
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this] { run(); });
    }

    void run()
    {
        while (true) {
            std::shared_ptr<AnalysisBatch::Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                // The job stays in the queue while it is worked on, so other workers join it and
                // share its rows.
                job = m_jobs.front();
            }
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                // Either the batch's destructor sees this count and waits, or it has taken this
                // mutex already, and then work() sees dropped and begins no row.
                ++job->inside;
            }
            job->work();
            {
                std::lock_guard<std::mutex> lock(job->mutex);
                --job->inside;
                job->finished.notify_all();
            }
            // Every row of it is claimed: the next job's turn.
            forget(job);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<AnalysisBatch::Job>> m_jobs;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

} // namespace

AnalysisBatch::AnalysisBatch(std::vector<UpkeepRow> rows, const QList<TableColumn>& columns, const ColorTable* colors)
    : m_job(std::make_shared<Job>())
{
    m_job->rows = std::move(rows);
    m_job->columns = columns;
    m_job->colors = colors;
    m_job->results.resize(m_job->rows.size());
    // Queued last, since workers may start at once. An empty batch is not queued, and results()
    // returns immediately with 0 of 0 done.
    if (!m_job->rows.empty())
        WorkerPool::instance().submit(m_job);
}

AnalysisBatch::~AnalysisBatch()
{
    // The order matters: first no new chunk is claimed, then no further worker finds the job, and
    // only then are those inside waited for.
    m_job->dropped = true;
    WorkerPool::instance().forget(m_job);
    std::unique_lock<std::mutex> lock(m_job->mutex);
    m_job->finished.wait(lock, [this] { return m_job->inside == 0; });
}

const std::vector<UpkeepRow>& AnalysisBatch::rows() const
{
    return m_job->rows;
}

std::vector<UpkeepResult>& AnalysisBatch::results()
{
    std::unique_lock<std::mutex> lock(m_job->mutex);
    m_job->finished.wait(lock, [this] { return m_job->done >= m_job->rows.size(); });
    // The reference points into the batch's job and must not be used after the batch is destroyed.
    return m_job->results;
}

std::vector<UpkeepResult> AnalyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads)
{
    // threads only chooses between here and the pool, whose size stays AnalysisWorkers(): 63 rows
    // with threads 8 run here, 64 go to the pool.
    if (threads <= 1 || rows.size() < 64) {
        std::vector<UpkeepResult> results(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            results[i] = AnalyseRow(rows[i], columns, colors);
        return results;
    }
    AnalysisBatch batch(rows, columns, colors);
    return std::move(batch.results());
}
