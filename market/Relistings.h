#pragma once

// Re-listings: the ads that are one car listed again. Ads with the same
// Phone1, Model and Year whose mileages differ by at most 10 % of the smaller
// (or that both give none), extracted at different times, are one car.
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <vector>

// The ads of one telephone, Model and Year, by extraction time and then ID:
// each one's time (its place in the order of times) and mileage.
struct ListedCar
{
    int time;
    double distance; // NaN when the ad gives none
};

// Whether two mileages are close enough for one car.
bool sameMileage(double a, double b);

// Which ads of one group are one car. Going through the ads in order, an ad
// joins the car whose latest ad is of an earlier time and has a mileage close
// enough to its own (the closest one, the earliest car on a tie); otherwise
// it starts a car. Two ads of one time are never one car. Gives, for each ad,
// the position of its car's first ad.
std::vector<int> chainCars(const std::vector<ListedCar>& group);

// The IDs of the ads that are the same car as adId (adId included), by
// AddTime ascending. Empty, with error filled, when adId is no ad or the file
// cannot be read.
QList<qlonglong> sameCarAds(const QSqlDatabase& con, qlonglong adId, QString* error = nullptr);
