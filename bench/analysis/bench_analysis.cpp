// Speed of the ad analysis over a generated corpus of typical ads.
#include "analysis/AdText.h"
#include "analysis/ColorTable.h"
#include "analysis/MakeTable.h"
#include "analysis/TextFunctions.h"
#include "analysis/WildcardPattern.h"

#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Measures the ad analysis in two ways: under Google Benchmark, or as a bare run of N ads whose
// instructions a profiler counts. corpus() builds raw ads from fixed phrase lists and a fixed
// seed, and ads() keeps one prepared copy that most benchmarks read in a circle. Each timed pass
// builds a fresh AdText on the next ad and reads its results. The colour table below stands in for
// a database: it holds its rows in memory and offers a make table only after runCalls() has loaded
// one from a file.
class BenchColors : public ColorTable
{
public:
    // A table of makes read from a file of lines "spelling<TAB>make[<TAB>model]"
    // (sqlite3 -separator $'\t' DemoDatabase.sqlite 'SELECT * FROM tblMakes'); none by default.
    MakeTable makeTable;
    // Stays false in the benchmarks, so makes() gives null there; runCalls() sets it once the
    // whole file is in makeTable.
    bool useMakes = false;
    const MakeTable* makes() const override { return useMakes ? &makeTable : nullptr; }

    // Gives all the names the same value and flag, so a lookup differs only in whether the name is
    // found.
    BenchColors()
    {
        for (const char* name : {"белый", "серебристый", "мокрый асфальт", "синий", "черный", "темно-синий", "вишневый",
                                 "баклажановый", "сине-мет", "красный"})
            m_rows.insert(QString::fromUtf8(name), ColorRow{QString::fromUtf8(name), QStringLiteral("255"), false});
    }
    // The name must match a key exactly, case and ending included: "белый" is found, "белая" gives
    // nullopt.
    std::optional<ColorRow> lookup(const QString& name) const override
    {
        const auto it = m_rows.constFind(name);
        return it == m_rows.constEnd() ? std::nullopt : std::optional<ColorRow>(*it);
    }

private:
    QHash<QString, ColorRow> m_rows;
};

// Ads of 150 to 300 characters built from the phrases sellers use.
QStringList corpus()
{
    const QStringList makes = {"ВАЗ 2107",     "ВАЗ 21099", "Ford Focus", "VW гольф 3",     "Opel Astra",
                               "Москвич 2141", "Audi 80",   "ГАЗ 3110",   "Toyota Corolla", "Mitsubishi Lancer"};
    const QStringList years = {"1995 г.в.", "1998 г. в.", "03 г.в.", "2001 год", "1989г.", "год выпуска 1996"};
    const QStringList miles = {"пробег 90 тыс. км", "120000 км",         "90т.км",
                               "пробег-45 тыс.",    "пробег 150.000 км", "пробег 60 т. км"};
    const QStringList states = {"отл. сост.", "в хорошем состоянии", "техническое состояние отличное",
                                "на ходу",    "идеальное состояние", "требует ремонта"};
    const QStringList colours = {"цвет белый", "серебристого цвета", "мокрый асфальт", "т.-син. мет.", "цвет вишня",
                                 "черн.",      "баклажан",           "цвет син.-мет."};
    const QStringList extras = {"инжектор",
                                "АКПП",
                                "ц/з",
                                "тонировка",
                                "сигнализация",
                                "фаркоп",
                                "зимняя резина",
                                "магнитофон",
                                "Mul-T-Lock",
                                "шумоизоляция",
                                "без коррозии",
                                "литые диски",
                                "электростеклоподъемники",
                                "гаражное хранение",
                                "один хозяин"};
    const QStringList prices = {"2500 у.е.", "3 тыс. у.е.", "$4200",           "80000 руб.",
                                "цена 3500", "2,5 тыс. $",  "1 500 у.е., торг"};
    const QStringList phones = {"т. (812) 196-85-52",
                                "тел. 8-921-196-85-52",
                                "Т.(812)1968552(812)2162564",
                                "т. 216-25-64, 196-85-52, Олег",
                                "т. 8(921)1968552, звонить с 10 до 18",
                                "т.(095)123-45-67 Сергей"};
    // The fixed seed makes repeated calls return the same ads, so runs of one build can be
    // compared and BM_PrepareAndShrink works on the raw form of the very ads that ads() prepares.
    QRandomGenerator rng(20021);
    auto pick = [&](const QStringList& l) { return l.at(rng.bounded(static_cast<int>(l.size()))); };
    QStringList ads;
    while (ads.size() < 1000) {
        QString ad = pick(makes) + ", " + pick(years) + ", " + pick(miles) + ", " + pick(states) + ", " + pick(colours);
        // The limit is drawn again at each test, between 150 and 249, so the loop ends at 150
        // characters or more and the lengths vary. The same extra may be picked twice.
        while (ad.size() < 150 + static_cast<int>(rng.bounded(100)))
            ad += ", " + pick(extras);
        ad += ", " + pick(prices) + ", " + pick(phones);
        // The price and phone come after the length loop and can carry an ad past 300 characters;
        // such an ad is dropped and another is built, until there are 1000.
        if (ad.size() >= 150 && ad.size() <= 300)
            ads.append(ad);
    }
    return ads;
}

