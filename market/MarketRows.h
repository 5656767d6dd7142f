#pragma once

// What the market computations read of the ads, shared by the whole-database
// recomputation and the look-up of one car's ads.
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool hasValue(double v)
{
    return !std::isnan(v);
}

// Equal texts get equal numbers, first come first numbered. An open-address
// table: a million telephones are numbered with one or two cache misses
// each.
class TextIds
{
public:
    int id(std::string_view text);
    const std::string& text(int id) const { return m_texts.at(static_cast<std::size_t>(id)); }
    int size() const { return static_cast<int>(m_texts.size()); }

private:
    struct Slot
    {
        std::uint32_t hash = 0;
        int id = -1;
    };
    void grow();
    std::vector<Slot> m_slots;
    std::vector<std::string> m_texts;
};

// One ad as the market computations see it. Texts are numbered, each kind
// on its own: model, the telephones, the currency and the extraction time
// (-1 when empty or NULL).
struct MarketAd
{
    long long id = 0;
    int model = -1;
    int phone1 = -1;
    int phone2 = -1;
    int currency = -1;
    int addTime = -1;
    int adYear = 0; // the year of PubDate, else of AddTime; 0 when neither has one
    double price = kNoValue;
    double year = kNoValue;     // of manufacture
    double distance = kNoValue; // mileage, km
    double priceUsd = kNoValue; // worked out from price, currency and adYear
};

// The values of the market columns of one ad (NaN and -1 for NULL).
struct MarketValues
{
    double priceUsd = kNoValue;
    double fairPrice = kNoValue;
    double deviation = kNoValue;
    long long phoneAds = -1;
    int dealer = 0;
    int firstSeen = -1; // a number of MarketTable::times
    double firstPrice = kNoValue;
};

struct MarketTable
{
    std::vector<MarketAd> ads;
    TextIds models;
    TextIds phones;
    TextIds currencies;
    TextIds times;              // AddTime and FirstSeen
    std::vector<int> timeOrder; // by number of times: its place among them in ascending order
};

// The columns of tblAd on db, lower case; empty when it cannot be read.
std::vector<std::string> adColumns(sqlite3* db);
// Whether tblAd has every market column.
bool hasMarketColumns(const std::vector<std::string>& columns);
// The SELECT of the columns MarketTable reads (NULL for those columns lacks),
// followed by the caller's WHERE clause (may be empty).
std::string marketSelect(const std::vector<std::string>& columns, std::string_view where);
// Steps st (a statement of marketSelect) to its end into table. Returns the
// engine's code: SQLITE_DONE when all was read.
int readMarketRows(sqlite3_stmt* st, MarketTable& table);
// Fills timeOrder after the reading.
void orderTimes(MarketTable& table);

// The yearly rates of tblRates, by currency as the ads write it.
class RateTable
{
public:
    // Reads tblRates; the engine's code (SQLITE_DONE when read).
    int read(sqlite3* db);
    // How many units of the currency one dollar bought in the year; NaN when
    // the table has no row for them. "$" and "у.е." are the dollar itself.
    double perUsd(const std::string& currency, int year) const;
    // The price in dollars of a price in the currency written in an ad of
    // the year; NaN when a rate is missing.
    double toUsd(double price, const std::string& currency, int year) const;

private:
    std::unordered_map<std::string, std::unordered_map<int, double>> m_rates;
};

// The name under which tblRates holds a currency as written in an ad: "$"
// for the dollar and "у.е.", "руб" and "евро" for their spellings, the text
// itself (trimmed) for any other.
std::string canonicalCurrency(std::string_view written);

// The rounding of the stored figures: dollars to the cent, the fair price to
// the dollar, the deviation to a whole percent (halves away from zero).
double roundCents(double v);
double deviationPercent(double priceUsd, double fairPrice);
