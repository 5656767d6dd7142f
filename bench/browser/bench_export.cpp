// The CSV export and the printed report on a generated database of 100,000
// ads: every standard column, all rows in a stored order, and all rows taken
// by their IDs in the grid's order (the path of a selection or of the list as
// shown); the Excel export of all rows; the report's page layout for 5,000 rows.
//
// The database is made once at KARVISTA_BENCH_EXPORT_DB (default
// /tmp/karvista-bench-export-100k.sqlite) and reused by later runs.
#include "browser/core/AdColumn.h"
#include "browser/data/CsvExport.h"
#include "browser/data/SpreadsheetExport.h"
#include "browser/widgets/AdReport.h"
#include "browser/widgets/PrintPreviewWindow.h"
#include "browser/widgets/ReportPreview.h"
#include "browser/data/StoredView.h"
#include "db/DbFile.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Times the CSV export, the Excel export, the report's page count and the print preview over one
// shared SQLite connection. Each benchmark starts from allColumns(), which turns the database's
// column catalogue into a query, then adjusts that query before handing it to an exporter or to
// AdReport. The first such call also makes benchDb() create and fill the file, so this cost falls
// before the timed loops. main() has to create the QApplication before the benchmarks run, because
// the preview opens a real window.
constexpr int kAds = 100000;

QString benchDbPath()
{
    const QByteArray env = qgetenv("KARVISTA_BENCH_EXPORT_DB");
    // A variable set to an empty string counts as unset.
    return env.isEmpty() ? QStringLiteral("/tmp/karvista-bench-export-100k.sqlite") : QString::fromLocal8Bit(env);
}

