#include "market/Market.h"

#include "market/FairPrice.h"
#include "market/MarketRows.h"
#include "market/Relistings.h"

#include "analysis/UsableCores.h"

#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>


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

// The threads the fair prices are worked out on: the cores this process may
// run on, at most 8.
int marketThreads()
{
    return std::clamp(usableCores(), 1, 8);
}

// The dollar prices of the ads, with one look-up per currency and year.
void convertPrices(MarketTable& table, const RateTable& rates)
{
    constexpr int kFirstYear = 1900, kYears = 201;
    std::vector<std::vector<double>> perCurrency(static_cast<std::size_t>(table.currencies.size()));
    for (MarketAd& a : table.ads) {
        if (!hasValue(a.price) || a.currency < 0 || a.adYear < kFirstYear || a.adYear >= kFirstYear + kYears)
            continue;
        std::vector<double>& usd = perCurrency[static_cast<std::size_t>(a.currency)];
        if (usd.empty()) {
            // The price of one unit in dollars, by year.
            const std::string currency = canonicalCurrency(table.currencies.text(a.currency));
            usd.resize(kYears);
            for (int y = 0; y < kYears; ++y)
                usd[static_cast<std::size_t>(y)] = rates.toUsd(1.0, currency, kFirstYear + y);
        }
        const double unit = usd[static_cast<std::size_t>(a.adYear - kFirstYear)];
        a.priceUsd = hasValue(unit) ? roundCents(a.price * unit) : kNoValue;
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
    const std::size_t texts = static_cast<std::size_t>(table.phones.size());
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
            const std::vector<int> first = chainCars(group);
            for (std::size_t k = from; k < to; ++k) {
                const std::size_t earliest = grouped[from + static_cast<std::size_t>(first[k - from])];
                out[grouped[k]].firstSeen = ads[earliest].addTime;
                out[grouped[k]].firstPrice = ads[earliest].priceUsd;
            }
        }
        from = to;
    }
}

constexpr char kValueFunction[] = "karvista_market_value";

// What the UPDATE asks for: the values worked out, by ID.
struct NewValues
{
    const MarketTable& table;
    const std::vector<MarketValues>& values;
    std::vector<std::size_t> order; // the rows by ascending ID
    std::vector<long long> ids;     // their IDs
    std::size_t last;               // where the previous call found its ID
};

// karvista_market_value(ID, k): for k = 1..7 the row's new value of the k-th
// market column; karvista_market_value(ID, 0, the seven stored values):
// whether they change.
void newValue(sqlite3_context* context, int, sqlite3_value** argv)
{
    auto* p = static_cast<NewValues*>(sqlite3_user_data(context));
    const long long id = sqlite3_value_int64(argv[0]);
    const int k = sqlite3_value_int(argv[1]);
    // The table is read in ID order, so nearly every call asks for the row
    // of the call before or the one after it.
    std::size_t at = p->last;
    if (!(at < p->ids.size() && p->ids[at] == id)) {
        if (at + 1 < p->ids.size() && p->ids[at + 1] == id) {
            ++at;
        } else {
            const auto it = std::lower_bound(p->ids.begin(), p->ids.end(), id);
            if (it == p->ids.end() || *it != id) {
                sqlite3_result_int(context, 0); // a row this pass did not read: left alone
                return;
            }
            at = static_cast<std::size_t>(it - p->ids.begin());
        }
        p->last = at;
    }
    const std::size_t row = p->order[at];
    const MarketValues& v = p->values[row];
    auto real = [&](double x) {
        if (hasValue(x))
            sqlite3_result_double(context, x);
        else
            sqlite3_result_null(context);
    };
    switch (k) {
    case 0: {
        // Whether the stored values, the arguments after k, differ.
        auto sameReal = [](sqlite3_value* stored, double x) {
            const int type = sqlite3_value_type(stored);
            if (type == SQLITE_NULL)
                return !hasValue(x);
            return (type == SQLITE_FLOAT || type == SQLITE_INTEGER) && sqlite3_value_double(stored) == x;
        };
        auto sameInteger = [](sqlite3_value* stored, long long x, bool null) {
            const int type = sqlite3_value_type(stored);
            if (type == SQLITE_NULL)
                return null;
            return !null && type == SQLITE_INTEGER && sqlite3_value_int64(stored) == x;
        };
        bool same = sameReal(argv[2], v.priceUsd) && sameReal(argv[3], v.fairPrice) && sameReal(argv[4], v.deviation) &&
                    sameInteger(argv[5], v.phoneAds, v.phoneAds < 0) && sameInteger(argv[6], v.dealer, false) &&
                    sameReal(argv[8], v.firstPrice);
        if (same) {
            if (sqlite3_value_type(argv[7]) == SQLITE_NULL) {
                same = v.firstSeen < 0;
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[7]));
                same = v.firstSeen >= 0 && text &&
                       std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[7]))) ==
                           p->table.times.text(v.firstSeen);
            }
        }
        sqlite3_result_int(context, same ? 0 : 1);
        break;
    }
    case 1:
        real(v.priceUsd);
        break;
    case 2:
        real(v.fairPrice);
        break;
    case 3:
        real(v.deviation);
        break;
    case 4:
        if (v.phoneAds >= 0)
            sqlite3_result_int64(context, v.phoneAds);
        else
            sqlite3_result_null(context);
        break;
    case 5:
        sqlite3_result_int(context, v.dealer);
        break;
    case 6:
        if (v.firstSeen >= 0) {
            const std::string& seen = p->table.times.text(v.firstSeen);
            sqlite3_result_text(context, seen.data(), static_cast<int>(seen.size()), SQLITE_TRANSIENT);
        } else {
            sqlite3_result_null(context);
        }
        break;
    default:
        real(v.firstPrice);
        break;
    }
}

} // namespace

