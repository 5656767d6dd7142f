// Reading pages and storing their ads, after the page has loaded:
//   snapshot of a page of 10,000 elements;
//   one page of 100 ads: snapshot, analysis and inserts into a real database file.
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "db/AdStore.h"
#include "extract/HeadlessHost.h"
#include "extract/ListingWalk.h"
#include "extract/PageRecords.h"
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

// Starts the load and spins a local event loop until loadFinished arrives or a minute has passed.
// A timeout returns false, because ok is set only by the signal.
bool loadHtml(QWebEnginePage& page, const QString& html)
{
    QEventLoop loop;
    bool ok = false;
    // The loop is the connection's context object, so the handler goes away with it: a late
    // loadFinished can't write to the dead ok, and repeated calls on one page don't pile up
    // handlers.
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool r) {
        ok = r;
        loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // setHtml returns before the page has loaded, so the handler and the timer are in place first.
    // The base address is what relative links such as /ad/5.html resolve against.
    page.setHtml(html, QUrl(QStringLiteral("http://bench.example/")));
    loop.exec();
    return ok;
}

QString elementsPage(int n)
{
    // Rows of three cells with a link, a check box and some text: six elements a row.
    QString html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Большая страница</title></head><body><table>");
    // The row count rounds up: for n = 10000, i runs from 0 to 1666, which gives 1667 rows and
    // 10002 elements, besides the few around them.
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
    // The remainders vary the ads while keeping the fields plausible. For i = 95 the text has
    // 2106, year 2000, 105 thousand km and telephone 195-15-11. The first telephone group alone
    // differs between ads up to i = 899.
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

// A listing of today: cards of about twenty elements each, furniture around
// them, a next-page link.
QString cardsPage(int cards)
{
    QString html =
        QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Авто</title></head><body>"
                       "<nav><ul><li><a href=\"/a\">Авто</a></li><li><a href=\"/b\">Работа</a></li></ul></nav>"
                       "<div class=\"Grid_root__x1\">");
    // A card has 21 elements. One arg(i) fills each %1, so the picture link, the heading link and
    // the text share a number. For i = 95 the card shows year 2023, price 395 000, 115 000 km and
    // telephone 8 921 195-15-11.
    for (int i = 0; i < cards; ++i)
        html += QStringLiteral("<div class=\"Card_root__x7Yq2\"><a class=\"Card_img__k2\" href=\"/ad/%1.html\"><img "
                               "alt=\"\"></a><div class=\"Card_body__Hh\"><span class=\"d\">сегодня в 14:05</span>"
                               "<h3><a href=\"/ad/%1.html\">Kia Rio, %2</a></h3><p class=\"p\"><b>%3</b> 000 ₽</p>"
                               "<ul class=\"f\"><li>%4 000 км</li><li>1.6 л</li><li>автомат</li><li>седан</li></ul>"
                               "<div class=\"t\">Один владелец, не бит, не крашен, вариант %1, т. 8 921 %5-%6-%7</div>"
                               "<div class=\"w\"><span>Санкт-Петербург</span> <span>м. Озерки</span></div>"
                               "<div class=\"c\"><button>Показать телефон</button><a href=\"#\">В избранное</a>"
                               "</div></div></div>")
                    .arg(i)
                    .arg(2000 + i % 24)
                    .arg(300 + i)
                    .arg(20 + i % 200)
                    .arg(100 + i % 900)
                    .arg(10 + i % 90)
                    .arg(10 + i / 90 % 90);
    // The footer has a telephone too, so the page holds one that belongs to no card.
    return html + QStringLiteral("</div><a href=\"/list?page=2\">Следующая</a><footer>© 2025, т. 8 800 555-90-90"
                                 "</footer></body></html>");
}

// A list a script builds 400 ms after the load; the page notes when its last card came.
QString lateListPage()
{
    // The cards are appended in a single timer callback, and data-last is set after the loop, so
    // it dates the whole list. It uses performance.now(), the clock BM_LateListWait reads again
    // later.
    return QStringLiteral(
        "<html><head><meta charset=\"utf-8\"><title>Лента</title></head><body><div id=\"feed\"></div><script>"
        "window.addEventListener('load', function () { setTimeout(function () {"
        "  var f = document.getElementById('feed');"
        "  for (var i = 0; i < 20; ++i) { var d = document.createElement('div'); d.className = 'card';"
        "    d.innerHTML = '<a href=\"/car/' + i + '\">Kia Rio, 2015</a> <b>' + (500 + i) + ' 000 ₽</b> "
        "<div>Один владелец, т. 8 921 555-' + (10 + i) + '-11</div>'; f.appendChild(d); }"
        "  document.body.setAttribute('data-last', String(performance.now()));"
        "}, 400); });</script></body></html>");
}

QWebEngineProfile* profile()
{
    // Built on the first call, which comes from a benchmark and so after main has created the
    // application. The benchmarks share it, and their pages are locals, so each page is destroyed
    // before the profile it uses.
    static QWebEngineProfile p;
    return &p;
}