QSqlDatabase benchDb()
{
    // The connection is static, so after the first successful open each call returns at once.
    static QSqlDatabase db;
    if (db.isOpen())
        return db;
    const QString path = benchDbPath();
    if (!QFileInfo::exists(path)) {
        QString error;
        if (!createDatabaseFromSchema(path, &error, false))
            qFatal("%s", qPrintable(error));
    }
    db = openDbConnection(QStringLiteral("bench-export"), path);
    QSqlQuery q(db);
    q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd"));
    // A file that already holds kAds ads or more is not filled again.
    if (q.next() && q.value(0).toInt() < kAds) {
        // One transaction around all inserts; otherwise SQLite would commit each of the 100,000
        // rows separately.
        db.transaction();
        QSqlQuery ins(db);
        // Newspaper is a literal, so the nine bound values below must follow the order of the
        // other nine columns.
        ins.prepare(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, Model, Price, Year, Distance, Metallic,"
                                   " Phone1, AddTime) VALUES (?, 'Изрук', ?, ?, ?, ?, ?, ?, ?, ?)"));
        const QStringList models = {QStringLiteral("ВАЗ 2106"), QStringLiteral("ГАЗ 3110"), QStringLiteral("Ока"),
                                    QStringLiteral("ВАЗ 2105"), QStringLiteral("УАЗ 469")};
        for (int i = 0; i < kAds; ++i) {
            // The quotes and commas in the text are characters that a CSV field has to be quoted
            // for.
            ins.addBindValue(QStringLiteral("Продаю %1 \"люкс\", %2 г.в., пробег %3 тыс. км, тел. (095) 123-%4")
                                 .arg(models.at(i % 5))
                                 .arg(1980 + i % 25)
                                 .arg(i % 300)
                                 .arg(i, 6, 10, QLatin1Char('0')));
            // Days run from 01 to 28, so the date is valid in any month: i = 27 gives 28, i = 28
            // gives 01 again.
            ins.addBindValue(QStringLiteral("2004-05-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            ins.addBindValue(models.at(i % 5));
            // Prices lie between 500 and 20499: i = 1000 gives 37000 % 20000 = 17000, so 17500.
            // The sequence repeats after 20,000 ads, so each price occurs five times.
            ins.addBindValue(500 + (i * 37) % 20000);
            ins.addBindValue(1980 + i % 25);
            ins.addBindValue(i % 300);
            ins.addBindValue(i % 3 ? 0 : -1);
            // Only 5,000 different phones, so each is shared by 20 ads: 42, 5042, 10042 and so on
            // all get (095)123-0042.
            ins.addBindValue(QStringLiteral("(095)123-%1").arg(i % 5000, 4, 10, QLatin1Char('0')));
            ins.addBindValue(QStringLiteral("2004-05-02 10:30:00"));
            ins.exec();
        }
        db.commit();
    }
    return db;
}

AdQuery allColumns()
{
    AdQuery q;
    const AdCatalogue catalogue = AdCatalogue::fromDatabase(benchDb());
    for (const AdColumn& c : catalogue.columns())
        q.columns.append({c.Caption, c.DataField, cellFormatOf(c)});
    // ID makes the order complete. Ads 20,000 apart share both price and year, so the first two
    // keys alone would leave their order open.
    q.orderBy = QStringLiteral("\"Price\" DESC, \"Year\", ID");
    return q;
}

void BM_ExportAllRows(benchmark::State& state)
{
    const AdQuery q = allColumns();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Exporting to memory keeps disk writes out of the time. A new buffer for each pass makes
        // its size that of one export, not a running sum.
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QString error;
        if (!exportAdsCsv(&buf, benchDb(), q, &error))
            state.SkipWithError(qPrintable(error));
        bytes = buf.size();
    }
    state.counters["rows"] = kAds;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ExportAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExportByIdsInGridOrder(benchmark::State& state)
{
    AdQuery q = allColumns();
    QSqlQuery ids(benchDb());
    // The same sort keys as in allColumns(). The IDs are collected before the loop, so this sort
    // is not part of the time.
    ids.exec(QStringLiteral("SELECT ID FROM tblAd ORDER BY Price DESC, Year, ID"));
    while (ids.next())
        q.ids << ids.value(0).toLongLong();
    for (auto _ : state) {
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        QString error;
        if (!exportAdsCsv(&buf, benchDb(), q, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["rows"] = static_cast<double>(q.ids.size());
}
BENCHMARK(BM_ExportByIdsInGridOrder)->Unit(benchmark::kMillisecond)->Iterations(3);

// The window's Excel export of the list as shown (every standard column, in
// ID order), to a file; bench/browser/xlsx_reference.c writes the same cells.
void BM_ExportXlsxAllRows(benchmark::State& state)
{
    AdQuery q = allColumns();
    q.orderBy = QStringLiteral("ID");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ads.xlsx"));
    for (auto _ : state) {
        QString error;
        if (!exportAdsFile(path, ExportFormat::Xlsx, benchDb(), q, &error))
            state.SkipWithError(qPrintable(error));
    }
    state.counters["rows"] = kAds;
    // Each pass writes to the same path, so this is the size of one workbook. It must be read
    // before dir goes out of scope and removes the folder.
    state.counters["MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_ExportXlsxAllRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReportLayout5000Rows(benchmark::State& state)
{
    AdQuery q = allColumns();
    // The inserts name no ID, so this relies on the database having numbered its ads from 1.
    for (qint64 id = 1; id <= 5000; ++id)
        q.ids << id;
    // An empty report for fromQuery() to fill. That happens before the loop, so the time covers
    // pageCount() alone.
    AdReport report(QString(), {}, {}, {});
    QString error;
    if (!AdReport::fromQuery(benchDb(), q, {}, AdReport::headingText(0, 5000), &report, &error))
        state.SkipWithError(qPrintable(error));
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    // PDF output needs no real printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("r.pdf")));
    AdReport::setupPage(&printer);
    int pages = 0;
    for (auto _ : state)
        pages = report.pageCount(&printer);
    state.counters["pages"] = pages;
}
BENCHMARK(BM_ReportLayout5000Rows)->Unit(benchmark::kMillisecond)->Iterations(3);

// The preview of the whole 100,000-ad list with every column: the time until
// its first page is drawn, then until every page is laid out; the process's
// peak memory is reported (run this one alone for a figure of its own:
// --benchmark_filter=BM_Preview).
void BM_PreviewOf100kAds(benchmark::State& state)
{
    AdQuery q = allColumns();
    QSqlQuery ids(benchDb());
    ids.exec(QStringLiteral("SELECT ID FROM tblAd ORDER BY Price DESC, Year, ID"));
    while (ids.next())
        q.ids << ids.value(0).toLongLong();
    double firstMs = 0, allMs = 0;
    int pages = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        // The clock starts before the report is built, so both times include reading the ads.
        t.start();
        AdReport report(QString(), {}, {}, {});
        QString error;
        if (!AdReport::fromQuery(benchDb(), q, {}, AdReport::headingText(0, int(q.ids.size())), &report, &error))
            state.SkipWithError(qPrintable(error));
        PrintPreviewWindow window(report);
        window.show();
        // No event loop is running here, so the window's pending work advances only while events
        // are processed by hand.
        while (window.preview()->pageImage().isNull())
            QCoreApplication::processEvents();
        firstMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        while (window.formatting())
            QCoreApplication::processEvents();
        // Measured from the same start as firstMs, so it includes the time to the first page.
        allMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        pages = window.preview()->pageCount();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["first_page_ms"] = firstMs;
    state.counters["all_pages_ms"] = allMs;
    state.counters["pages"] = pages;
    // On Linux ru_maxrss is in kilobytes: 512000 gives 500 MB. It is the peak of the whole process
    // and never falls, so benchmarks run earlier count too.
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
// A single pass, as each pass would overwrite the times of the one before.
BENCHMARK(BM_PreviewOf100kAds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Must be set before QApplication is constructed, which picks the platform plugin. With it the
    // window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
