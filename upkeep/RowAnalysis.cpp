#include "upkeep/RowAnalysis.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "analysis/UsableCores.h"

#include <QStringEncoder>

#include <algorithm>
#include <atomic>
#include <optional>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#ifdef __linux__
#include <cerrno>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// A number property's text ("NULL", digits) as the value to bind; false when
// the column could not take it.
bool numberValue(const QVariant& v, UpkeepValue& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out.type = UpkeepValue::Type::Integer;
        out.integer = v.toBool() ? -1 : 0;
        return true;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        out.type = UpkeepValue::Type::Null;
        return true;
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out.type = UpkeepValue::Type::Integer;
        out.integer = -1;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out.type = UpkeepValue::Type::Integer;
        out.integer = 0;
        return true;
    }
    out.type = UpkeepValue::Type::Real;
    // Whole numbers of up to 15 digits, nearly every value, are read here:
    // exact in a double, so the same as toDouble gives, at a fraction of
    // its cost.
    const bool negative = text.startsWith(QLatin1Char('-'));
    const QStringView digits = QStringView(text).sliced(negative ? 1 : 0);
    if (!digits.isEmpty() && digits.size() <= 15) {
        qint64 n = 0;
        bool whole = true;
        for (const QChar c : digits) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                whole = false;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (whole) {
            out.real = negative ? -static_cast<double>(n) : static_cast<double>(n);
            return true;
        }
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return false;
    out.real = d;
    return true;
}

bool isStoredEmptyText(const QVariant& v)
{
    return !v.isNull() && v.toString().isEmpty();
}

bool is(const QString& name, const char* what)
{
    return name.compare(QLatin1String(what), Qt::CaseInsensitive) == 0;
}

} // namespace

int signatureColumn(const QByteArray& signature, qsizetype entry)
{
    const auto low = static_cast<unsigned char>(signature.at(2 * entry));
    const auto high = static_cast<signed char>(signature.at(2 * entry + 1));
    return high < 0 ? -1 : (static_cast<int>(high) << 7) | low;
}

UpkeepPlan makeUpkeepPlan(const QList<TableColumn>& columns)
{
    using Step = UpkeepPlan::Step;
    UpkeepPlan plan;
    for (qsizetype ci = 0; ci < columns.size(); ++ci) {
        const TableColumn& c = columns.at(ci);
        if (isNeverTouchedColumn(c.name) || is(c.name, "PriceCurrency"))
            continue;
        Step step = c.kind == TableColumn::Kind::Text ? Step::Text : Step::Number;
        if (is(c.name, "Price"))
            step = Step::Price;
        else if (is(c.name, "Phone1"))
            step = Step::Phone1;
        else if (is(c.name, "Phone2"))
            step = Step::Phone2;
        else if (is(c.name, "Phone1District"))
            step = Step::District1;
        else if (is(c.name, "Phone2District"))
            step = Step::District2;
        plan.steps.push_back({step, static_cast<int>(ci), AdText::propertyIndex(c.name), c.size});
    }
    return plan;
}

UpkeepResult analyseRow(const UpkeepRow& row, const UpkeepPlan& plan, const ColorTable* colors)
{
    UpkeepResult r;
    analyseRowInto(row, plan, colors, r);
    return r;
}

