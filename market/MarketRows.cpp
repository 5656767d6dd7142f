#include "market/MarketRows.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <numeric>

namespace {

std::string_view textAt(sqlite3_stmt* st, int i)
{
    if (sqlite3_column_type(st, i) == SQLITE_NULL)
        return {};
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
    return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(st, i))) : std::string_view();
}

// A number as stored; a text that reads whole as a number counts, anything
// else is no value.
double numberAt(sqlite3_stmt* st, int i)
{
    switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
    case SQLITE_FLOAT:
        return sqlite3_column_double(st, i);
    case SQLITE_TEXT: {
        const std::string text(textAt(st, i));
        char* end = nullptr;
        const double v = std::strtod(text.c_str(), &end);
        while (end && *end == ' ')
            ++end;
        return end != text.c_str() && end && *end == '\0' && std::isfinite(v) ? v : kNoValue;
    }
    default:
        return kNoValue;
    }
}

int yearOf(std::string_view date)
{
    if (date.size() < 4 || !std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    return year >= 1900 && year <= 2100 ? year : 0;
}

} // namespace

int TextIds::id(std::string_view text)
{
    if (text.empty())
        return -1;
    if (const auto it = m_ids.find(text); it != m_ids.end())
        return it->second;
    const int id = static_cast<int>(m_texts.size());
    m_texts.emplace_back(text);
    m_ids.emplace(m_texts.back(), id);
    return id;
}

bool MarketValues::operator==(const MarketValues& o) const
{
    auto same = [](double a, double b) { return a == b || (!hasValue(a) && !hasValue(b)); };
    return same(priceUsd, o.priceUsd) && same(fairPrice, o.fairPrice) && same(deviation, o.deviation) &&
           phoneAds == o.phoneAds && dealer == o.dealer && firstSeen == o.firstSeen && same(firstPrice, o.firstPrice);
}

std::vector<std::string> AdColumns(sqlite3* db)
{
    std::vector<std::string> columns;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT lower(name) FROM pragma_table_info('tblAd')", -1, &st, nullptr) != SQLITE_OK)
        return columns;
    while (sqlite3_step(st) == SQLITE_ROW)
        columns.emplace_back(textAt(st, 0));
    sqlite3_finalize(st);
    return columns;
}

namespace {
constexpr const char* kRead[] = {"ID",       "Model",     "Price",          "PriceCurrency", "Year",
                                 "Distance", "PubDate",   "AddTime",        "Phone1",        "Phone2",
                                 "PriceUsd", "FairPrice", "PriceDeviation", "PhoneAds",      "Dealer",
                                 "FirstSeen", "FirstPrice"};
constexpr std::size_t kFirstMarketColumn = 10;

bool has(const std::vector<std::string>& columns, const char* name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(columns.begin(), columns.end(), lower) != columns.end();
}
} // namespace

bool HasMarketColumns(const std::vector<std::string>& columns)
{
    return std::all_of(std::begin(kRead) + kFirstMarketColumn, std::end(kRead),
                       [&](const char* name) { return has(columns, name); });
}

std::string MarketSelect(const std::vector<std::string>& columns, std::string_view where)
{
    std::string sql = "SELECT ";
    for (const char* name : kRead) {
        if (sql.size() > 7)
            sql += ", ";
        sql += has(columns, name) ? name : "NULL";
    }
    sql += " FROM tblAd ";
    sql += where;
    return sql;
}

int ReadMarketRows(sqlite3_stmt* st, MarketTable& table)
{
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        MarketAd a;
        a.id = sqlite3_column_int64(st, 0);
        a.model = table.texts.id(textAt(st, 1));
        a.price = numberAt(st, 2);
        a.currency = table.texts.id(textAt(st, 3));
        a.year = numberAt(st, 4);
        a.distance = numberAt(st, 5);
        const std::string_view addTime = textAt(st, 7);
        a.adYear = yearOf(textAt(st, 6));
        if (a.adYear == 0)
            a.adYear = yearOf(addTime);
        a.addTime = table.texts.id(addTime);
        a.phone1 = table.texts.id(textAt(st, 8));
        a.phone2 = table.texts.id(textAt(st, 9));
        table.ads.push_back(a);
        MarketValues v;
        v.priceUsd = numberAt(st, 10);
        v.fairPrice = numberAt(st, 11);
        v.deviation = numberAt(st, 12);
        v.phoneAds = sqlite3_column_type(st, 13) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 13);
        v.dealer = sqlite3_column_int(st, 14);
        v.firstSeen = table.texts.id(textAt(st, 15));
        v.firstPrice = numberAt(st, 16);
        table.stored.push_back(v);
    }
    return rc;
}

void OrderTimes(MarketTable& table)
{
    std::vector<int> ids(static_cast<std::size_t>(table.texts.size()));
    std::iota(ids.begin(), ids.end(), 0);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return table.texts.text(a) < table.texts.text(b); });
    table.timeOrder.assign(ids.size(), 0);
    for (std::size_t k = 0; k < ids.size(); ++k)
        table.timeOrder[static_cast<std::size_t>(ids[k])] = static_cast<int>(k);
}

std::string CanonicalCurrency(std::string_view written)
{
    const QString text = QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())).trimmed().toLower();
    static const QStringList dollar = {QStringLiteral("$"), QStringLiteral("у.е."), QStringLiteral("у.е"),
                                       QStringLiteral("уе"), QStringLiteral("usd")};
    static const QStringList rouble = {QStringLiteral("руб"), QStringLiteral("руб."), QStringLiteral("р"),
                                       QStringLiteral("р."),  QStringLiteral("₽"),    QStringLiteral("rub"),
                                       QStringLiteral("rur")};
    static const QStringList euro = {QStringLiteral("евро"), QStringLiteral("€"), QStringLiteral("eur")};
    if (dollar.contains(text))
        return "$";
    if (rouble.contains(text))
        return "руб";
    if (euro.contains(text))
        return "евро";
    return text.toStdString();
}

int RateTable::read(sqlite3* db)
{
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT Currency, Year, PerUsd FROM tblRates", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const double perUsd = numberAt(st, 2);
        if (hasValue(perUsd) && perUsd > 0)
            m_rates[CanonicalCurrency(textAt(st, 0))][sqlite3_column_int(st, 1)] = perUsd;
    }
    sqlite3_finalize(st);
    return rc;
}

double RateTable::perUsd(const std::string& currency, int year) const
{
    if (currency == "$")
        return 1;
    const auto c = m_rates.find(currency);
    if (c == m_rates.end())
        return kNoValue;
    const auto y = c->second.find(year);
    return y == c->second.end() ? kNoValue : y->second;
}

double RateTable::toUsd(double price, const std::string& currency, int year) const
{
    if (!hasValue(price) || year <= 0)
        return kNoValue;
    double amount = price;
    // Rouble prices written before 1998 are in old roubles, 1000 to one of
    // today's, in which the table counts.
    if (currency == "руб" && year < 1998)
        amount /= 1000;
    const double rate = perUsd(currency, year);
    return hasValue(rate) ? amount / rate : kNoValue;
}

double RoundCents(double v)
{
    return hasValue(v) ? std::round(v * 100) / 100 : v;
}

double DeviationPercent(double priceUsd, double fairPrice)
{
    if (!hasValue(priceUsd) || !hasValue(fairPrice) || !(fairPrice > 0))
        return kNoValue;
    return std::round((priceUsd - fairPrice) / fairPrice * 100);
}
