// The database's hot paths: like() against the engine's own LIKE, the upkeep
// over 100,000 ads (with the bare cost of its UPDATE statements), and the
// district lookup. KARVISTA_BENCH_LONG_ADS=1 gives the upkeep ads of 600 to
// 1,200 characters.
#include "analysis/AdText.h"
#include "bench/LongAds.h"
#include "upkeep/RowAnalysis.h"
#include "db/AdDatabase.h"
#include "db/DbColorTable.h"
#include "db/DbFile.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "db/SqliteEngine.h"
#include "db/TableColumns.h"
#include "interaction/UserIo.h"
#include "db/UserSettings.h"
#include "upkeep/AdFill.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <thread>

#include <time.h>

namespace {

QTemporaryDir* s_dir = nullptr;

QString path(const char* name)
{
    return s_dir->filePath(QString::fromLatin1(name));
}

void exec(sqlite3* db, const char* sql)
{
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
        fprintf(stderr, "%s\n", msg);
        sqlite3_free(msg);
        std::abort();
    }
}

// --- like() ----------------------------------------------------------------

const QString& likeFile()
{
    static const QString file = [] {
        const QString p = path("like.sqlite");
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        exec(db,
             "CREATE TABLE t (s VARCHAR(255));"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000) "
             "INSERT INTO t SELECT 'Продаю ' || CASE i % 4 WHEN 0 THEN 'ВАЗ 2107' WHEN 1 THEN 'Москвич 2141' "
             "WHEN 2 THEN 'Opel Vectra' ELSE 'Ниву' END || ', ' || (1980 + i % 25) || ' г.в., пробег ' || (i % 300) "
             "|| ' тыс. км, цвет белый, инжектор, фаркоп, тонировка, 2500$, т. 312-' || (i % 100) || '-' || (i % 97) "
             "FROM n;");
        sqlite3_close(db);
        return p;
    }();
    return file;
}

void likeCount(benchmark::State& state, bool ours, const char* pattern)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(likeFile()).constData(), &db);
    if (ours)
        installSqlFunctions(db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM t WHERE s LIKE ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, pattern, -1, SQLITE_STATIC);
    long long found = 0;
    for (auto _ : state) {
        sqlite3_reset(st);
        sqlite3_step(st);
        found = sqlite3_column_int64(st, 0);
    }
    state.counters["rows_found"] = static_cast<double>(found);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

void BM_LikeContainsBuiltin(benchmark::State& state)
{
    likeCount(state, false, "%ВАЗ%");
}
void BM_LikeContainsOurs(benchmark::State& state)
{
    likeCount(state, true, "%ваз%");
}
void BM_LikeGeneralOurs(benchmark::State& state)
{
    likeCount(state, true, "%19[89]_ г.в.%белый%");
}
BENCHMARK(BM_LikeContainsBuiltin)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeContainsOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LikeGeneralOurs)->Unit(benchmark::kMillisecond);

// --- upkeep ----------------------------------------------------------------

constexpr int kAds = 100000;

// Whether the upkeep's ads are of today's length (KARVISTA_BENCH_LONG_ADS=1):
// 600 to 1,200 characters, instead of at most 255 as the old newspapers'.
bool longAds()
{
    return qgetenv("KARVISTA_BENCH_LONG_ADS") == "1";
}

// 100,000 ads made from the demo texts, each made unique; at
// KARVISTA_BENCH_UPKEEP_DB when set (made there once and kept, for timing
// karvista-cli update on the same file), otherwise in a folder of the run.
const QString& upkeepFile()
{
    static const QString file = [] {
        const QByteArray kept = qgetenv("KARVISTA_BENCH_UPKEEP_DB");
        const QString p = kept.isEmpty() ? path("upkeep.sqlite") : QString::fromLocal8Bit(kept);
        if (!kept.isEmpty() && QFileInfo(p).size() > 0)
            return p;
        createDatabaseFromSchema(p);
        const QStringList lines = readLines(QStringLiteral(KARVISTA_SOURCE_DIR "/demo/DemoAds.txt"));
        sqlite3* db = nullptr;
        sqlite3_open(QFile::encodeName(p).constData(), &db);
        exec(db, "BEGIN");
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime) VALUES (?, ?, '', '', ?)",
                           -1, &st, nullptr);
        for (int i = 0; i < kAds; ++i) {
            const QStringList f = lines.at(i % lines.size()).split(QLatin1Char('|'));
            const QString head = f.at(6) + QStringLiteral(" (%1)").arg(i);
            const QByteArray ad = (longAds() ? bench::longAd(head, i) : head.left(255)).toUtf8();
            const QByteArray news = f.at(0).toUtf8();
            const QByteArray add = f.at(3).toUtf8();
            sqlite3_bind_text(st, 1, ad.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, news.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 3, add.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        exec(db, "COMMIT");
        sqlite3_close(db);
        return p;
    }();
    return file;
}

