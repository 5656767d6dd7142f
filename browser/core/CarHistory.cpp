#include "browser/core/CarHistory.h"

#include "db/ServerAddress.h"
#include "upkeep/MarketStore.h"

QList<qlonglong> carHistoryAds(const QSqlDatabase& con, qlonglong adId, QString* error)
{
    if (con.driverName() == QLatin1String("QPSQL")) {
        // The rule reads the market's rows from a file only, so far.
        if (error)
            *error = notOnServerYet(QStringLiteral("История цены"), con.connectOptions());
        return {};
    }
    // One rule for the dialog and for the FirstSeen and FirstPrice columns.
    return sameCarAds(con, adId, error);
}
