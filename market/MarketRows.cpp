/*
 * Turns rows of ads, read as bytes, into a table where texts are small integers and prices are
 * dollars, and holds the rate look-up and rounding this needs. Rows are packed into chunks, pass
 * through a bounded queue to one numbering thread, and are appended to the table in the order
 * given. That thread writes the table and reads the rates without a lock, so nothing else may
 * touch either until finish() returns. The times can be put in order only after that, once the
 * last of them is numbered.
 */
#include "market/MarketRows.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <cctype>
#include <cstdlib>
#include <numeric>

int yearOfDate(QByteArrayView date)
{
    // The length is tested first because four bytes are read. What follows them is not looked at:
    // "1995-03-01" gives 1995.
    if (date.size() < 4 || !std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int year = (date[0] - '0') * 1000 + (date[1] - '0') * 100 + (date[2] - '0') * 10 + (date[3] - '0');
    return year >= 1900 && year <= 2100 ? year : 0;
}

int TextIds::id(std::string_view text)
{
    if (text.empty())
        return -1;
    // Keeps at least half the slots free, so the probing below, which has no other end, meets a
    // free slot or the text itself. With 64 slots the table grows once 32 texts are numbered. It
    // also makes the first slots, without which the mask would be wrong.
    if (m_slots.size() < 2 * (m_ends.size() + 1))
        grow();
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = std::hash<std::string_view>()(text) & mask;; i = (i + 1) & mask) {
        int& slot = m_slots[i];
        if (slot < 0) {
            slot = static_cast<int>(m_ends.size());
            // The number was taken from m_ends before this, so bytes and end must be added
            // together. After "ab" and "cde" the ends are 2 and 5, and number 1 is bytes 2 to 4.
            m_bytes.append(text);
            m_ends.push_back(m_bytes.size());
            ++m_count;
            return slot;
        }
        if (view(slot) == text)
            return slot;
    }
}

void TextIds::dropTexts()
{
    // Swapping with an empty temporary gives the memory back, which clear() would not promise.
    // m_count is left alone, so size() still answers.
    std::vector<int>().swap(m_slots);
    std::string().swap(m_bytes);
    std::vector<std::size_t>().swap(m_ends);
}

void TextIds::grow()
{
    // Doubling from 64 keeps the size a power of two, as masking the hash requires.
    std::vector<int> fresh(std::max<std::size_t>(64, m_slots.size() * 2), -1);
    const std::size_t mask = fresh.size() - 1;
    // The stored texts are all different, so a free slot is enough and no texts are compared.
    for (std::size_t id = 0; id < m_ends.size(); ++id) {
        std::size_t i = std::hash<std::string_view>()(view(static_cast<int>(id))) & mask;
        while (fresh[i] >= 0)
            i = (i + 1) & mask;
        fresh[i] = static_cast<int>(id);
    }
    m_slots.swap(fresh);
}

void MarketRowChunk::add(const MarketAd& ad, double price, QByteArrayView phone1, QByteArrayView phone2,
                         QByteArrayView model, QByteArrayView currency, QByteArrayView addTime)
{
    m_prices.push_back(price);
    std::array<std::uint32_t, 2 * kTexts> t{};
    int k = 0;
    // id numbering reads the texts back by position, so this order must match text(0) to text(4)
    // there. The bytes are copied, so the views may die after the call. Sizes 7, 0 and 3 give the
    // pairs (0, 7), (7, 0), (7, 3).
    for (const QByteArrayView text : {phone1, phone2, model, currency, addTime}) {
        t[2 * k] = static_cast<std::uint32_t>(m_bytes.size());
        t[2 * k + 1] = static_cast<std::uint32_t>(text.size());
        m_bytes.append(text.data(), static_cast<std::size_t>(text.size()));
        ++k;
    }
    m_ads.push_back(ad);
    m_texts.push_back(t);
}

struct MarketTableBuilder::Queue
{
    void push(MarketRowChunk chunk)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Holds the reader back at 8 waiting chunks, so a slow numbering cannot let memory fill
        // up.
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
    bool pop(MarketRowChunk& chunk)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Closing does not discard chunks: pop() fails only when the queue is both closed and
        // empty.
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
    std::deque<MarketRowChunk> m_chunks;
    bool m_closed = false;
};

namespace {

// The dollar prices of the ads, with one look-up per currency and year.
class DollarPrices
{
public:
    DollarPrices(const RateTable* rates, const TextIds& currencies) : m_rates(rates), m_currencies(currencies) {}

    // price, in the currency numbered currency, in dollars in an ad of
    // adYear; NaN when it has no rate.
    double operator()(double price, int currency, int adYear)
    {
        // Stops a missing currency (-1) and a missing year (0) before they are used as indexes.
        if (!m_rates || !hasValue(price) || currency < 0 || adYear < kFirstYear || adYear >= kFirstYear + kYears)
            return kNoValue;
        if (m_perCurrency.size() <= static_cast<std::size_t>(currency))
            m_perCurrency.resize(static_cast<std::size_t>(currency) + 1);
        std::vector<double>& usd = m_perCurrency[static_cast<std::size_t>(currency)];
        // An empty row means a currency not met before. One unit is priced for each year, which is
        // enough because toUsd() is proportional to the price: at 25 to the dollar a unit is 0.04,
        // and 2500 gives 100.
        if (usd.empty()) {
            // The price of one unit in dollars, by year.
            const QByteArray name = canonicalCurrency(m_currencies.text(currency));
            usd.resize(kYears);
            for (int y = 0; y < kYears; ++y)
                usd[static_cast<std::size_t>(y)] = m_rates->toUsd(1.0, name, kFirstYear + y);
        }
        const double unit = usd[static_cast<std::size_t>(adYear - kFirstYear)];
        return hasValue(unit) ? roundCents(price * unit) : kNoValue;
    }

private:
    static constexpr int kFirstYear = 1900, kYears = 201;
    const RateTable* m_rates;
    const TextIds& m_currencies;
    std::vector<std::vector<double>> m_perCurrency;
};

} // namespace

