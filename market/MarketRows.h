#pragma once

// What the market computations read of the ads, shared by the whole-database
// recomputation and the look-up of one car's ads.
#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <thread>
#include <array>
#include <string>
#include <string_view>
#include <vector>

inline constexpr double kNoValue = std::numeric_limits<double>::quiet_NaN();
inline bool hasValue(double v)
{
    return !std::isnan(v);
}

// Equal texts get equal numbers, first come first numbered. An open-address
// table of the numbers alone (a word each, the texts compared where they
// are kept): a million telephones are numbered with a few cache misses each.
class TextIds
{
public:
    int id(QByteArrayView text) { return id(std::string_view(text.data(), static_cast<std::size_t>(text.size()))); }
    // Valid until the next new text is numbered.
    QByteArrayView text(int id) const
    {
        const std::string_view t = view(id);
        return QByteArrayView(t.data(), static_cast<qsizetype>(t.size()));
    }
    int size() const { return m_count; }
    // Lets the texts go, keeping their count: what is numbered only to be
    // told apart (a million telephones) needs no text once all are read.
    // No text may be numbered or asked for after.
    void dropTexts();

private:
    friend class MarketTableBuilder;
    int id(std::string_view text);
    std::string_view view(int id) const
    {
        const auto k = static_cast<std::size_t>(id);
        const std::size_t begin = k == 0 ? 0 : m_ends.at(k - 1);
        return std::string_view(m_bytes).substr(begin, m_ends.at(k) - begin);
    }
    void grow();
    std::vector<int> m_slots; // -1 for a free slot
    // The texts one after another, and where each ends: a million
    // telephones take their bytes and a word each, not a string object.
    std::string m_bytes;
    std::vector<std::size_t> m_ends;
    int m_count = 0;
};

// One ad as the market computations see it. Texts are numbered, each kind
// on its own: model, the telephones and the extraction time (-1 when empty
// or NULL).
struct MarketAd
{
    long long id = 0;
    int model = -1;
    int phone1 = -1;
    int phone2 = -1;
    int addTime = -1;
    int adYear = 0;             // the year of PubDate, else of AddTime; 0 when neither has one
    double year = kNoValue;     // of manufacture
    double distance = kNoValue; // mileage, km
    double priceUsd = kNoValue; // the price in dollars, worked out from the currency and adYear as it is read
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

// The year (1900..2100) a date text "yyyy..." begins with; 0 for none.
int yearOfDate(QByteArrayView date);

// Ads as read from the file, their texts still as bytes: a MarketTableBuilder
// numbers them.
class MarketRowChunk
{
public:
    // The ad's texts: Phone1, Phone2, Model, PriceCurrency and AddTime
    // (empty for NULL).
    // price: as written, in the currency.
    void add(const MarketAd& ad, double price, QByteArrayView phone1, QByteArrayView phone2, QByteArrayView model,
             QByteArrayView currency, QByteArrayView addTime);
    std::size_t size() const { return m_ads.size(); }
    bool empty() const { return m_ads.empty(); }

private:
    friend class MarketTableBuilder;
    static constexpr int kTexts = 5;
    std::vector<MarketAd> m_ads;
    std::vector<double> m_prices;
    std::string m_bytes;
    // The offset and size in bytes of each text.
    std::vector<std::array<std::uint32_t, 2 * kTexts>> m_texts;
};

class RateTable;

// Fills a MarketTable from chunks of rows: the texts of the chunks given are
// numbered, and their prices turned into dollars, on a thread of its own
// while the caller reads the next chunk. finish() (or the destructor) waits
// for the numbering; then the table holds every ad given, in order.
class MarketTableBuilder
{
public:
    // The rows a chunk should hold before it is given.
    static constexpr std::size_t kChunkRows = 4096;

    // rates: those of the dollar prices (no dollar price when null); kept
    // until finish().
    explicit MarketTableBuilder(MarketTable& table, const RateTable* rates = nullptr);
    ~MarketTableBuilder();
    MarketTableBuilder(const MarketTableBuilder&) = delete;
    MarketTableBuilder& operator=(const MarketTableBuilder&) = delete;

    void push(MarketRowChunk chunk);
    void finish();

private:
    struct Queue;
    MarketTable& m_table;
    const RateTable* m_rates;
    std::unique_ptr<Queue> m_queue;
    std::thread m_numbering;
};

// Fills timeOrder after the reading.
void orderTimes(MarketTable& table);

// The yearly rates of tblRates, by currency as the ads write it.
class RateTable
{
public:
    // One row of tblRates, the currency as written there; a rate that is
    // no number (NaN) or not above 0 is left out.
    void add(QByteArrayView currency, int year, double perUsd);
    // How many units of the currency one dollar bought in the year; NaN when
    // the table has no row for them. A year after the currency's last row
    // takes that row's rate (this year's ads before its rate is written).
    // "$" and "у.е." are the dollar itself. currency: as canonicalCurrency
    // gives it.
    double perUsd(const QByteArray& currency, int year) const;
    // The price in dollars of a price in the currency written in an ad of
    // the year; NaN when a rate is missing.
    double toUsd(double price, const QByteArray& currency, int year) const;

private:
    struct Rates
    {
        QHash<int, double> byYear;
        int lastYear = 0;
    };
    QHash<QByteArray, Rates> m_rates;
};

// The name under which tblRates holds a currency as written in an ad: "$"
// for the dollar and "у.е.", "руб" and "евро" for their spellings, the text
// itself (trimmed) for any other.
QByteArray canonicalCurrency(QByteArrayView written);

// The rounding of the stored figures: dollars to the cent, the fair price to
// the dollar, the deviation to a whole percent (halves away from zero).
double roundCents(double v);
double deviationPercent(double priceUsd, double fairPrice);
