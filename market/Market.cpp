#include "market/Market.h"

#include "market/FairPrice.h"
#include "market/MarketRows.h"
#include "market/Relistings.h"

#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <numeric>

namespace {

sqlite3* handleOf(const QSqlDatabase& con)
{
    if (!con.isOpen() || !con.driver())
        return nullptr;
    const QVariant handle = con.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

int dealerMinCars(sqlite3* db, int& rc)
{
    sqlite3_stmt* st = nullptr;
    int n = kDealerMinCarsDefault;
    rc = sqlite3_prepare_v2(db, "SELECT SettingValue FROM tblSettings WHERE SettingName=?1", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return n;
    sqlite3_bind_text(st, 1, kDealerMinCarsSetting, -1, SQLITE_STATIC);
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        bool ok = false;
        const int v = QByteArray(text ? text : "").trimmed().toInt(&ok);
        if (ok && v >= 1)
            n = v;
        rc = SQLITE_DONE;
    }
    sqlite3_finalize(st);
    return n;
}

// The dollar prices of the ads, with one look-up per currency and year.
void convertPrices(MarketTable& table, const RateTable& rates)
{
    constexpr int kFirstYear = 1900, kYears = 201;
    std::vector<std::vector<double>> perCurrency(static_cast<std::size_t>(table.texts.size()));
    for (MarketAd& a : table.ads) {
        if (!hasValue(a.price) || a.currency < 0 || a.adYear < kFirstYear || a.adYear >= kFirstYear + kYears)
            continue;
        std::vector<double>& usd = perCurrency[static_cast<std::size_t>(a.currency)];
        if (usd.empty()) {
            // The price of one unit in dollars, by year.
            const std::string currency = CanonicalCurrency(table.texts.text(a.currency));
            usd.resize(kYears);
            for (int y = 0; y < kYears; ++y)
                usd[static_cast<std::size_t>(y)] = rates.toUsd(1.0, currency, kFirstYear + y);
        }
        const double unit = usd[static_cast<std::size_t>(a.adYear - kFirstYear)];
        a.priceUsd = hasValue(unit) ? RoundCents(a.price * unit) : kNoValue;
    }
}

std::uint64_t yearKey(double year)
{
    if (!hasValue(year))
        return ~std::uint64_t(0);
    std::uint64_t bits = 0;
    const double y = year + 0.0; // -0 and 0 alike
    std::memcpy(&bits, &y, sizeof bits);
    return bits;
}

// PhoneAds and Dealer.
void countPhones(const MarketTable& table, int minCars, std::vector<MarketValues>& out)
{
    const std::size_t texts = static_cast<std::size_t>(table.texts.size());
    std::vector<long long> ads(texts, 0);
    struct Offer
    {
        int phone;
        int model;
        std::uint64_t year;
        bool operator<(const Offer& o) const
        {
            return phone != o.phone ? phone < o.phone : model != o.model ? model < o.model : year < o.year;
        }
        bool operator==(const Offer& o) const = default;
    };
    std::vector<Offer> offers;
    offers.reserve(table.ads.size());
    for (const MarketAd& a : table.ads) {
        const bool second = a.phone2 >= 0 && a.phone2 != a.phone1;
        if (a.phone1 >= 0)
            ++ads[static_cast<std::size_t>(a.phone1)];
        if (second)
            ++ads[static_cast<std::size_t>(a.phone2)];
        if (a.model < 0)
            continue;
        if (a.phone1 >= 0)
            offers.push_back({a.phone1, a.model, yearKey(a.year)});
        if (second)
            offers.push_back({a.phone2, a.model, yearKey(a.year)});
    }
    std::sort(offers.begin(), offers.end());
    offers.erase(std::unique(offers.begin(), offers.end()), offers.end());
    std::vector<int> cars(texts, 0);
    for (const Offer& o : offers)
        ++cars[static_cast<std::size_t>(o.phone)];
    for (std::size_t i = 0; i < table.ads.size(); ++i) {
        const int phone = table.ads[i].phone1;
        out[i].phoneAds = phone >= 0 ? ads[static_cast<std::size_t>(phone)] : -1;
        out[i].dealer = phone >= 0 && cars[static_cast<std::size_t>(phone)] >= minCars ? -1 : 0;
    }
}

// FirstSeen and FirstPrice.
void findRelistings(const MarketTable& table, std::vector<MarketValues>& out)
{
    const std::vector<MarketAd>& ads = table.ads;
    std::vector<std::size_t> grouped;
    for (std::size_t i = 0; i < ads.size(); ++i) {
        out[i].firstSeen = ads[i].addTime;
        out[i].firstPrice = ads[i].priceUsd;
        if (ads[i].phone1 >= 0 && ads[i].model >= 0 && hasValue(ads[i].year) && ads[i].addTime >= 0)
            grouped.push_back(i);
    }
    auto timeOf = [&](std::size_t i) { return table.timeOrder[static_cast<std::size_t>(ads[i].addTime)]; };
    auto sameGroup = [&](std::size_t a, std::size_t b) {
        return ads[a].phone1 == ads[b].phone1 && ads[a].model == ads[b].model && ads[a].year == ads[b].year;
    };
    std::sort(grouped.begin(), grouped.end(), [&](std::size_t a, std::size_t b) {
        const MarketAd& x = ads[a];
        const MarketAd& y = ads[b];
        if (x.phone1 != y.phone1)
            return x.phone1 < y.phone1;
        if (x.model != y.model)
            return x.model < y.model;
        if (x.year != y.year)
            return x.year < y.year;
        if (timeOf(a) != timeOf(b))
            return timeOf(a) < timeOf(b);
        return x.id < y.id;
    });
    std::vector<ListedCar> group;
    for (std::size_t from = 0; from < grouped.size();) {
        std::size_t to = from + 1;
        while (to < grouped.size() && sameGroup(grouped[from], grouped[to]))
            ++to;
        if (to - from > 1) {
            group.clear();
            for (std::size_t k = from; k < to; ++k)
                group.push_back({timeOf(grouped[k]), ads[grouped[k]].distance});
            const std::vector<int> first = ChainCars(group);
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t earliest = grouped[from + static_cast<std::size_t>(first[k - from])];
                out[grouped[k]].firstSeen = ads[earliest].addTime;
                out[grouped[k]].firstPrice = ads[earliest].priceUsd;
            }
        }
        from = to;
    }
}

void bindReal(sqlite3_stmt* st, int index, double v)
{
    if (hasValue(v))
        sqlite3_bind_double(st, index, v);
    else
        sqlite3_bind_null(st, index);
}

} // namespace

