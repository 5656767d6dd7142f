#include "market/Relistings.h"

#include "market/MarketRows.h"

#include <algorithm>
#include <numeric>

bool sameMileage(double a, double b)
{
    if (!hasValue(a) || !hasValue(b))
        return !hasValue(a) && !hasValue(b);
    return std::abs(a - b) * 10 <= std::min(a, b);
}

std::vector<int> chainCars(const std::vector<ListedCar>& group)
{
    std::vector<int> first(group.size());
    struct Car
    {
        int first;
        int last;
    };
    std::vector<Car> cars;
    // A car started or joined by an ad of the current run of one time has
    // that time as its latest: only the cars of before the run can be
    // joined, so a dealer's thousand ads of one time take a thousand steps,
    // not half a million.
    std::size_t before = 0;
    for (std::size_t k = 0; k < group.size(); ++k) {
        const ListedCar& ad = group[k];
        if (k == 0 || ad.time != group[k - 1].time)
            before = cars.size();
        int best = -1;
        double bestGap = 0;
        for (std::size_t c = 0; c < before; ++c) {
            const ListedCar& last = group[static_cast<std::size_t>(cars[c].last)];
            if (last.time >= ad.time || !sameMileage(last.distance, ad.distance))
                continue;
            const double gap = hasValue(ad.distance) ? std::abs(ad.distance - last.distance) : 0;
            if (best < 0 || gap < bestGap) {
                best = static_cast<int>(c);
                bestGap = gap;
            }
        }
        if (best < 0) {
            cars.push_back({static_cast<int>(k), static_cast<int>(k)});
            first[k] = static_cast<int>(k);
        } else {
            cars[static_cast<std::size_t>(best)].last = static_cast<int>(k);
            first[k] = cars[static_cast<std::size_t>(best)].first;
        }
    }
    return first;
}

QList<qlonglong> sameCar(MarketTable& table, qlonglong adId)
{
    orderTimes(table);
    const auto self = std::find_if(table.ads.begin(), table.ads.end(), [&](const MarketAd& a) { return a.id == adId; });
    if (self == table.ads.end())
        return {};
    if (self->addTime < 0 || self->phone1 < 0 || self->model < 0 || !hasValue(self->year))
        return {adId};
    // The same grouping as the recomputation: the ads with an extraction
    // time, in time and then ID order.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < table.ads.size(); ++i)
        if (table.ads[i].addTime >= 0)
            order.push_back(i);
    auto timeOf = [&](std::size_t i) { return table.timeOrder[static_cast<std::size_t>(table.ads[i].addTime)]; };
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return timeOf(a) != timeOf(b) ? timeOf(a) < timeOf(b) : table.ads[a].id < table.ads[b].id;
    });
    std::vector<ListedCar> group;
    group.reserve(order.size());
    for (std::size_t i : order)
        group.push_back({timeOf(i), table.ads[i].distance});
    const std::vector<int> first = chainCars(group);
    int mine = -1;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (table.ads[order[k]].id == adId)
            mine = first[k];
    QList<qlonglong> ids;
    for (std::size_t k = 0; k < order.size(); ++k)
        if (first[k] == mine)
            ids << table.ads[order[k]].id;
    return ids;
}
