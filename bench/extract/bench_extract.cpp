// Reading pages and storing their ads, after the page has loaded:
//   snapshot of a page of 10,000 elements;
//   one page of 100 ads: snapshot, analysis and inserts into a real database file.
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "db/AdStore.h"
#include "extract/HeadlessHost.h"
#include "extract/WebDocument.h"
#include "extract/WebEngineSetup.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

bool loadHtml(QWebEnginePage& page, const QString& html)
{
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    page.setHtml(html, QUrl(QStringLiteral("http://bench.example/")));
    loop.exec();
    return ok;
}

QString elementsPage(int n)
{
    // Rows of three cells with a link, a check box and some text: six elements a row.
    QString html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Большая страница</title></head><body><table>");
    for (int i = 0; i * 6 < n; ++i)
        html += QStringLiteral(
                    "<tr><td><a href=\"#%1\">%1</a></td><td><input type=\"checkbox\" name=\"ID\" value=\"%1\"></td>"
                    "<td>Продаю ВАЗ 2107, %2 г.в.</td></tr>")
                    .arg(i)
                    .arg(1980 + i % 30);
    return html + QStringLiteral("</table></body></html>");
}

QString adsPage(int n)
{
    QString html = QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Объявления</title></head><body><table>");
    for (int i = 0; i < n; ++i)
        html += QStringLiteral("<tr><td>Продаю ВАЗ 21%1, %2 г.в., пробег %3 тыс. км, цвет белый, металлик, "
                               "центральный замок, т. %4-%5-%6</td></tr>")
                    .arg(i % 10 + 1, 2, 10, QLatin1Char('0'))
                    .arg(1985 + i % 20)
                    .arg(10 + i)
                    .arg(100 + i % 900)
                    .arg(10 + i % 90)
                    .arg(10 + i / 90);
    return html + QStringLiteral("</table></body></html>");
}

QWebEngineProfile* profile()
{
    static QWebEngineProfile p;
    return &p;
}

void BM_Snapshot10000Elements(benchmark::State& state)
{
    QWebEnginePage page(profile());
    if (!loadHtml(page, elementsPage(10000))) {
        state.SkipWithError("page did not load");
        return;
    }
    qsizetype elements = 0;
    for (auto _ : state) {
        const PageSnapshot doc = takeSnapshot(&page, 60000);
        elements = doc.length();
        benchmark::DoNotOptimize(elements);
    }
    state.counters["elements"] = static_cast<double>(elements);
}
BENCHMARK(BM_Snapshot10000Elements)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StorePageOf100Ads(benchmark::State& state)
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!createDatabaseFromSchema(path)) {
        state.SkipWithError("no database");
        return;
    }
    Db().connectToDb(path);
    QWebEnginePage page(profile());
    if (!loadHtml(page, adsPage(100))) {
        state.SkipWithError("page did not load");
        return;
    }
    AdStore store(Db());
    HeadlessHost host(&page, store);
    AnyPageExtractor url(&host);
    int stored = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        url.setAddTime(addTimeText(QDateTime::currentDateTime()));
        state.ResumeTiming();
        const PageSnapshot doc = takeSnapshot(&page);
        url.countAds(doc);
        stored = url.storeAds(doc);
    }
    state.counters["stored"] = stored;
    Db().closeConnection();
}
BENCHMARK(BM_StorePageOf100Ads)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebEngine();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
