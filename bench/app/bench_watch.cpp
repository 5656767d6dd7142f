// Watching pages, on local pages of 100 ads each:
//   the bare load of the page (the reference);
//   one watch run: load, snapshot, store and fill, with the part after the load;
//   twenty watches due at once under the scheduler, with the longest gap
//   between the ticks of a 10 ms timer (how long the window could not answer);
//   with KARVISTA_BENCH_MARKET_DB naming a database (bench_market generate
//   FILE 100000), the same twenty watches on a copy of it, and the window's
//   fill of all its ads with the longest gap during the market pass, the
//   pass waited for with the events running (1) or on the window's thread (0).
#include "watch/Notifier.h"
#include "upkeep/AdFill.h"
#include "watch/WatchSteps.h"
#include "watch/WatchScheduler.h"
#include "interaction/UserIo.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "watch/WatchList.h"
#include "watch/PageWatch.h"
#include "extract/WebEngineSetup.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// 100 ads, each its own; seed keeps the ads of different pages apart.
QByteArray adsPage(int n, int seed)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Объявления</title></head><body><table>");
    for (int i = 0; i < n; ++i)
        html += QStringLiteral("<tr><td>Продаю ВАЗ 21%1, %2 г.в., пробег %3 тыс. км, цвет белый, металлик, "
                               "центральный замок, т. %4-%5-%6</td></tr>")
                    .arg(i % 10 + 1, 2, 10, QLatin1Char('0'))
                    .arg(1985 + i % 20)
                    .arg(10 + i)
                    .arg(100 + seed)
                    .arg(10 + i % 90)
                    .arg(10 + i / 90);
    return (html + QStringLiteral("</table></body></html>")).toUtf8();
}

QString writePage(const QTemporaryDir& dir, int seed)
{
    const QString path = dir.filePath(QStringLiteral("page%1.html").arg(seed));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(adsPage(100, seed));
    return QUrl::fromLocalFile(path).toString();
}

// A new database, or a copy of the one named by KARVISTA_BENCH_MARKET_DB
// when big.
bool openDatabase(const QTemporaryDir& dir, bool big = false)
{
    QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (big) {
        if (!QFile::copy(qEnvironmentVariable("KARVISTA_BENCH_MARKET_DB"), path))
            return false;
    } else if (!createDatabaseFromSchema(path)) {
        return false;
    }
    Db().connectToDb(path);
    return Db().isOpen();
}

class SilentNotifier : public Notifier
{
public:
    int shown = 0;
    void show(const QString&) override { ++shown; }
};

