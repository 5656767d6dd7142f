// The market chart of 100,000 ads: built and drawn into a picture as the
// window shows it (target: within 1 s), the same after reading the ads from
// a database file, and for reference in the same run the charting library's
// own point series: plain with a tenth of the points (each of its points is
// an item of its scene), and drawn with OpenGL where a context can be made.
//
// The database is made once at KARVISTA_CHART_BENCH_DB (default
// /tmp/karvista-bench-chart-100k.sqlite) and reused by later runs.
#include "browser/widgets/MarketChartWindow.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QImage>
#include <QOpenGLContext>
#include <QScatterSeries>
#include <QSqlQuery>
#include <QVariant>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int kAds = 100000;
constexpr int kModels = 20;
const QSize kViewSize(1000, 680);

// Models in falling frequency, a price that falls with age, noise of ±10 %.
ChartAds syntheticAds(int count)
{
    ChartAds out;
    std::mt19937 rng(15);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const int model = std::min(kModels - 1, int(std::floor(std::pow(unit(rng), 2.0) * kModels)));
        const double year = 1980 + std::floor(unit(rng) * 46);
        const double fair = (4000 + 1500 * model) * std::pow(0.88, 2026 - year) + 300;
        ChartAd ad;
        ad.id = i + 1;
        ad.model = QStringLiteral("Модель %1").arg(model);
        ad.year = year;
        ad.fairPrice = fair;
        ad.priceUsd = std::round(fair * (0.9 + 0.2 * unit(rng)));
        out.ads.append(std::move(ad));
    }
    return out;
}

QString benchDbPath()
{
    const QByteArray env = qgetenv("KARVISTA_CHART_BENCH_DB");
    return env.isEmpty() ? QStringLiteral("/tmp/karvista-bench-chart-100k.sqlite") : QString::fromLocal8Bit(env);
}

bool makeBenchDb(const QString& path, const ChartAds& ads)
{
    if (QFileInfo(path).size() > 0)
        return true;
    QString error;
    if (!createDatabaseFromSchema(path, &error))
        return false;
    bool ok = false;
    {
        QSqlDatabase db = openDbConnection(QStringLiteral("make"), path, &error);
        if (!db.isOpen())
            return false;
        db.transaction();
        QSqlQuery q(db);
        q.prepare(
            QStringLiteral("INSERT INTO tblAd (ID, Ad, Model, Year, PriceUsd, FairPrice) VALUES (?, ?, ?, ?, ?, ?)"));
        ok = true;
        for (const ChartAd& ad : ads.ads) {
            q.addBindValue(ad.id);
            q.addBindValue(QStringLiteral("ad %1").arg(ad.id));
            q.addBindValue(ad.model);
            q.addBindValue(ad.year);
            q.addBindValue(ad.priceUsd);
            q.addBindValue(ad.fairPrice);
            ok = ok && q.exec();
        }
        ok = db.commit() && ok;
    }
    closeDbConnection(QStringLiteral("make"));
    return ok;
}

// Points drawn: pixels that are neither white nor the plot's grey.
int colouredPixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.saturation() > 80)
                ++n;
        }
    return n;
}

QImage drawn(MarketChartWindow& chart)
{
    chart.resize(kViewSize);
    chart.show();
    return chart.view()->grab().toImage();
}

void BM_Chart100k(benchmark::State& state)
{
    const ChartAds ads = syntheticAds(kAds);
    int coloured = 0;
    QImage picture;
    for (auto _ : state) {
        MarketChartWindow chart(ads, QStringLiteral("Модель 0"), Db());
        picture = drawn(chart);
        coloured = colouredPixels(picture);
    }
    // To look at: KARVISTA_CHART_BENCH_PNG=/tmp/chart.png
    if (const QString png = qEnvironmentVariable("KARVISTA_CHART_BENCH_PNG"); !png.isEmpty())
        picture.save(png);
    state.counters["points"] = kAds;
    state.counters["coloured_px/4"] = coloured;
}
BENCHMARK(BM_Chart100k)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadAndChart100k(benchmark::State& state)
{
    const QString path = benchDbPath();
    if (!makeBenchDb(path, syntheticAds(kAds))) {
        state.SkipWithError("cannot make the bench database");
        return;
    }
    QString error;
    QSqlDatabase db = openDbConnection(QStringLiteral("chart"), path, &error);
    int shown = 0;
    for (auto _ : state) {
        const ChartAds ads = readChartAds(db, QString());
        shown = int(ads.ads.size());
        MarketChartWindow chart(ads, QStringLiteral("Модель 0"), Db());
        benchmark::DoNotOptimize(drawn(chart));
    }
    db = QSqlDatabase();
    closeDbConnection(QStringLiteral("chart"));
    state.counters["points"] = shown;
}
BENCHMARK(BM_ReadAndChart100k)->Unit(benchmark::kMillisecond)->Iterations(5);

// The library's point series, one per model.
int libraryScatter(const ChartAds& ads, bool openGl)
{
    auto* chart = new QChart;
    QList<QList<QPointF>> byModel(kModels);
    for (const ChartAd& ad : ads.ads)
        byModel[ad.model.mid(7).toInt()].append(QPointF(ad.year, ad.priceUsd));
    for (const auto& points : byModel) {
        auto* series = new QScatterSeries;
        series->setMarkerSize(5);
        series->setUseOpenGL(openGl);
        series->replace(points);
        chart->addSeries(series);
    }
    chart->createDefaultAxes();
    QChartView view(chart);
    view.resize(kViewSize);
    view.show();
    return colouredPixels(view.grab().toImage());
}

// Plain, on a tenth of the ads (all of them take some seconds).
void BM_LibraryScatter10k(benchmark::State& state)
{
    const ChartAds ads = syntheticAds(kAds / 10);
    int coloured = 0;
    for (auto _ : state)
        coloured = libraryScatter(ads, false);
    state.counters["points"] = kAds / 10;
    state.counters["coloured_px/4"] = coloured;
}
BENCHMARK(BM_LibraryScatter10k)->Unit(benchmark::kMillisecond)->Iterations(3);

// Drawn with OpenGL: only where a context can be made (not on the
// offscreen platform; run the bench under a display for it).
void BM_LibraryScatterOpenGl100k(benchmark::State& state)
{
    QOpenGLContext probe;
    if (!probe.create()) {
        state.SkipWithError("no OpenGL context on this platform");
        return;
    }
    const ChartAds ads = syntheticAds(kAds);
    int coloured = 0;
    for (auto _ : state)
        coloured = libraryScatter(ads, true);
    state.counters["points"] = kAds;
    state.counters["coloured_px/4"] = coloured;
}
BENCHMARK(BM_LibraryScatterOpenGl100k)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb under a display
    // measures the OpenGL case too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
