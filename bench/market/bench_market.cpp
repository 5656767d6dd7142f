// A synthetic used-car market with a known price function, for the market
// columns:
//   bench_market generate FILE ADS [SEED]  a new ad database of ADS ads
//   bench_market recompute FILE            the market columns, timed
//   bench_market check FILE                the fair price against the truth
// Each model has a base price, a yearly depreciation and a mileage effect;
// an ad's true price is base * (1 - depreciation)^age * exp(-effect * km /
// 100000), in dollars. Ads are priced at the true price with noise of
// +-10 %, except a known 5 % priced 25-40 % below it. Prices are written in
// dollars, "у.е.", roubles and euros at the shipped rates; 15 % of the ads give
// no mileage; some telephones are dealers' with many cars, and some cars are
// listed again later. The columns the analysis would fill (Model, Year,
// Price, PriceCurrency, Distance, Phone1, Phone2) are written directly, with a
// short ad text beside them; the truth goes into a table of its own,
// tblTruth (ID, TruePrice, Cheap), in the same file.
#include "db/DbFile.h"
#include "market/MarketRows.h"
#include "upkeep/MarketPass.h"
#include "upkeep/MarketStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

struct Model
{
    std::string name;
    double base;
    double depreciation;
    double mileageEffect;
    double weight;
};

struct Listed
{
    int model;
    int year;
    double km;
    double truePrice;
    std::string phone;
};

int fail(const char* what, sqlite3* db = nullptr)
{
    std::fprintf(stderr, "bench_market: %s%s%s\n", what, db ? ": " : "", db ? sqlite3_errmsg(db) : "");
    return 1;
}

