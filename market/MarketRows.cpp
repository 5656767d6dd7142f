#include "market/MarketRows.h"

#include <QStringList>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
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
    if (m_slots.size() < 2 * (m_texts.size() + 1))
        grow();
    const std::size_t h = std::hash<std::string_view>()(text);
    const auto tag = static_cast<std::uint32_t>(h >> 32);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = h & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.id < 0) {
            slot = {tag, static_cast<int>(m_texts.size())};
            m_texts.emplace_back(text);
            return slot.id;
        }
        if (slot.hash == tag && m_texts[static_cast<std::size_t>(slot.id)] == text)
            return slot.id;
    }
}

void TextIds::grow()
{
    std::vector<Slot> fresh(std::max<std::size_t>(64, m_slots.size() * 2));
    const std::size_t mask = fresh.size() - 1;
    for (std::size_t id = 0; id < m_texts.size(); ++id) {
        const std::size_t h = std::hash<std::string_view>()(m_texts[id]);
        std::size_t i = h & mask;
        while (fresh[i].id >= 0)
            i = (i + 1) & mask;
        fresh[i] = {static_cast<std::uint32_t>(h >> 32), static_cast<int>(id)};
    }
    m_slots.swap(fresh);
}

std::vector<std::string> adColumns(sqlite3* db)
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
constexpr const char* kRead[] = {"ID",       "Model",   "Price",   "PriceCurrency", "Year",
                                 "Distance", "PubDate", "AddTime", "Phone1",        "Phone2"};
constexpr const char* kMarket[] = {"PriceUsd", "FairPrice", "PriceDeviation", "PhoneAds",
                                   "Dealer",   "FirstSeen", "FirstPrice"};

bool has(const std::vector<std::string>& columns, const char* name)
{
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(columns.begin(), columns.end(), lower) != columns.end();
}
} // namespace

bool hasMarketColumns(const std::vector<std::string>& columns)
{
    return std::all_of(std::begin(kMarket), std::end(kMarket), [&](const char* name) { return has(columns, name); });
}

std::string marketSelect(const std::vector<std::string>& columns, std::string_view where)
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

namespace {

// Rows as read, their texts still as bytes: the engine is stepped on the
// calling thread while another one numbers the texts of the rows before.
struct ReadChunk
{
    static constexpr int kTexts = 5;
    std::vector<MarketAd> ads;
    std::string bytes;
    // The offset and size in bytes of Phone1, Phone2, Model, PriceCurrency
    // and AddTime.
    std::vector<std::array<std::uint32_t, 2 * kTexts>> texts;
};
constexpr std::size_t kChunkRows = 4096;

class ChunkQueue
{
public:
    void push(ReadChunk chunk)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_room.wait(lock, [&] { return m_chunks.size() < 8; });
        m_chunks.push_back(std::move(chunk));
        m_ready.notify_one();
    }
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_ready.notify_one();
    }
    bool pop(ReadChunk& chunk)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_ready.wait(lock, [&] { return m_closed || !m_chunks.empty(); });
        if (m_chunks.empty())
            return false;
        chunk = std::move(m_chunks.front());
        m_chunks.pop_front();
        m_room.notify_one();
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ready, m_room;
    std::deque<ReadChunk> m_chunks;
    bool m_closed = false;
};

} // namespace

int readMarketRows(sqlite3_stmt* st, MarketTable& table)
{
    ChunkQueue queue;
    std::thread numbering([&] {
        ReadChunk chunk;
        while (queue.pop(chunk)) {
            for (std::size_t r = 0; r < chunk.ads.size(); ++r) {
                MarketAd& a = chunk.ads[r];
                const auto& t = chunk.texts[r];
                auto text = [&](int k) { return std::string_view(chunk.bytes).substr(t[2 * k], t[2 * k + 1]); };
                a.phone1 = table.phones.id(text(0));
                a.phone2 = table.phones.id(text(1));
                a.model = table.models.id(text(2));
                a.currency = table.currencies.id(text(3));
                a.addTime = table.times.id(text(4));
                table.ads.push_back(a);
            }
        }
    });
    ReadChunk chunk;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        MarketAd a;
        a.id = sqlite3_column_int64(st, 0);
        a.price = numberAt(st, 2);
        a.year = numberAt(st, 4);
        a.distance = numberAt(st, 5);
        const std::string_view addTime = textAt(st, 7);
        a.adYear = yearOf(textAt(st, 6));
        if (a.adYear == 0)
            a.adYear = yearOf(addTime);
        std::array<std::uint32_t, 2 * ReadChunk::kTexts> t{};
        int k = 0;
        for (const std::string_view text : {textAt(st, 8), textAt(st, 9), textAt(st, 1), textAt(st, 3), addTime}) {
            t[2 * k] = static_cast<std::uint32_t>(chunk.bytes.size());
            t[2 * k + 1] = static_cast<std::uint32_t>(text.size());
            chunk.bytes += text;
            ++k;
        }
        chunk.ads.push_back(a);
        chunk.texts.push_back(t);
        if (chunk.ads.size() == kChunkRows) {
            queue.push(std::move(chunk));
            chunk = ReadChunk();
        }
    }
    if (!chunk.ads.empty())
        queue.push(std::move(chunk));
    queue.close();
    numbering.join();
    return rc;
}

void orderTimes(MarketTable& table)
{
    std::vector<int> ids(static_cast<std::size_t>(table.times.size()));
    std::iota(ids.begin(), ids.end(), 0);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return table.times.text(a) < table.times.text(b); });
    table.timeOrder.assign(ids.size(), 0);
    for (std::size_t k = 0; k < ids.size(); ++k)
        table.timeOrder[static_cast<std::size_t>(ids[k])] = static_cast<int>(k);
}

std::string canonicalCurrency(std::string_view written)
{
    const QString text = QString::fromUtf8(written.data(), static_cast<qsizetype>(written.size())).trimmed().toLower();
    static const QStringList dollar = {QStringLiteral("$"), QStringLiteral("у.е."), QStringLiteral("у.е"),
                                       QStringLiteral("уе"), QStringLiteral("usd")};
    static const QStringList rouble = {QStringLiteral("руб"), QStringLiteral("руб."), QStringLiteral("р"),
                                       QStringLiteral("р."),  QStringLiteral("₽"),  QStringLiteral("rub"),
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
            m_rates[canonicalCurrency(textAt(st, 0))][sqlite3_column_int(st, 1)] = perUsd;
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

double roundCents(double v)
{
    return hasValue(v) ? std::round(v * 100) / 100 : v;
}

double deviationPercent(double priceUsd, double fairPrice)
{
    if (!hasValue(priceUsd) || !hasValue(fairPrice) || !(fairPrice > 0))
        return kNoValue;
    return std::round((priceUsd - fairPrice) / fairPrice * 100);
}
