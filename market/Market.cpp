#include "market/Market.h"

#include "market/FairPrice.h"
#include "market/MarketRows.h"
#include "market/Relistings.h"

#include "analysis/UsableCores.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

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
            const QByteArray currency = canonicalCurrency(table.currencies.text(a.currency));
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

} // namespace

std::vector<MarketValues> workOutMarket(MarketTable& table, const RateTable& rates, int dealerMinCars)
{
    convertPrices(table, rates);
    std::vector<MarketValues> values(table.ads.size());
    // The telephones and the re-listings on a thread of their own while the
    // fair prices are worked out.
    std::thread sellers([&] {
        countPhones(table, dealerMinCars, values);
        findRelistings(table, values);
    });
    const std::vector<double> fair = estimateFairPrices(table.ads, FairPriceRules(), marketThreads());
    sellers.join();
    for (std::size_t i = 0; i < table.ads.size(); ++i) {
        values[i].priceUsd = table.ads[i].priceUsd;
        values[i].fairPrice = fair[i];
        values[i].deviation = deviationPercent(values[i].priceUsd, fair[i]);
    }
    return values;
}