int generate(const QString& path, long long count, unsigned seed)
{
    QFile::remove(path);
    QString error;
    if (!createDatabaseFromSchema(path, &error))
        return fail(qPrintable(error));
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        return fail("cannot open", db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE tblTruth (ID INTEGER PRIMARY KEY, TruePrice REAL, Cheap INTEGER);",
                 nullptr, nullptr, nullptr);
    RateTable rates;
    readRates(db, rates);

    std::mt19937_64 rng(seed);
    auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
    auto chance = [&](double p) { return uniform(0, 1) < p; };
    // 60 models, the common ones far more frequent; the last few are rare
    // enough for the fallbacks.
    std::vector<Model> models;
    for (int m = 0; m < 60; ++m) {
        char name[32];
        std::snprintf(name, sizeof name, "МАРКА-%02d", m + 1);
        models.push_back({name, std::exp(uniform(std::log(2500.0), std::log(40000.0))), uniform(0.06, 0.15),
                          uniform(0.05, 0.25), m < 55 ? 1.0 / std::pow(m + 1, 0.8) : 0.0004});
    }
    std::vector<double> weights;
    for (const Model& m : models)
        weights.push_back(m.weight);
    std::discrete_distribution<int> pickModel(weights.begin(), weights.end());
    std::vector<std::string> dealers;
    for (int d = 0; d < 400; ++d)
        dealers.push_back("(812)9" + std::to_string(100000 + d));

    sqlite3_stmt* ad = nullptr;
    sqlite3_stmt* truth = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO tblAd (ID, Ad, Newspaper, PubDate, Model, Price, PriceCurrency, Year, Distance, "
                       "Phone1, Phone2, AddTime) VALUES (?1, ?2, 'Изрук', ?3, ?4, ?5, ?6, ?7, ?8, ?9, '', ?10)",
                       -1, &ad, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO tblTruth VALUES (?1, ?2, ?3)", -1, &truth, nullptr);
    std::vector<Listed> listed;
    listed.reserve(static_cast<std::size_t>(count));
    for (long long id = 1; id <= count; ++id) {
        // One extraction run a day over 2000-2006, in ID order.
        const long long day = id * 7 * 365 / (count + 1);
        const int adYear = 2000 + static_cast<int>(day / 365);
        const int dayOfYear = static_cast<int>(day % 365);
        char addTime[32], pubDate[16];
        std::snprintf(addTime, sizeof addTime, "%04d-%02d-%02d 20:00:00", adYear, 1 + dayOfYear / 31 % 12,
                      1 + dayOfYear % 28);
        std::snprintf(pubDate, sizeof pubDate, "%.10s", addTime);
        Listed car;
        if (!listed.empty() && chance(0.08)) {
            // A car listed again: the same seller, a little more mileage.
            car = listed[static_cast<std::size_t>(uniform(0, 1) * static_cast<double>(listed.size()))];
            car.km *= uniform(1.0, 1.03);
        } else {
            car.model = pickModel(rng);
            const int age = std::min(25, static_cast<int>(std::geometric_distribution<int>(0.15)(rng)));
            car.year = adYear - age;
            car.km = 15000 * (age + 0.5) * std::exp(std::normal_distribution<double>(0, 0.35)(rng));
            car.phone = chance(0.2) ? dealers[static_cast<std::size_t>(uniform(0, 1) * 400)]
                                    : "(812)" + std::to_string(2000000 + static_cast<long long>(uniform(0, 7999999)));
        }
        const Model& m = models[static_cast<std::size_t>(car.model)];
        const int age = std::max(0, adYear - car.year);
        car.truePrice = m.base * std::pow(1 - m.depreciation, age) * std::exp(-m.mileageEffect * car.km / 100000);
        listed.push_back(car);
        const bool cheap = chance(0.05);
        const double usd = car.truePrice * (cheap ? uniform(0.60, 0.75) : uniform(0.9, 1.1));
        const double which = uniform(0, 1);
        const char* currency = which < 0.5 ? "$" : which < 0.65 ? "у.е." : which < 0.9 ? "руб" : "евро";
        double price = std::round(usd / 10) * 10;
        if (which >= 0.65) {
            const double rate = rates.perUsd(which < 0.9 ? "руб" : "евро", adYear);
            price = which < 0.9 ? std::round(usd * rate / 1000) * 1000 : std::round(usd * rate / 10) * 10;
        }
        const bool noMileage = chance(0.15);
        const long long km = static_cast<long long>(std::round(car.km / 1000) * 1000);
        char text[256];
        std::snprintf(text, sizeof text, "%s, %d г.в., %s, %.0f %s, тел. %s, объявление %lld", m.name.c_str(), car.year,
                      noMileage ? "пробег не указан" : ("пробег " + std::to_string(km) + " км").c_str(), price,
                      currency, car.phone.c_str(), id);
        sqlite3_bind_int64(ad, 1, id);
        sqlite3_bind_text(ad, 2, text, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 3, pubDate, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 4, m.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_double(ad, 5, price);
        sqlite3_bind_text(ad, 6, currency, -1, SQLITE_STATIC);
        sqlite3_bind_double(ad, 7, car.year);
        if (noMileage)
            sqlite3_bind_null(ad, 8);
        else
            sqlite3_bind_double(ad, 8, static_cast<double>(km));
        sqlite3_bind_text(ad, 9, car.phone.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(ad, 10, addTime, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(truth, 1, id);
        sqlite3_bind_double(truth, 2, car.truePrice);
        sqlite3_bind_int(truth, 3, cheap ? 1 : 0);
        if (sqlite3_step(ad) != SQLITE_DONE || sqlite3_step(truth) != SQLITE_DONE)
            return fail("insert", db);
        sqlite3_reset(ad);
        sqlite3_reset(truth);
    }
    sqlite3_finalize(ad);
    sqlite3_finalize(truth);
    if (sqlite3_exec(db, "COMMIT; PRAGMA journal_mode=DELETE;", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail("commit", db);
    sqlite3_close(db);
    std::printf("%lld ads written to %s\n", count, qPrintable(path));
    return 0;
}

int recompute(const QString& path)
{
    QString error;
    QSqlDatabase con = openDbConnection(QStringLiteral("bench"), path, &error);
    if (!con.isOpen())
        return fail(qPrintable(error));
    QElapsedTimer timer;
    timer.start();
    MarketOutcome outcome;
    const bool ok = recomputeMarket(con, &outcome);
    const qint64 ms = timer.elapsed();
    con = QSqlDatabase();
    closeDbConnection(QStringLiteral("bench"));
    if (!ok)
        return fail(qPrintable(dbFailureText(path, outcome.sqliteCode, outcome.engineText, outcome.reading)));
    std::printf("%lld ads, %lld rows written, %lld ms\n", outcome.ads, outcome.changed, static_cast<long long>(ms));
    return 0;
}

int check(const QString& path)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail("cannot open", db);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT a.FairPrice, t.TruePrice, a.PriceDeviation, t.Cheap FROM tblAd a JOIN tblTruth t "
                           "ON t.ID=a.ID",
                           -1, &st, nullptr) != SQLITE_OK)
        return fail("no truth table", db);
    std::vector<double> errors;
    long long ads = 0, cheap = 0, found = 0, foundCheap = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++ads;
        const bool isCheap = sqlite3_column_int(st, 3) != 0;
        cheap += isCheap;
        if (sqlite3_column_type(st, 0) != SQLITE_NULL) {
            const double fair = sqlite3_column_double(st, 0), truePrice = sqlite3_column_double(st, 1);
            errors.push_back(std::abs(fair - truePrice) / truePrice);
        }
        if (sqlite3_column_type(st, 2) != SQLITE_NULL && sqlite3_column_double(st, 2) <= -20) {
            ++found;
            foundCheap += isCheap;
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    if (errors.empty())
        return fail("no fair prices: recompute first");
    auto mid = errors.begin() + static_cast<std::ptrdiff_t>(errors.size() / 2);
    std::nth_element(errors.begin(), mid, errors.end());
    std::printf("ads %lld, with an estimate %zu (%.1f %%)\n", ads, errors.size(), 100.0 * errors.size() / ads);
    std::printf("median absolute error of the estimate: %.2f %%\n", 100 * *mid);
    std::printf("\"Отклонение, %%\" <= -20: %lld ads, %lld of them planted; planted %lld\n", found, foundCheap, cheap);
    std::printf("precision %.3f, recall %.3f\n", found ? double(foundCheap) / found : 0.0,
                cheap ? double(foundCheap) / cheap : 0.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // the schema is a resource; the SQL driver needs an application
    const QStringList args = app.arguments();
    if (args.size() >= 4 && args.at(1) == QLatin1String("generate"))
        return generate(args.at(2), args.at(3).toLongLong(), args.size() > 4 ? args.at(4).toUInt() : 15u);
    if (args.size() == 3 && args.at(1) == QLatin1String("recompute"))
        return recompute(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("check"))
        return check(args.at(2));
    std::fprintf(stderr, "usage: bench_market generate FILE ADS [SEED] | recompute FILE | check FILE\n");
    return 2;
}