void BM_Snapshot10000Elements(benchmark::State& state)
{
    QWebEnginePage page(profile());
    // The page is loaded once, outside the timed loop, so only the snapshots are measured.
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
    // Reported so that the time can be read against the real number of elements, which includes
    // those outside the rows.
    state.counters["elements"] = static_cast<double>(elements);
}
// With a fixed count the library doesn't call the function again with growing iteration counts,
// which would reload the page each time.
BENCHMARK(BM_Snapshot10000Elements)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_StorePageOf100Ads(benchmark::State& state)
{
    // Declared first, so it is destroyed last and removes the database file with the directory.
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
        // Emptying the table and setting the time are kept out of the measurement. Without the
        // DELETE, later iterations would insert on top of the ads stored by earlier ones.
        state.PauseTiming();
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        url.setAddTime(addTimeText(QDateTime::currentDateTime()));
        state.ResumeTiming();
        const PageSnapshot doc = takeSnapshot(&page);
        url.countAds(doc);
        stored = url.storeAds(doc);
    }
    // The figure comes from the last iteration; since the table is emptied before each one, it
    // isn't a running total.
    state.counters["stored"] = stored;
    // Closed here so that the file is no longer in use when dir deletes it on return.
    Db().closeConnection();
}
BENCHMARK(BM_StorePageOf100Ads)->Unit(benchmark::kMillisecond)->Iterations(10);

// Finding the records of a snapshot, without the browser: linear in the page's size.
void BM_FindRecords(benchmark::State& state)
{
    QWebEnginePage page(profile());
    if (!loadHtml(page, cardsPage(static_cast<int>(state.range(0))))) {
        state.SkipWithError("page did not load");
        return;
    }
    // Taken once before the loop: the timed part works on this snapshot alone and doesn't touch
    // the page.
    const PageSnapshot doc = takeSnapshot(&page, 60000);
    qsizetype found = 0;
    for (auto _ : state) {
        found = AnyPageExtractor::records(doc).size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["elements"] = static_cast<double>(doc.length());
    state.counters["records"] = static_cast<double>(found);
}
// The card count doubles from step to step, so linear work should show times that roughly double
// as well. The cards alone give 2625, 5250 and 10500 elements.
BENCHMARK(BM_FindRecords)->Arg(125)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->Iterations(10);

// A page of 100 cards after its load: waiting for it to settle, the snapshot,
// the records and their inserts into a real database file.
void BM_StoreCardPageOf100(benchmark::State& state)
{
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("bench.sqlite"));
    if (!createDatabaseFromSchema(path)) {
        state.SkipWithError("no database");
        return;
    }
    Db().connectToDb(path);
    QWebEnginePage page(profile());
    AdStore store(Db());
    HeadlessHost host(&page, store);
    AnyPageExtractor url(&host);
    int stored = 0;
    const QString html = cardsPage(100);
    for (auto _ : state) {
        state.PauseTiming();
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        url.setAddTime(addTimeText(QDateTime::currentDateTime()));
        // The page is loaded anew in each iteration, with the clock stopped, so the timed part
        // starts from a freshly loaded page.
        if (!loadHtml(page, html)) {
            state.SkipWithError("page did not load");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
        state.ResumeTiming();
        PageSnapshot doc = takeSnapshot(&page);
        // Scrolling is requested only when no next page is found, as on a list that grows in
        // place.
        const bool scroll = findNextPage(doc, 1).kind == NextPage::Kind::None;
        const QList<PageRecord> found = readListing(&page, doc, AnyPageExtractor::records, true, scroll, 2000);
        stored = url.storeRecords(doc, found);
    }
    state.counters["stored"] = stored;
    Db().closeConnection();
}
BENCHMARK(BM_StoreCardPageOf100)->Unit(benchmark::kMillisecond)->Iterations(10);

// How long reading a list built after the load waits beyond its last card.
void BM_LateListWait(benchmark::State& state)
{
    QWebEnginePage page(profile());
    double beyond = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (!loadHtml(page, lateListPage())) {
            state.SkipWithError("page did not load");
            break;
        }
        state.ResumeTiming();
        // The script adds its cards 400 ms after the load event, so this first snapshot may hold
        // none of them; readListing has to wait for them.
        PageSnapshot doc = takeSnapshot(&page);
        const QList<PageRecord> found = readListing(&page, doc, AnyPageExtractor::records, false, false, 2000);
        QEventLoop loop;
        double done = 0, last = 0;
        // The script's answer arrives asynchronously, so the loop runs until the callback has
        // filled both times. An answer of "1200.5 410.5" gives done = 1200.5 and last = 410.5,
        // hence 790 ms beyond the last card.
        page.runJavaScript(QStringLiteral("performance.now() + ' ' + document.body.getAttribute('data-last')"),
                           [&](const QVariant& v) {
                               const QStringList parts = v.toString().split(QLatin1Char(' '));
                               done = parts.value(0).toDouble();
                               last = parts.value(1).toDouble();
                               loop.quit();
                           });
        loop.exec();
        beyond = done - last;
        // lateListPage builds exactly 20 cards; with any other count the wait wouldn't describe a
        // complete read.
        if (found.size() != 20)
            state.SkipWithError("list not read whole");
    }
    state.counters["ms_after_last_card"] = beyond;
}
BENCHMARK(BM_LateListWait)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    // The platform plugin is chosen when QGuiApplication is constructed, so the variable must be
    // set before that. A value already in the environment wins, for instance to watch the pages in
    // a window.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    prepareWebEngine();
    QGuiApplication app(argc, argv);
    // Qt has already taken its own options out of argv by now, and Initialize removes the
    // benchmark ones.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
