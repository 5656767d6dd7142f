#include "browser/core/CarHistory.h"

#include "upkeep/MarketStore.h"

QList<qlonglong> carHistoryAds(const QSqlDatabase& con, qlonglong adId, QString* error)
{
    // One rule for the dialog and for the FirstSeen and FirstPrice columns.
    return sameCarAds(con, adId, error);
}