QString freshCopy()
{
    const QString p = path("work.sqlite");
    QFile::remove(p);
    QFile::copy(upkeepFile(), p);
    return p;
}

// Notes when the fill moves on from the derived columns to the market
// columns (its status line says so), so that the upkeep is timed alone.
class UpkeepClock : public QuietUserIo
{
public:
    void setStatusText(const QString& text) override
    {
        if (m_upkeepNs < 0 && text.startsWith(QStringLiteral("Пересчитываем рыночные поля"))) {
            m_upkeepNs = m_timer.nsecsElapsed();
            m_upkeepCpuNs = processCpuNs() - m_startCpuNs;
        }
        QuietUserIo::setStatusText(text);
    }
    void start()
    {
        m_upkeepNs = -1;
        m_upkeepCpuNs = -1;
        m_startCpuNs = processCpuNs();
        m_timer.start();
    }
    qint64 elapsedNs() const { return m_timer.nsecsElapsed(); }
    // Processor time of every thread of the process over the same span.
    qint64 upkeepCpuNs() const { return m_upkeepCpuNs < 0 ? processCpuNs() - m_startCpuNs : m_upkeepCpuNs; }
    // The derived columns' share, or the whole call when there was no market pass.
    qint64 upkeepNs() const { return m_upkeepNs < 0 ? m_timer.nsecsElapsed() : m_upkeepNs; }

private:
    static qint64 processCpuNs()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

    QElapsedTimer m_timer;
    qint64 m_upkeepNs = -1;
    qint64 m_upkeepCpuNs = -1;
    qint64 m_startCpuNs = 0;
};

// The iteration time is the fill of the derived columns, up to the start of
// the market pass that follows it; "whole_ms" is the whole call, that pass
// included; "upkeep_cpu_ms" the processor time of all threads up to that pass.
void BM_UpdateAnalysisFields(benchmark::State& state)
{
    UpkeepClock clock;
    UserIo* previous = &userIo();
    setUserIo(&clock);
    double whole = 0;
    double cpu = 0;
    for (auto _ : state) {
        QString p = freshCopy();
        Db().connectToDb(p);
        clock.start();
        AdFill(Db()).run(QString());
        const qint64 wholeNs = clock.elapsedNs();
        state.SetIterationTime(static_cast<double>(clock.upkeepNs()) / 1e9);
        cpu += static_cast<double>(clock.upkeepCpuNs()) / 1e6;
        whole += static_cast<double>(wholeNs) / 1e6;
        Db().closeConnection();
    }
    setUserIo(previous);
    state.counters["ads"] = kAds;
    state.counters["whole_ms"] = benchmark::Counter(whole, benchmark::Counter::kAvgIterations);
    state.counters["upkeep_cpu_ms"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
}

// The analysis alone, as the upkeep runs it (threads: state.range(0)).
void BM_AnalysisOnly(benchmark::State& state)
{
    QString p = freshCopy();
    Db().connectToDb(p);
    std::vector<UpkeepRow> rows;
    {
        QSqlQuery q(Db().connection());
        q.exec(QStringLiteral("SELECT ID, Ad, Newspaper, Phone1, Phone2 FROM tblAd ORDER BY ID"));
        while (q.next())
            rows.push_back({q.value(0).toLongLong(),
                            q.value(1).toString(),
                            q.value(2).toString(),
                            true,
                            q.value(3),
                            q.value(4),
                            {},
                            {}});
    }
    const QList<TableColumn> columns = tableColumns(Db().connection(), QStringLiteral("tblAd"));
    {
        DbColorTable colors(Db().connection());
        colors.lookup(QString());
        for (auto _ : state) {
            auto results = analyseRows(rows, columns, &colors, static_cast<int>(state.range(0)));
            benchmark::DoNotOptimize(results);
        }
    }
    Db().closeConnection();
}

// The floor: the same 100,000 UPDATE statements (every derived column set by
// ID with bound values) in one transaction, no analysis. Returns its time in
// ns, opening and closing the file left out.
qint64 bareUpdates(const QString& p)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(p).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE tblAd SET Model=?, Price=?, PriceCurrency=?, Year=?, Distance=?, State=?, Color=?, "
                       "ColorDesc=?, ColorExample=?, Metallic=?, Corrosion=?, Injector=?, Automat=?, Farkop=?, "
                       "MulTLock=?, CenterLock=?, Tonic=?, AntiNoise=?, Phone1=?, Phone2=?, Phone1District=?, "
                       "Phone2District=? WHERE ID=?",
                       -1, &st, nullptr);
    QElapsedTimer timer;
    timer.start();
    exec(db, "BEGIN");
    for (int id = 1; id <= kAds; ++id) {
        sqlite3_bind_text(st, 1, "ВАЗ-2107", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 2, 2500);
        sqlite3_bind_text(st, 3, "$", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 4, 1998);
        sqlite3_bind_double(st, 5, 85000);
        sqlite3_bind_text(st, 6, "отл.", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 7, "белый", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 8, "Белый", -1, SQLITE_STATIC);
        sqlite3_bind_double(st, 9, 16777215);
        for (int k = 10; k <= 18; ++k)
            sqlite3_bind_int(st, k, k % 2 ? -1 : 0);
        sqlite3_bind_text(st, 19, "(812)3124567", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 20, "", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 21, "Центральный", -1, SQLITE_STATIC);
        sqlite3_bind_text(st, 22, "", -1, SQLITE_STATIC);
        sqlite3_bind_int(st, 23, id);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    exec(db, "COMMIT");
    const qint64 ns = timer.nsecsElapsed();
    sqlite3_finalize(st);
    sqlite3_close(db);
    return ns;
}