const QStringList& marketColumnNames()
{
    static const QStringList names = {QStringLiteral("PriceUsd"),       QStringLiteral("FairPrice"),
                                      QStringLiteral("PriceDeviation"), QStringLiteral("PhoneAds"),
                                      QStringLiteral("Dealer"),         QStringLiteral("FirstSeen"),
                                      QStringLiteral("FirstPrice")};
    return names;
}

namespace {

// What a pass read and worked out, before it is written.
struct MarketWork
{
    bool hasColumns = false;
    MarketTable table;
    std::vector<MarketValues> values;
};

// Reads the ads and the settings on db (in whatever transaction the caller
// opened) and works their market values out. The engine's code: SQLITE_DONE
// when all was read.
int readAndFit(sqlite3* db, MarketWork& work)
{
    work = MarketWork();
    int rc = SQLITE_OK;
    const int minCars = dealerMinCars(db, rc);
    if (rc != SQLITE_DONE)
        return rc;
    RateTable rates;
    if ((rc = rates.read(db)) != SQLITE_DONE)
        return rc;
    const std::vector<std::string> columns = adColumns(db);
    work.hasColumns = hasMarketColumns(columns);
    if (!work.hasColumns)
        return SQLITE_DONE; // a table of another make: nothing to fill
    MarketTable& table = work.table;
    sqlite3_stmt* reader = nullptr;
    const std::string select = marketSelect(columns, "");
    if ((rc = sqlite3_prepare_v2(db, select.c_str(), -1, &reader, nullptr)) != SQLITE_OK)
        return rc;
    rc = readMarketRows(reader, table);
    sqlite3_finalize(reader);
    if (rc != SQLITE_DONE)
        return rc;
    orderTimes(table);

    convertPrices(table, rates);
    std::vector<MarketValues>& values = work.values;
    values.resize(table.ads.size());
    // The telephones and the re-listings on a thread of their own while the
    // fair prices are worked out.
    std::thread sellers([&] {
        countPhones(table, minCars, values);
        findRelistings(table, values);
    });
    const std::vector<double> fair = estimateFairPrices(table.ads, FairPriceRules(), marketThreads());
    sellers.join();
    for (std::size_t i = 0; i < table.ads.size(); ++i) {
        values[i].priceUsd = table.ads[i].priceUsd;
        values[i].fairPrice = fair[i];
        values[i].deviation = deviationPercent(values[i].priceUsd, fair[i]);
    }
    return SQLITE_DONE;
}

// Writes the values of work over tblAd on db (in the caller's write
// transaction), only the rows that change. SQLITE_DONE when written; the
// engine's error code otherwise, its message left on db.
int writeValues(sqlite3* db, const MarketWork& work, long long& changed, QString& message)
{
    changed = 0;
    if (!work.hasColumns)
        return SQLITE_DONE;
    const MarketTable& table = work.table;
    // One UPDATE over the table, as fast as any single statement over it:
    // it asks the values of each row from a function of this connection
    // that looks them up, and changes only the rows it says differ.
    NewValues pending{table, work.values, {}, {}, 0};
    pending.order.resize(table.ads.size());
    std::iota(pending.order.begin(), pending.order.end(), std::size_t(0));
    std::sort(pending.order.begin(), pending.order.end(),
              [&](std::size_t a, std::size_t b) { return table.ads[a].id < table.ads[b].id; });
    pending.ids.reserve(table.ads.size());
    for (std::size_t i : pending.order)
        pending.ids.push_back(table.ads[i].id);
    int rc = sqlite3_create_function_v2(db, kValueFunction, -1, SQLITE_UTF8 | SQLITE_DIRECTONLY, &pending, newValue,
                                        nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* writer = nullptr;
    rc = sqlite3_prepare_v2(db,
                            "UPDATE tblAd SET PriceUsd=karvista_market_value(ID, 1), "
                            "FairPrice=karvista_market_value(ID, 2), PriceDeviation=karvista_market_value(ID, 3), "
                            "PhoneAds=karvista_market_value(ID, 4), Dealer=karvista_market_value(ID, 5), "
                            "FirstSeen=karvista_market_value(ID, 6), FirstPrice=karvista_market_value(ID, 7) "
                            "WHERE karvista_market_value(ID, 0, PriceUsd, FairPrice, PriceDeviation, PhoneAds, "
                            "Dealer, FirstSeen, FirstPrice)",
                            -1, &writer, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_step(writer);
    if (rc == SQLITE_DONE) {
        changed = sqlite3_changes64(db);
    } else {
        // The engine's words before anything else can replace them.
        rc = sqlite3_extended_errcode(db);
        message = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_finalize(writer);
    sqlite3_create_function_v2(db, kValueFunction, -1, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rc;
}

void fillFailure(sqlite3* db, int rc, bool reading, MarketOutcome& result, const QString& message = QString())
{
    result.sqliteCode = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? sqlite3_extended_errcode(db) : rc;
    result.engineText = message.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : message;
    result.reading = reading;
    result.changed = 0;
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// PRAGMA data_version on db: changes whenever another connection commits.
long long dataVersion(sqlite3* db, int& rc)
{
    sqlite3_stmt* st = nullptr;
    long long version = -1;
    rc = sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr);
    if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
        version = sqlite3_column_int64(st, 0);
        rc = SQLITE_DONE;
    }
    sqlite3_finalize(st);
    return version;
}

std::function<void()>& pauseHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

bool recomputeMarket(const QSqlDatabase& con, MarketOutcome* outcome)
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
    // The write lock first: what is read is what is written over.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return fillFailure(db, rc, false, result), false;
    MarketWork work;
    if ((rc = readAndFit(db, work)) != SQLITE_DONE)
        return fillFailure(db, rc, true, result), false;
    result.ads = static_cast<long long>(work.table.ads.size());
    result.reads = 1;
    long long changed = 0;
    QString message;
    if ((rc = writeValues(db, work, changed, message)) != SQLITE_DONE)
        return fillFailure(db, rc, false, result, message), false;
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return fillFailure(db, rc, false, result), false;
    result.changed = changed;
    return true;
}

MarketPass::MarketPass(QString path, int busyTimeoutMs) : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs) {}

MarketPass::~MarketPass() = default;

void MarketPass::cancel()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool MarketPass::cancelled() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

void setMarketPassPause(std::function<void()> pause)
{
    pauseHook() = std::move(pause);
}

bool MarketPass::run(MarketOutcome* outcome)
{
    MarketOutcome local;
    MarketOutcome& result = outcome ? *outcome : local;
    result = MarketOutcome();
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(m_path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        fillFailure(db, rc, true, result);
        sqlite3_close(db);
        return false;
    }
    sqlite3_busy_timeout(db, m_busyTimeoutMs);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_db = db;
        if (m_cancelled)
            sqlite3_interrupt(db);
    }
    const bool ok = runOn(db, result);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_db = nullptr;
    }
    sqlite3_close(db);
    if (!ok && cancelled()) {
        result.cancelled = true;
        result.changed = 0;
    }
    return ok;
}

