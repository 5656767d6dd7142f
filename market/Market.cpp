/*
 * Computes the market values of a table up front and assembles them per ad on request.
 * workOutMarket fills three separate vectors, two indexed by row and one by telephone number, and
 * at() joins them for one ad. Since the vectors hold plain indexes, adding, removing or reordering
 * the table's ads afterwards would make at() read the wrong entries. Dealers are judged by the
 * distinct cars offered under either telephone of an ad, whereas re-listings are sought only among
 * ads sharing the first telephone, model and Year.
 */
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
#include <unordered_map>

namespace {

// The threads the fair prices are worked out on: the cores this process may
// run on, at most 8.
int marketThreads()
{
    return std::clamp(usableCores(), 1, 8);
}

// Uses the bit pattern of the year as an integer key for hashing and equality. Missing years share
// the all-ones key, so a model's ads without a Year count as one car.
std::uint64_t yearKey(double year)
{
    if (!hasValue(year))
        return ~std::uint64_t(0);
    std::uint64_t bits = 0;
    const double y = year + 0.0; // -0 and 0 alike
    std::memcpy(&bits, &y, sizeof bits);
    return bits;
}

// Each telephone's ads, and whether they are a dealer's.
void countPhones(const MarketTable& table, int minCars, std::vector<MarketResults::Phone>& phones)
{
    const std::size_t texts = static_cast<std::size_t>(table.phones.size());
    phones.assign(texts, {});
    // A number repeated in both fields of an ad counts once.
    auto second = [](const MarketAd& a) { return a.phone2 >= 0 && a.phone2 != a.phone1; };
    std::size_t offered = 0;
    for (const MarketAd& a : table.ads) {
        if (a.phone1 >= 0)
            ++phones[static_cast<std::size_t>(a.phone1)].ads;
        if (second(a))
            ++phones[static_cast<std::size_t>(a.phone2)].ads;
        // Ads without a model still count in the telephone's ads above, but offer no car towards
        // the dealer threshold.
        if (a.model >= 0)
            offered += (a.phone1 >= 0 ? 1 : 0) + (second(a) ? 1 : 0);
    }
    // The cars (Model and Year) numbered, so that an offer of a car by a
    // telephone is one word; room for exactly the offers.
    struct Car
    {
        int model;
        std::uint64_t year;
        bool operator==(const Car& o) const = default;
    };
    struct CarHash
    {
        std::size_t operator()(const Car& c) const
        {
            return std::hash<std::uint64_t>()(c.year * 0x9E3779B97F4A7C15ULL ^ static_cast<std::uint64_t>(c.model));
        }
    };
    std::unordered_map<Car, std::uint32_t, CarHash> carIds;
    std::vector<std::uint64_t> offers; // the telephone, then the car
    offers.reserve(offered);
    for (const MarketAd& a : table.ads) {
        if (a.model < 0 || (a.phone1 < 0 && !second(a)))
            continue;
        const std::uint64_t car =
            carIds.try_emplace(Car{a.model, yearKey(a.year)}, static_cast<std::uint32_t>(carIds.size())).first->second;
        // The telephone fills the high 32 bits and the car number the low 32, so sorting brings a
        // telephone's offers together and equal words mean the same car offered again.
        if (a.phone1 >= 0)
            offers.push_back(static_cast<std::uint64_t>(a.phone1) << 32 | car);
        if (second(a))
            offers.push_back(static_cast<std::uint64_t>(a.phone2) << 32 | car);
    }
    // Repeats are dropped before counting: offers (3,5), (3,5) and (3,7) leave telephone 3 with
    // two cars, not three.
    std::sort(offers.begin(), offers.end());
    offers.erase(std::unique(offers.begin(), offers.end()), offers.end());
    std::vector<int> cars(texts, 0);
    for (const std::uint64_t o : offers)
        ++cars[static_cast<std::size_t>(o >> 32)];
    for (std::size_t p = 0; p < texts; ++p)
        phones[p].dealer = cars[p] >= minCars;
}

// Each ad's car's first ad (FirstSeen and FirstPrice are its time and price).
void findRelistings(const MarketTable& table, std::vector<int>& first)
{
    const std::vector<MarketAd>& ads = table.ads;
    first.resize(ads.size());
    // Each ad starts as its own first; ads left out of the grouping, or alone in their group, keep
    // that.
    std::iota(first.begin(), first.end(), 0);
    // The sort below needs years that can be ordered, and timeOf needs a valid index, so ads
    // lacking either stay out.
    auto grouped = [&](const MarketAd& a) {
        return a.phone1 >= 0 && a.model >= 0 && hasValue(a.year) && a.addTime >= 0;
    };
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(std::count_if(ads.begin(), ads.end(), grouped)));
    for (std::size_t i = 0; i < ads.size(); ++i)
        if (grouped(ads[i]))
            rows.push_back(static_cast<int>(i));
    auto timeOf = [&](int i) {
        return table.timeOrder[static_cast<std::size_t>(ads[static_cast<std::size_t>(i)].addTime)];
    };
    auto sameGroup = [&](int a, int b) {
        const MarketAd& x = ads[static_cast<std::size_t>(a)];
        const MarketAd& y = ads[static_cast<std::size_t>(b)];
        return x.phone1 == y.phone1 && x.model == y.model && x.year == y.year;
    };
    std::sort(rows.begin(), rows.end(), [&](int a, int b) {
        const MarketAd& x = ads[static_cast<std::size_t>(a)];
        const MarketAd& y = ads[static_cast<std::size_t>(b)];
        if (x.phone1 != y.phone1)
            return x.phone1 < y.phone1;
        if (x.model != y.model)
            return x.model < y.model;
        if (x.year != y.year)
            return x.year < y.year;
        // Within a group the earliest ad comes first, equal times going by the lower id, which is
        // the order chainCars receives.
        if (timeOf(a) != timeOf(b))
            return timeOf(a) < timeOf(b);
        return x.id < y.id;
    });
    std::vector<ListedCar> group;
    for (std::size_t from = 0; from < rows.size();) {
        std::size_t to = from + 1;
        while (to < rows.size() && sameGroup(rows[from], rows[to]))
            ++to;
        if (to - from > 1) {
            group.clear();
            for (std::size_t k = from; k < to; ++k)
                group.push_back({timeOf(rows[k]), ads[static_cast<std::size_t>(rows[k])].distance});
            // The result gives positions within the group, so they are offset by from: with from =
            // 4 and car = {0, 0, 2}, the ads at rows[4] and rows[5] point to rows[4], and rows[6]
            // points to itself.
            const std::vector<int> car = chainCars(group);
            for (std::size_t k = from; k < to; ++k)
                first[static_cast<std::size_t>(rows[k])] = rows[from + static_cast<std::size_t>(car[k - from])];
        }
        from = to;
    }
}

} // namespace