void analyseRowInto(const UpkeepRow& row, const UpkeepPlan& plan, const ColorTable* colors, UpkeepResult& r)
{
    using Step = UpkeepPlan::Step;
    static const QString chance = QStringLiteral("Шанс");
    // Emptied, keeping their memory.
    r.values.clear();
    r.text.resize(0);
    r.lookupPhone.clear();
    r.refused = false;
    r.values.reserve(plan.steps.size() + 1);
    r.text.reserve(256);
    // Two bytes for each value, at most one more value than steps (the
    // currency); cut to what was written at the end.
    r.signature.resize(2 * static_cast<qsizetype>(plan.steps.size()) + 2);
    char* signature = r.signature.data();
    qsizetype signatureSize = 0;
    AdText ad(colors);
    if (row.adUtf8.isNull())
        ad.init(row.ad, row.newspaper, row.cityCode);
    else if (row.adUtf8.isEmpty())
        ad.init(QStringLiteral(""), row.newspaper, row.cityCode); // stored as '', not NULL
    else
        ad.init(QString::fromUtf8(row.adUtf8), row.newspaper, row.cityCode);
    // The phone this pass writes, else the one stored: null, "" or a number.
    std::optional<QString> filledPhone1, filledPhone2;
    auto sign = [&](int columnIndex) {
        signature[signatureSize++] = static_cast<char>(columnIndex & 0x7F);
        signature[signatureSize++] = static_cast<char>(columnIndex >> 7);
    };
    auto addValue = [&](int columnIndex, const UpkeepValue& v) {
        r.values.push_back(v);
        sign(columnIndex);
    };
    // Stateless: a value cut inside a surrogate pair is encoded as toUtf8
    // encodes it, and nothing is carried over into the next value.
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    auto addText = [&](int columnIndex, const QString& text, int size) {
        UpkeepValue v;
        v.type = UpkeepValue::Type::Text;
        v.offset = r.text.size();
        const QStringView kept = size > 0 && text.size() > size ? QStringView(text).first(size) : QStringView(text);
        // Encoded straight into the row's buffer, without a string of its own.
        r.text.resize(v.offset + utf8.requiredSpace(kept.size()));
        char* end = utf8.appendToBuffer(r.text.data() + v.offset, kept);
        r.text.truncate(end - r.text.constData());
        v.size = r.text.size() - v.offset;
        addValue(columnIndex, v);
    };
    for (const UpkeepPlan::Column& c : plan.steps) {
        try {
            switch (c.step) {
            case Step::Price: {
                if (row.newspaper != chance || row.priceIsNull) {
                    UpkeepValue price;
                    if (!numberValue(ad.price(), price)) {
                        r.refused = true;
                        break;
                    }
                    addValue(c.column, price);
                    addText(-1, ad.priceCurrency(), 0); // the currency goes with the price
                }
                break;
            }
            case Step::Phone1:
            case Step::Phone2: {
                const bool first = c.step == Step::Phone1;
                if (isStoredEmptyText(first ? row.phone1 : row.phone2)) {
                    // No number is stored as NULL, as the extractors store it.
                    const QString phone = ad.property(c.property).toString();
                    if (phone.isNull()) {
                        addValue(c.column, UpkeepValue());
                    } else {
                        addText(c.column, phone, c.size);
                    }
                    (first ? filledPhone1 : filledPhone2) =
                        phone.isNull() ? QString() : (c.size > 0 && phone.size() > c.size ? phone.left(c.size) : phone);
                }
                break;
            }
            case Step::District1:
            case Step::District2: {
                const bool first = c.step == Step::District1;
                const std::optional<QString>& filled = first ? filledPhone1 : filledPhone2;
                const QVariant& stored = first ? row.phone1 : row.phone2;
                UpkeepValue v;
                v.type = UpkeepValue::Type::District;
                v.offset = r.lookupPhone.size();
                r.lookupPhone << (filled ? *filled : (stored.isNull() ? QString() : stored.toString()));
                addValue(c.column, v);
                break;
            }
            case Step::Text: {
                const QVariant v = ad.property(c.property);
                addText(c.column, v.isValid() ? v.toString() : QString(), c.size);
                break;
            }
            case Step::Number: {
                const QVariant v = ad.property(c.property);
                UpkeepValue value;
                if (!v.isValid() || !numberValue(v, value)) {
                    r.refused = true;
                    break;
                }
                addValue(c.column, value);
                break;
            }
            }
        } catch (...) {
            // A value that cannot be computed stays as it was.
        }
    }
    r.signature.resize(signatureSize);
}

int analysisWorkers()
{
    static const int n = std::clamp(usableCores(), 1, 16);
    return n;
}

struct AnalysisBatch::Job
{
    std::shared_ptr<UpkeepBatch> data;
    std::vector<UpkeepRow>& rows;
    std::vector<UpkeepResult>& results;
    UpkeepPlan plan;
    const ColorTable* colors = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> dropped{false};
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t size = 0; // the number of rows, fixed before the workers see the job
    std::size_t done = 0; // rows analysed or dropped, under mutex
    int inside = 0;       // workers at work on this job, under mutex