const QStringList& MarketColumnNames()
{
    static const QStringList names = {QStringLiteral("PriceUsd"), QStringLiteral("FairPrice"),
                                      QStringLiteral("PriceDeviation"), QStringLiteral("PhoneAds"),
                                      QStringLiteral("Dealer"), QStringLiteral("FirstSeen"),
                                      QStringLiteral("FirstPrice")};
    return names;
}

bool RecomputeMarket(const QSqlDatabase& con, MarketOutcome* outcome)
{
    MarketOutcome local;
    MarketOutcome& result = outcome ? *outcome : local;
    result = MarketOutcome();
    sqlite3* db = handleOf(con);
    if (!db) {
        result.sqliteCode = SQLITE_MISUSE;
        result.engineText = QStringLiteral("Нет открытой базы данных");
        return false;
    }
    sqlite3_stmt* reader = nullptr;
    sqlite3_stmt* writer = nullptr;
    auto fail = [&](int rc, bool reading) {
        result.sqliteCode = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? sqlite3_extended_errcode(db) : rc;
        result.engineText = QString::fromUtf8(sqlite3_errmsg(db));
        result.reading = reading;
        result.changed = 0;
        sqlite3_finalize(reader);
        sqlite3_finalize(writer);
        if (!sqlite3_get_autocommit(db))
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    };
    // The write lock first: what is read is what is written over.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fail(rc, false);
    const int minCars = dealerMinCars(db, rc);
    if (rc != SQLITE_DONE)
        return fail(rc, true);
    RateTable rates;
    if ((rc = rates.read(db)) != SQLITE_DONE)
        return fail(rc, true);
    const std::vector<std::string> columns = AdColumns(db);
    if (!HasMarketColumns(columns)) {
        // A table of another make: nothing to fill.
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        return rc == SQLITE_OK || fail(rc, false);
    }
    MarketTable table;
    const std::string select = MarketSelect(columns, "");
    if ((rc = sqlite3_prepare_v2(db, select.c_str(), -1, &reader, nullptr)) != SQLITE_OK)
        return fail(rc, true);
    if ((rc = ReadMarketRows(reader, table)) != SQLITE_DONE)
        return fail(rc, true);
    sqlite3_finalize(reader);
    reader = nullptr;
    OrderTimes(table);
    result.ads = static_cast<long long>(table.ads.size());

    convertPrices(table, rates);
    std::vector<MarketValues> values(table.ads.size());
    const std::vector<double> fair = EstimateFairPrices(table.ads);
    for (std::size_t i = 0; i < table.ads.size(); ++i) {
        values[i].priceUsd = table.ads[i].priceUsd;
        values[i].fairPrice = fair[i];
        values[i].deviation = DeviationPercent(values[i].priceUsd, fair[i]);
    }
    countPhones(table, minCars, values);
    findRelistings(table, values);

    if ((rc = sqlite3_prepare_v2(db,
                                 "UPDATE tblAd SET PriceUsd=?1, FairPrice=?2, PriceDeviation=?3, PhoneAds=?4, "
                                 "Dealer=?5, FirstSeen=?6, FirstPrice=?7 WHERE ID=?8",
                                 -1, &writer, nullptr)) != SQLITE_OK)
        return fail(rc, false);
    long long changed = 0;
    for (std::size_t i = 0; i < table.ads.size(); ++i) {
        const MarketValues& v = values[i];
        if (v == table.stored[i])
            continue;
        bindReal(writer, 1, v.priceUsd);
        bindReal(writer, 2, v.fairPrice);
        bindReal(writer, 3, v.deviation);
        if (v.phoneAds >= 0)
            sqlite3_bind_int64(writer, 4, v.phoneAds);
        else
            sqlite3_bind_null(writer, 4);
        sqlite3_bind_int(writer, 5, v.dealer);
        if (v.firstSeen >= 0) {
            const std::string& seen = table.texts.text(v.firstSeen);
            sqlite3_bind_text(writer, 6, seen.data(), static_cast<int>(seen.size()), SQLITE_STATIC);
        } else {
            sqlite3_bind_null(writer, 6);
        }
        bindReal(writer, 7, v.firstPrice);
        sqlite3_bind_int64(writer, 8, table.ads[i].id);
        rc = sqlite3_step(writer);
        sqlite3_reset(writer);
        if (rc != SQLITE_DONE)
            return fail(rc, false);
        ++changed;
    }
    sqlite3_finalize(writer);
    writer = nullptr;
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return fail(rc, false);
    result.changed = changed;
    return true;
}