MarketValues MarketResults::at(const MarketTable& table, std::size_t row) const
{
    const MarketAd& ad = table.ads[row];
    const MarketAd& first = table.ads[static_cast<std::size_t>(m_first[row])];
    MarketValues v;
    v.priceUsd = ad.priceUsd;
    v.fairPrice = m_fair[row];
    v.deviation = deviationPercent(v.priceUsd, v.fairPrice);
    // Only the first telephone is looked up here, although second telephones were counted too;
    // without a first one the telephone fields keep their defaults. A dealer is marked by -1, not
    // 1.
    if (ad.phone1 >= 0) {
        const Phone& phone = m_phones[static_cast<std::size_t>(ad.phone1)];
        v.phoneAds = phone.ads;
        v.dealer = phone.dealer ? -1 : 0;
    }
    v.firstSeen = first.addTime;
    v.firstPrice = first.priceUsd;
    return v;
}

MarketResults workOutMarket(const MarketTable& table, int dealerMinCars)
{
    MarketResults results;
    // The fair prices first, on every thread, then the telephones beside
    // the re-listings: the working arrays of the one are freed before the
    // others are made.
    results.m_fair = estimateFairPrices(table.ads, FairPriceRules(), marketThreads());
    // Both tasks only read the table and each fills its own vector, so they need no lock; the join
    // must come before results is returned, as the thread writes into it.
    std::thread phones([&] { countPhones(table, dealerMinCars, results.m_phones); });
    findRelistings(table, results.m_first);
    phones.join();
    return results;
}
