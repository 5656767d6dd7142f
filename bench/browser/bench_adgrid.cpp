// The ad grid on a generated database of 1,000,000 ads: refresh with the first
// screen of rows ready, a "Содержит" filter on the ad text sorted on two
// columns (against the sqlite3 tool with its built-in LIKE on the same file),
// scrolling to the end, and the peak memory.
//
// The database is made once at KARVISTA_BENCH_DB (default
// /tmp/karvista-bench-1m.sqlite, or /tmp/karvista-bench-1m-long.sqlite with
// KARVISTA_BENCH_LONG_ADS=1: ads of 600 to 1,200 characters) and reused by
// later runs.
#include "bench/LongAds.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/GridCommands.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/ServerAddress.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QProcess>
#include <QScrollBar>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTableView>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

constexpr int kAds = 1000000;
// In makeBenchDb's texts a model ВАЗ 210x is written when i % 5 = 0, with i % 10 as its last
// digit, so 2105 comes up only for i ending in 5: 100,000 of the 1,000,000 ads.
const QString kContains = QStringLiteral("ВАЗ 2105"); // one ad in ten
// Price repeats every 20,000 ads and Year every 25, so ads of equal price share the year too: i =
// 5 and i = 20005 both get 185 and 1985. ID settles these ties and makes the order total.
const QString kOrder = QStringLiteral("Price DESC, Year, ID");

// Whether the ads are of today's length (KARVISTA_BENCH_LONG_ADS=1): each
// followed by a cut of a card's description, 600 to 1,200 characters in all.
bool longAds()
{
    return qgetenv("KARVISTA_BENCH_LONG_ADS") == "1";
}

QString benchDbPath()
{
    const QByteArray env = qgetenv("KARVISTA_BENCH_DB");
    if (!env.isEmpty())
        return QString::fromLocal8Bit(env);
    return longAds() ? QStringLiteral("/tmp/karvista-bench-1m-long.sqlite")
                     : QStringLiteral("/tmp/karvista-bench-1m.sqlite");
}

