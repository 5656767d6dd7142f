#include "market/Relistings.h"

#include "market/MarketRows.h"

#include <QVariant>
#include <QSqlDriver>

#include <sqlite3.h>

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
    for (std::size_t k = 0; k < group.size(); ++k) {
        const ListedCar& ad = group[k];
        int best = -1;
        double bestGap = 0;
        for (std::size_t c = 0; c < cars.size(); ++c) {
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

QList<qlonglong> sameCarAds(const QSqlDatabase& con, qlonglong adId, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QList<qlonglong>();
    };
    sqlite3* db = nullptr;
    if (con.isOpen() && con.driver()) {
        const QVariant handle = con.driver()->handle();
        if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
            db = *static_cast<sqlite3* const*>(handle.constData());
    }
    if (!db)
        return fail(QStringLiteral("Нет открытой базы данных"));
    // The ad and every ad that could be the same car: its telephone, Model
    // and Year; the ad alone when it lacks one of them.
    const std::vector<std::string> columns = adColumns(db);
    if (!hasMarketColumns(columns))
        return fail(QStringLiteral("В таблице объявлений нет рыночных полей"));
    const std::string sql =
        marketSelect(columns, "WHERE ID=?1 OR ID IN (SELECT b.ID FROM tblAd a JOIN tblAd b ON b.Phone1=a.Phone1 AND "
                              "b.Model=a.Model AND b.Year=a.Year WHERE a.ID=?1 AND a.Phone1<>'' AND a.Model<>'')");
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    sqlite3_bind_int64(st, 1, adId);
    MarketTable table;
    const int rc = readMarketRows(st, table);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return fail(QString::fromUtf8(sqlite3_errmsg(db)));
    orderTimes(table);
    const auto self = std::find_if(table.ads.begin(), table.ads.end(), [&](const MarketAd& a) { return a.id == adId; });
    if (self == table.ads.end())
        return fail(QStringLiteral("Нет объявления с кодом ") + QString::number(adId));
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