MarketTableBuilder::MarketTableBuilder(MarketTable& table, const RateTable* rates)
    : m_table(table), m_rates(rates), m_queue(std::make_unique<Queue>())
{
    // Started in the body, when the queue and the references the thread uses are already set.
    m_numbering = std::thread([this] {
        MarketTable& t = m_table;
        DollarPrices dollars(m_rates, t.currencies);
        MarketRowChunk chunk;
        while (m_queue->pop(chunk)) {
            for (std::size_t r = 0; r < chunk.m_ads.size(); ++r) {
                MarketAd& a = chunk.m_ads[r];
                const auto& offsets = chunk.m_texts[r];
                auto text = [&](int k) {
                    return std::string_view(chunk.m_bytes).substr(offsets[2 * k], offsets[2 * k + 1]);
                };
                // Both telephones share one numbering, so a number is recognised in either place.
                a.phone1 = t.phones.id(text(0));
                a.phone2 = t.phones.id(text(1));
                a.model = t.models.id(text(2));
                // id() runs before the call, so the currency's text is already stored when its
                // name is looked up.
                a.priceUsd = dollars(chunk.m_prices[r], t.currencies.id(text(3)), a.adYear);
                a.addTime = t.times.id(text(4));
                t.ads.push_back(a);
            }
        }
    });
}

MarketTableBuilder::~MarketTableBuilder()
{
    // Destroying a thread that is still joinable would end the program.
    finish();
}

void MarketTableBuilder::push(MarketRowChunk chunk)
{
    m_queue->push(std::move(chunk));
}

void MarketTableBuilder::finish()
{
    if (!m_numbering.joinable())
        return;
    // Must come before join(), or the thread would wait for another chunk for ever.
    m_queue->close();
    m_numbering.join();
}

void orderTimes(MarketTable& table)
{
    std::vector<int> ids(static_cast<std::size_t>(table.times.size()));
    std::iota(ids.begin(), ids.end(), 0);
    // Texts are compared byte by byte, so this is time order only for dates written alike, year
    // first. If the sorted numbers are 1, 2, 0, timeOrder becomes 2, 0, 1.
    std::sort(ids.begin(), ids.end(), [&](int a, int b) { return table.times.text(a) < table.times.text(b); });
    table.timeOrder.assign(ids.size(), 0);
    for (std::size_t k = 0; k < ids.size(); ++k)
        table.timeOrder[static_cast<std::size_t>(ids[k])] = static_cast<int>(k);
}

QByteArray canonicalCurrency(QByteArrayView written)
{
    // Case is folded as Unicode, so " РУБ. " is found as "руб.". An unlisted name also comes back
    // in lower case.
    const QString text = QString::fromUtf8(written).trimmed().toLower();
    static const QStringList dollar = {QStringLiteral("$"), QStringLiteral("у.е."), QStringLiteral("у.е"),
                                       QStringLiteral("уе"), QStringLiteral("usd")};
    static const QStringList rouble = {QStringLiteral("руб"), QStringLiteral("руб."), QStringLiteral("р"),
                                       QStringLiteral("р."),  QStringLiteral("₽"),  QStringLiteral("rub"),
                                       QStringLiteral("rur")};
    static const QStringList euro = {QStringLiteral("евро"), QStringLiteral("€"), QStringLiteral("eur")};
    if (dollar.contains(text))
        return QByteArrayLiteral("$");
    if (rouble.contains(text))
        return QByteArrayLiteral("руб");
    if (euro.contains(text))
        return QByteArrayLiteral("евро");
    return text.toUtf8();
}

void RateTable::add(QByteArrayView currency, int year, double perUsd)
{
    // Keeps zero out of the divisor in toUsd().
    if (!hasValue(perUsd) || !(perUsd > 0))
        return;
    Rates& rates = m_rates[canonicalCurrency(currency)];
    rates.byYear[year] = perUsd;
    rates.lastYear = std::max(rates.lastYear, year);
}

double RateTable::perUsd(const QByteArray& currency, int year) const
{
    if (currency == "$")
        return 1;
    const auto c = m_rates.constFind(currency);
    if (c == m_rates.constEnd())
        return kNoValue;
    // Only years past the last row are moved back. With rows for 2001 and 2003, 2005 takes 2003's
    // rate but 2002 has none.
    const auto y = c->byYear.constFind(std::min(year, c->lastYear));
    return y == c->byYear.constEnd() ? kNoValue : *y;
}

double RateTable::toUsd(double price, const QByteArray& currency, int year) const
{
    if (!hasValue(price) || year <= 0)
        return kNoValue;
    double amount = price;
    // Rouble prices written before 1998 are in old roubles, 1000 to one of
    // today's, in which the table counts.
    if (currency == "руб" && year < 1998)
        amount /= 1000;
    // The rate counts units per dollar, hence the division.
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
    // A price of 2000 against a fair 2500 gives -20.
    return std::round((priceUsd - fairPrice) / fairPrice * 100);
}