bool MarketPass::runOn(sqlite3* db, MarketOutcome& result)
{
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    MarketWork work;
    for (int attempt = 1;; ++attempt) {
        if (cancelled())
            return fillFailure(db, SQLITE_INTERRUPT, true, result), false;
        // The last attempt reads under the write lock: what it writes is
        // worked out from the rows it writes over.
        const bool last = attempt >= kMarketReadAttempts;
        int rc = exec(last ? "BEGIN IMMEDIATE" : "BEGIN");
        if (rc != SQLITE_OK)
            return fillFailure(db, rc, !last, result), false;
        if ((rc = readAndFit(db, work)) != SQLITE_DONE)
            return fillFailure(db, rc, true, result), false;
        ++result.reads;
        const long long readVersion = dataVersion(db, rc);
        if (rc != SQLITE_DONE)
            return fillFailure(db, rc, true, result), false;
        if (!last) {
            // The lock of the read let go while the values are worked out
            // and until the write begins.
            if ((rc = exec("COMMIT")) != SQLITE_OK)
                return fillFailure(db, rc, true, result), false;
            if (pauseHook())
                pauseHook()();
            if (cancelled())
                return fillFailure(db, SQLITE_INTERRUPT, false, result), false;
            if ((rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK)
                return fillFailure(db, rc, false, result), false;
            const long long writeVersion = dataVersion(db, rc);
            if (rc != SQLITE_DONE)
                return fillFailure(db, rc, false, result), false;
            if (writeVersion != readVersion) {
                // Another connection wrote since the read: read again.
                exec("ROLLBACK");
                continue;
            }
        }
        result.ads = static_cast<long long>(work.table.ads.size());
        long long changed = 0;
        QString message;
        if ((rc = writeValues(db, work, changed, message)) != SQLITE_DONE)
            return fillFailure(db, rc, false, result, message), false;
        if ((rc = exec("COMMIT")) != SQLITE_OK)
            return fillFailure(db, rc, false, result), false;
        result.changed = changed;
        return true;
    }
}