void BM_BareUpdates(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(static_cast<double>(bareUpdates(freshCopy())) / 1e9);
}

// The upkeep and its floor taken in turn, each pair close in time, so that
// the ratio does not depend on how the shared machine's load moved between
// two benchmarks: "ratio" is the sum of the upkeep's times over the sum of
// the floor's.
void BM_UpkeepAgainstFloor(benchmark::State& state)
{
    UpkeepClock clock;
    UserIo* previous = &userIo();
    setUserIo(&clock);
    double upkeep = 0;
    double floor = 0;
    for (auto _ : state) {
        floor += static_cast<double>(bareUpdates(freshCopy())) / 1e6;
        QString p = freshCopy();
        Db().connectToDb(p);
        clock.start();
        AdFill(Db()).run(QString());
        const double ms = static_cast<double>(clock.upkeepNs()) / 1e6;
        upkeep += ms;
        state.SetIterationTime(ms / 1e3);
        Db().closeConnection();
    }
    setUserIo(previous);
    state.counters["floor_ms"] = benchmark::Counter(floor, benchmark::Counter::kAvgIterations);
    state.counters["ratio"] = floor > 0 ? upkeep / floor : 0;
}

BENCHMARK(BM_UpdateAnalysisFields)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();
BENCHMARK(BM_AnalysisOnly)->Arg(1)->Arg(analysisWorkers())->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(BM_BareUpdates)->Unit(benchmark::kMillisecond)->Iterations(3)->UseManualTime();
BENCHMARK(BM_UpkeepAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

// --- pauses ----------------------------------------------------------------

// A 0.2 s pause: the wall time is the pause, the processor time what it costs.
void BM_Wait(benchmark::State& state)
{
    for (auto _ : state)
        wait(0.2);
}
BENCHMARK(BM_Wait)->Unit(benchmark::kMillisecond)->Iterations(5);

// --- districts -------------------------------------------------------------

void BM_DistrictOfPhone(benchmark::State& state)
{
    QString p = path("districts.sqlite");
    if (!QFile::exists(p))
        createDatabaseFromSchema(p);
    Db().connectToDb(p);
    QStringList phones;
    QRandomGenerator rng(7);
    for (int i = 0; i < 1000; ++i) {
        const char* code = i % 3 == 0 ? "095" : "812";
        phones << QStringLiteral("(%1)%2").arg(QLatin1String(code)).arg(rng.bounded(1000000, 9999999));
    }
    // state.range(0): inside a transaction, as the upkeep runs its lookups
    // (the file lock is then taken once, not for every statement).
    if (state.range(0))
        Db().connection().transaction();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Db().districtOfPhone(phones.at(i)));
        i = (i + 1) % phones.size();
    }
    state.SetItemsProcessed(state.iterations());
    if (state.range(0))
        Db().connection().commit();
    Db().closeConnection();
}
BENCHMARK(BM_DistrictOfPhone)->ArgName("in_transaction")->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    s_dir = &dir;
    UserSettings::instance().setFile(dir.filePath(QStringLiteral("bench.ini")));
    Db().setRemembersPath(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