void BM_LoadPage(benchmark::State& state)
{
    QTemporaryDir dir;
    const QUrl url(writePage(dir, 0));
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    for (auto _ : state) {
        QEventLoop loop;
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, &QEventLoop::quit);
        page.load(url);
        loop.exec();
    }
}
BENCHMARK(BM_LoadPage)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_WatchRunOf100Ads(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString url = writePage(dir, 0);
    if (!openDatabase(dir)) {
        state.SkipWithError("no database");
        return;
    }
    PageWatch watch(Db());
    QElapsedTimer afterLoad;
    double afterLoadMs = 0;
    WatchOutcome outcome;
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        state.ResumeTiming();
        QEventLoop loop;
        const auto connection = QObject::connect(&watch, &PageWatch::finished, &loop, [&](const WatchOutcome& o) {
            outcome = o;
            // The fill, as the window does it after the run.
            afterWatchStored(Db(), o);
            afterLoadMs += static_cast<double>(afterLoad.nsecsElapsed()) / 1e6;
            loop.quit();
        });
        watch.start(url, false);
        // Each run has a page of its own.
        const auto loaded = QObject::connect(watch.page(), &QWebEnginePage::loadFinished, [&] { afterLoad.start(); });
        loop.exec();
        QObject::disconnect(connection);
        QObject::disconnect(loaded);
    }
    state.counters["stored"] = outcome.stored;
    state.counters["after_load_ms"] = afterLoadMs / static_cast<double>(state.iterations());
    Db().closeConnection();
}
BENCHMARK(BM_WatchRunOf100Ads)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_TwentyWatchesDue(benchmark::State& state)
{
    const bool big = state.range(0) != 0;
    if (big && qEnvironmentVariableIsEmpty("KARVISTA_BENCH_MARKET_DB")) {
        state.SkipWithError("KARVISTA_BENCH_MARKET_DB not set");
        return;
    }
    QTemporaryDir dir;
    QStringList urls;
    for (int i = 0; i < 20; ++i)
        urls << writePage(dir, i);
    if (!openDatabase(dir, big)) {
        state.SkipWithError("no database");
        return;
    }
    QSqlQuery(Db().connection()).exec(QStringLiteral("CREATE TEMP TABLE kept AS SELECT MAX(ID) AS ID FROM tblAd"));
    double longestGapMs = 0;
    int gapsOver100 = 0;
    long long gaps = 0;
    int stored = 0;
    // Made once, as the window makes it at its start.
    SilentNotifier notifier;
    WatchScheduler scheduler(Db(), &notifier);
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery q(Db().connection());
        // The ads of the big database stay; the watches' own go.
        q.exec(QStringLiteral("DELETE FROM tblAd WHERE ID > (SELECT IFNULL(MAX(ID), 0) FROM kept)"));
        q.exec(QStringLiteral("DELETE FROM tblWatch"));
        for (const QString& url : std::as_const(urls))
            addWatch(Db().connection(), url, QString());
        state.ResumeTiming();
        int finished = 0;
        QEventLoop loop;
        const auto connection = QObject::connect(&scheduler, &WatchScheduler::watchFinished, &loop, [&] {
            if (++finished == urls.size())
                loop.quit();
        });
        // The window's clock: a tick every 10 ms; the longest wait between two ticks.
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceTick;
        sinceTick.start();
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
            longestGapMs = std::max(longestGapMs, gap);
            gapsOver100 += gap > 100;
            ++gaps;
            sinceTick.start();
        });
        ticks.start(10);
        scheduler.tick();
        loop.exec();
        QObject::disconnect(connection);
        QSqlQuery count(Db().connection());
        stored = count.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE Model <> '' AND ID > (SELECT "
                                           "IFNULL(MAX(ID), 0) FROM kept)")) &&
                         count.next()
                     ? count.value(0).toInt()
                     : 0;
    }
    state.counters["stored_filled"] = stored;
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["gaps_over_100ms"] = gapsOver100;
    state.counters["ticks"] = static_cast<double>(gaps);
    Db().closeConnection();
}
BENCHMARK(BM_TwentyWatchesDue)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window's user for the fill: the events run between the batches, and
// with waits the market pass is waited for with them running.
class EventsUserIo : public QuietUserIo
{
public:
    explicit EventsUserIo(bool waits) : m_waits(waits) {}
    bool market = false; // the market pass has begun
    void setStatusText(const QString& text) override
    {
        QuietUserIo::setStatusText(text);
        market = market || text.startsWith(QStringLiteral("Пересчитываем рыночные"));
    }
    void processEvents() override { QCoreApplication::processEvents(); }
    bool runsEvents() const override { return true; }
    bool turnsEventLoop() const override { return m_waits; }
    void waitTurn() override { QCoreApplication::processEvents(); }

private:
    bool m_waits;
};

void BM_FillOfMarketDatabase(benchmark::State& state)
{
    if (qEnvironmentVariableIsEmpty("KARVISTA_BENCH_MARKET_DB")) {
        state.SkipWithError("KARVISTA_BENCH_MARKET_DB not set");
        return;
    }
    QTemporaryDir dir;
    if (!openDatabase(dir, true)) {
        state.SkipWithError("no database");
        return;
    }
    EventsUserIo io(state.range(0) != 0);
    setUserIo(&io);
    double longestGapMs = 0, longestMarketGapMs = 0;
    for (auto _ : state) {
        io.market = false;
        QTimer ticks;
        ticks.setTimerType(Qt::PreciseTimer);
        QElapsedTimer sinceTick;
        sinceTick.start();
        QObject::connect(&ticks, &QTimer::timeout, [&] {
            const double gap = static_cast<double>(sinceTick.nsecsElapsed()) / 1e6;
            longestGapMs = std::max(longestGapMs, gap);
            if (io.market)
                longestMarketGapMs = std::max(longestMarketGapMs, gap);
            sinceTick.start();
        });
        ticks.start(10);
        AdFill(Db()).run(QString());
        // The tick that ends the last gap.
        QEventLoop wait;
        QTimer::singleShot(20, &wait, &QEventLoop::quit);
        wait.exec();
    }
    setUserIo(nullptr);
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["longest_market_gap_ms"] = longestMarketGapMs;
    Db().closeConnection();
}
BENCHMARK(BM_FillOfMarketDatabase)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebEngine();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