bool makeBenchDb(const QString& path)
{
    // A collection on a server is made beforehand: karvista-cli copy of the file made here.
    if (QFileInfo(path).size() > 0 || isServerAddress(path))
        return true;
    QString error;
    if (!createDatabaseFromSchema(path, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    QSqlDatabase db = openDbConnection(QStringLiteral("make"), path, &error);
    if (!db.isOpen())
        return false;
    QSqlQuery q(db);
    db.transaction();
    const bool ok = q.exec(
        QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO tblAd (Ad, Newspaper, PubDate, Model, Price, PriceCurrency, Year, Distance, State, Color, "
            "Phone1, UserNotes, AddTime, Favorites) "
            "SELECT 'Продаю ' || CASE i % 5 WHEN 0 THEN 'ВАЗ 210' || (i % 10) WHEN 1 THEN 'Opel Astra' "
            "WHEN 2 THEN 'Ford Focus' WHEN 3 THEN 'ГАЗ 3110' ELSE 'Москвич 2141' END "
            "|| ', ' || (1980 + i % 25) || ' г.в., пробег ' || (i % 200) || ' тыс. км, цвет синий, тел. ' || i, "
            "'Изрук', '2004-' || printf('%02d', i % 12 + 1) || '-' || printf('%02d', i % 28 + 1), "
            "'ВАЗ 210' || (i % 10), (i * 37) % 20000, '$', 1980 + i % 25, (i % 200) * 1000, 'хорошее', 'синий', "
            "printf('%07d', i), '', '2004-05-01 12:00:00', CASE WHEN i % 50 = 0 THEN -1 ELSE 0 END FROM n")
            .arg(kAds));
    // Each ad's tail: a cut of the description as long as its length asks
    // (the same lengths and cuts as bench::longAd).
    bool tails = true;
    if (ok && longAds()) {
        QSqlQuery t(db);
        t.prepare(QStringLiteral("UPDATE tblAd SET Ad = Ad || ' ' || substr(?, 1 + ID % 97, "
                                 "max(0, 600 + (ID * 7919) % 601 - length(Ad) - 1))"));
        t.addBindValue(bench::longDescription());
        tails = t.exec();
    }
    db.commit();
    db = QSqlDatabase();
    closeDbConnection(QStringLiteral("make"));
    return ok && tails;
}

// The highest resident size over the whole life of the process, in kilobytes on Linux. It never
// falls, so a benchmark's figure also covers whatever ran before it.
long peakRssKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The browser open on the bench database, shown offscreen at a usual size.
struct Fixture
{
    QSqlDatabase db;
    AdBrowser grid;
    Fixture()
    {
        QString error;
        db = openDbConnection(QStringLiteral("bench"), benchDbPath(), &error);
        new GridCommands(&grid, Db());
        grid.resize(1000, 700);
        grid.show();
        grid.openDatabase(db);
    }
    ~Fixture()
    {
        grid.closeDatabase();
        db = QSqlDatabase();
        closeDbConnection(QStringLiteral("bench"));
    }
    // Reads every cell the view shows, as painting does.
    int touchScreen()
    {
        QTableView* view = grid.adGrid();
        const int first = std::max(0, view->rowAt(0));
        int last = view->rowAt(view->viewport()->height() - 1);
        if (last < 0)
            last = view->model()->rowCount() - 1;
        int cells = 0;
        for (int r = first; r <= last; ++r)
            for (int c = 0; c < view->model()->columnCount(); ++c)
                cells += view->model()->index(r, c).data().isValid() ? 1 : 0;
        return cells;
    }
    void setContainsFilter(bool on)
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DELETE FROM tblAdFilters"));
        if (!on)
            return;
        q.prepare(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) VALUES (-1, '', ?, ?, ?)"));
        q.addBindValue(QStringLiteral("Полный текст объявления"));
        q.addBindValue(QStringLiteral("Содержит"));
        q.addBindValue(kContains);
        q.exec();
    }
};

void BM_RefreshUnfilteredFirstScreen(benchmark::State& state)
{
    Fixture f;
    f.setContainsFilter(false);
    for (auto _ : state) {
        f.grid.refresh();
        benchmark::DoNotOptimize(f.touchScreen());
    }
    state.counters["ads"] = f.grid.adModel()->adCount();
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
}

void BM_ContainsFilterSortedOnTwoColumns(benchmark::State& state)
{
    Fixture f;
    f.setContainsFilter(true);
    f.grid.setOrderByProvider([] { return kOrder; });
    for (auto _ : state) {
        f.grid.refresh();
        benchmark::DoNotOptimize(f.touchScreen());
    }
    state.counters["ads"] = f.grid.adModel()->adCount();
    f.setContainsFilter(false);
}

// The same query by the sqlite3 tool with SQLite's own LIKE, for comparison.
void BM_Sqlite3ToolSameQuery(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (tool.isEmpty()) {
        state.SkipWithError("no sqlite3 tool");
        return;
    }
    // The first % is followed by another % and is kept, then %1 is filled in, giving LIKE '%ВАЗ
    // 2105%'. The order is the one the grid benchmark uses.
    const QString sql = QStringLiteral("SELECT ID FROM tblAd WHERE Ad LIKE '%%1%' ORDER BY %2;").arg(kContains, kOrder);
    for (auto _ : state) {
        // A new process for each pass, so the time includes starting the tool and opening the
        // file. Its rows go to the null device and cost no piping into this process.
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(tool, {QStringLiteral("-readonly"), benchDbPath(), sql});
        // -1 waits without limit; the default would give up after 30 seconds.
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("sqlite3 failed");
    }
}

// On a server (KARVISTA_BENCH_DB a server's address): the grid's queries run
// by the psql tool, for comparison. Argument 0: the unfiltered refresh
// (the keys in order and the count); 1: "Содержит" sorted on two columns.
void BM_PsqlSameQueries(benchmark::State& state)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (tool.isEmpty() || !isServerAddress(benchDbPath())) {
        state.SkipWithError("no psql tool, or the bench database is a file");
        return;
    }
    const QString sql =
        state.range(0) == 0
            ? QStringLiteral("SELECT ID FROM tblAd ORDER BY ID; SELECT COUNT(1) FROM tblAd;")
            : QStringLiteral("SELECT ID FROM tblAd WHERE Ad LIKE '%%1%' ORDER BY %2; SELECT COUNT(1) FROM tblAd;")
                  .arg(kContains, kOrder);
    for (auto _ : state) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(tool, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), benchDbPath(),
                       QStringLiteral("-c"), sql});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            state.SkipWithError("psql failed");
    }
}

void BM_ScrollToEnd(benchmark::State& state)
{
    Fixture f;
    f.setContainsFilter(false);
    AdTableModel* model = f.grid.adModel();
    QTableView* view = f.grid.adGrid();
    for (auto _ : state) {
        state.PauseTiming();
        f.grid.refresh();
        view->verticalScrollBar()->setValue(0);
        const int readsBefore = model->pageReads();
        state.ResumeTiming();
        view->scrollToBottom();
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(f.touchScreen());
        state.counters["pages_read"] = model->pageReads() - readsBefore;
    }
    state.counters["pages_cached"] = model->cachedPages();
    state.counters["rows"] = model->adCount();
    state.counters["peak_rss_MB"] = double(peakRssKb()) / 1024.0;
}

BENCHMARK(BM_RefreshUnfilteredFirstScreen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ContainsFilterSortedOnTwoColumns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Sqlite3ToolSameQuery)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PsqlSameQueries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScrollToEnd)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads its platform plugin while it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QElapsedTimer t;
    t.start();
    // Done ahead of the benchmarks, so a first run that has to build the file does not distort
    // their times.
    if (!makeBenchDb(benchDbPath()))
        return 1;
    fprintf(stderr, "bench database ready in %lld ms: %s\n", t.elapsed(), qPrintable(benchDbPath()));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
