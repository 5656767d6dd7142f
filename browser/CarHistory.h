#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// The ads that are one car with the ad adId, by AddTime ascending (adId among
// them), by the re-listing rule of the market columns (market/Relistings.h).
// Empty, with error filled, when the ad cannot be read.
QList<qlonglong> carHistoryAds(const QSqlDatabase& con, qlonglong adId, QString* error = nullptr);