const QStringList& ads()
{
    // The lambda runs on the first call only; later calls return the same list, so its cost falls
    // on whoever calls first.
    static const QStringList list = [] {
        QStringList raw = corpus();
        // The properties read stored, prepared texts.
        for (QString& ad : raw) {
            AdText a;
            a.init(ad, QString(), QString());
            ad = a.prepareAd();
        }
        return raw;
    }();
    return list;
}

// Everything karvista-cli analyse reports for one ad.
// The calls of the full property set on one ad: prepared, shortened, told
// a sale, and every property read.
void fullPropertySet(const ColorTable& colors, const QString& text)
{
    // Three separate objects take the same text, so the property reads on the last one start from
    // a fresh init and not from an object already prepared or shrunk.
    AdText prepared(&colors);
    prepared.init(text, QString(), QString());
    // DoNotOptimize makes the result count as used; without it the compiler could drop work whose
    // value nobody reads.
    benchmark::DoNotOptimize(prepared.prepareAd());
    benchmark::DoNotOptimize(prepared.shrinkAd());
    AdText test(&colors);
    test.init(text, QString(), QString());
    benchmark::DoNotOptimize(test.isAutoAd());
    AdText ad(&colors);
    ad.init(text, QString(), QString());
    benchmark::DoNotOptimize(ad.model());
    benchmark::DoNotOptimize(ad.price());
    benchmark::DoNotOptimize(ad.priceCurrency());
    benchmark::DoNotOptimize(ad.year());
    benchmark::DoNotOptimize(ad.distance());
    benchmark::DoNotOptimize(ad.state());
    benchmark::DoNotOptimize(ad.color());
    benchmark::DoNotOptimize(ad.colorDesc());
    benchmark::DoNotOptimize(ad.colorExample());
    benchmark::DoNotOptimize(ad.metallic());
    benchmark::DoNotOptimize(ad.corrosion());
    benchmark::DoNotOptimize(ad.injector());
    benchmark::DoNotOptimize(ad.automat());
    benchmark::DoNotOptimize(ad.farkop());
    benchmark::DoNotOptimize(ad.mulTLock());
    benchmark::DoNotOptimize(ad.centerLock());
    benchmark::DoNotOptimize(ad.tonic());
    benchmark::DoNotOptimize(ad.antiNoise());
    benchmark::DoNotOptimize(ad.phone1());
    benchmark::DoNotOptimize(ad.phone2());
}