    explicit Job(std::shared_ptr<UpkeepBatch> batch) : data(std::move(batch)), rows(data->rows), results(data->results)
    {
    }

    // Claims and analyses rows until none is left; false when there were none.
    bool work()
    {
        constexpr std::size_t chunk = 16;
        // A worker that comes to a dropped job touches none of its data:
        // the caller may already be reading the next batch into it.
        const std::size_t n = size;
        bool any = false;
        while (!dropped.load(std::memory_order_relaxed)) {
            const std::size_t start = next.fetch_add(chunk);
            if (start >= n)
                break;
            any = true;
            const std::size_t end = std::min(n, start + chunk);
            for (std::size_t i = start; i < end; ++i) {
                try {
                    analyseRowInto(rows[i], plan, colors, results[i]);
                } catch (...) {
                    results[i].values.clear();
                    results[i].refused = true; // an ad the analysis cannot read stays as it was
                }
            }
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
        // One worker for each core. The workers run at a lower priority than
        // the thread that writes, so on few cores the writing, which no one
        // else can do, has its core whenever it runs, and a worker takes
        // that core while the writer waits for the disk at each commit.
        static WorkerPool pool(analysisWorkers());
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

    static void lowerPriority()
    {
#ifdef __linux__
        // On Linux the nice value is the calling thread's own.
        constexpr int kLower = 10;
        errno = 0;
        const int current = getpriority(PRIO_PROCESS, 0);
        if (errno == 0)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), std::min(current + kLower, 19));
#endif
    }

    void run()
    {
        lowerPriority();
        while (true) {
            std::shared_ptr<AnalysisBatch::Job> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_stop)
                    return;
                job = m_jobs.front();
            }
            {
                std::lock_guard<std::mutex> lock(job->mutex);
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

AnalysisBatch::AnalysisBatch(std::vector<UpkeepRow> rows, const UpkeepPlan& plan, const ColorTable* colors)
    : AnalysisBatch(std::make_shared<UpkeepBatch>(UpkeepBatch{std::move(rows), {}}), plan, colors)
{
}

AnalysisBatch::AnalysisBatch(std::shared_ptr<UpkeepBatch> data, const UpkeepPlan& plan, const ColorTable* colors)
    : m_job(std::make_shared<Job>(std::move(data)))
{
    m_job->plan = plan;
    m_job->colors = colors;
    m_job->results.resize(m_job->rows.size());
    m_job->size = m_job->rows.size();
    if (!m_job->rows.empty())
        WorkerPool::instance().submit(m_job);
}

AnalysisBatch::~AnalysisBatch()
{
    m_job->dropped = true;
    WorkerPool::instance().forget(m_job);
    {
        std::unique_lock<std::mutex> lock(m_job->mutex);
        m_job->finished.wait(lock, [this] { return m_job->inside == 0; });
    }
}

const std::vector<UpkeepRow>& AnalysisBatch::rows() const
{
    return m_job->rows;
}

const std::shared_ptr<UpkeepBatch>& AnalysisBatch::data() const
{
    return m_job->data;
}

std::vector<UpkeepResult>& AnalysisBatch::results()
{
    // Rather than sit idle, this thread takes rows too; it leaves the job
    // when none is left unclaimed, and the workers finish theirs.
    {
        std::lock_guard<std::mutex> lock(m_job->mutex);
        ++m_job->inside;
    }
    m_job->work();
    {
        std::lock_guard<std::mutex> lock(m_job->mutex);
        --m_job->inside;
    }
    std::unique_lock<std::mutex> lock(m_job->mutex);
    m_job->finished.wait(lock, [this] { return m_job->done >= m_job->size; });
    return m_job->results;
}

std::vector<UpkeepResult> analyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads)
{
    const UpkeepPlan plan = makeUpkeepPlan(columns);
    if (threads <= 1 || rows.size() < 64) {
        std::vector<UpkeepResult> results(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            results[i] = analyseRow(rows[i], plan, colors);
        return results;
    }
    AnalysisBatch batch(rows, plan, colors);
    return std::move(batch.results());
}