void BM_FullPropertySet(benchmark::State& state)
{
    const BenchColors colors;
    const QStringList& list = ads();
    qsizetype i = 0;
    // Only the loop body is timed, not the set-up above it. The index wraps round the list: with
    // 1000 ads, pass 1000 reads ad 0 again.
    for (auto _ : state)
        fullPropertySet(colors, list.at(i++ % list.size()));
    // Lets the report show ads per second beside the time of a pass.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FullPropertySet);

void BM_PrepareAndShrink(benchmark::State& state)
{
    // Takes the raw ads, since those of ads() have already been through prepareAd() and would not
    // show its usual cost.
    const QStringList raw = corpus();
    qsizetype i = 0;
    for (auto _ : state) {
        AdText ad;
        ad.init(raw.at(i++ % raw.size()), QString(), QString());
        benchmark::DoNotOptimize(ad.prepareAd());
        benchmark::DoNotOptimize(ad.shrinkAd());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrepareAndShrink);

// Shrinking texts that are too long runs the abbreviation chain.
void BM_ShrinkLongAd(benchmark::State& state)
{
    const QStringList& list = ads();
    qsizetype i = 0;
    for (auto _ : state) {
        AdText ad;
        const QString& a = list.at(i++ % list.size());
        // Joins an ad to itself to get the length: a prepared ad of 200 characters becomes 200 + 2
        // + 200 = 402.
        ad.init(a + ", " + a, QString(), QString());
        benchmark::DoNotOptimize(ad.shrinkAd());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShrinkLongAd);

// Patterns of 64 characters made to be slow, against a text of 32,767
// characters: whole-text match and likePos (case-insensitive and not).
void BM_HostilePattern(benchmark::State& state)
{
    const QString text = QString(32767, QLatin1Char('a'));
    const QStringList patterns = {
        QString("*a").repeated(31) + "*b",              // many stars, fails at the very end
        QString("a*").repeated(31) + "aB",              // case decides at the last character
        "*" + QString("?").repeated(62) + "b",          // long fixed run that never fits
        "*[!b]" + QString("[a-c]").repeated(11) + "#*", // lists, fails on the digit
    };
    // The benchmark's argument is an index into patterns, so the DenseRange at the registration,
    // which includes both ends, must change together with the list.
    const QString& pattern = patterns.at(state.range(0));
    for (auto _ : state) {
        // The pattern object is built inside the loop, so its construction is part of the measured
        // time.
        benchmark::DoNotOptimize(WildcardPattern(pattern).matches(text));
        benchmark::DoNotOptimize(TextFunctions::likePos(text, pattern, true));
        benchmark::DoNotOptimize(TextFunctions::likePos(text, pattern, false));
    }
}
BENCHMARK(BM_HostilePattern)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One property at a time, to see where the time of the full set goes.
void BM_Property(benchmark::State& state, const char* column)
{
    // The time of one property includes building the AdText, init() and finding the property by
    // name, so the times of the single properties do not add up to that of the full set.
    const BenchColors colors;
    const QStringList& list = ads();
    const QString name = QString::fromLatin1(column);
    qsizetype i = 0;
    for (auto _ : state) {
        AdText ad(&colors);
        ad.init(list.at(i++ % list.size()), QString(), QString());
        benchmark::DoNotOptimize(ad.property(name));
    }
    state.SetItemsProcessed(state.iterations());
}
// The second argument only labels the result; the string after it is the name handed to
// property().
BENCHMARK_CAPTURE(BM_Property, Model, "Model");
BENCHMARK_CAPTURE(BM_Property, Price, "Price");
BENCHMARK_CAPTURE(BM_Property, Year, "Year");
BENCHMARK_CAPTURE(BM_Property, Distance, "Distance");
BENCHMARK_CAPTURE(BM_Property, State, "State");
BENCHMARK_CAPTURE(BM_Property, Color, "Color");
BENCHMARK_CAPTURE(BM_Property, Metallic, "Metallic");
BENCHMARK_CAPTURE(BM_Property, Corrosion, "Corrosion");
BENCHMARK_CAPTURE(BM_Property, Automat, "Automat");
BENCHMARK_CAPTURE(BM_Property, CenterLock, "CenterLock");
BENCHMARK_CAPTURE(BM_Property, Phone1, "Phone1");

// "--calls N [MAKES]": the full property set on N ads and nothing else, for
// counting instructions per ad under callgrind (N = 3000 minus N = 1000).
int runCalls(int n, const char* makesFile)
{
    // The difference between the two runs cancels start-up, file reading and corpus building. With
    // 1000 ads in the list, 3000 minus 1000 is two whole passes, so dividing by 2000 gives the
    // mean per ad.
    BenchColors colors;
    if (makesFile) {
        QFile f(QString::fromLocal8Bit(makesFile));
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_analysis: cannot read %s\n", makesFile);
            return 1;
        }
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> p = line.split('\t');
            // Skips lines without a tab, such as the empty piece after the last newline. The model
            // is optional and is passed as a null string when absent.
            if (p.size() >= 2)
                colors.makeTable.add(QString::fromUtf8(p[0]), QString::fromUtf8(p[1]),
                                     p.size() > 2 ? QString::fromUtf8(p[2]) : QString());
        }
        colors.useMakes = true;
    }
    const QStringList& list = ads();
    for (int i = 0; i < n; ++i)
        fullPropertySet(colors, list.at(i % list.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before the benchmark library sees the arguments, as it would report --calls as
    // unknown. An N that is not a number becomes 0, and then no ad is run.
    if (argc >= 3 && std::strcmp(argv[1], "--calls") == 0)
        return runCalls(std::atoi(argv[2]), argc > 3 ? argv[3] : nullptr);
    ads(); // the corpus is made before any timing starts
    benchmark::Initialize(&argc, argv);
    // Initialize() has taken out the options it knows, so whatever is left is a wrong call and
    // ends the program with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
