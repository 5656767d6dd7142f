#include "browser/CarHistory.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

QList<qlonglong> CarHistoryAds(const QSqlDatabase& con, qlonglong adId, QString* error)
{
    // A telephone of the ad is one of the other's; both mileages unknown, or
    // apart by at most a tenth of the larger one.
    QSqlQuery q(con);
    q.setForwardOnly(true);
    const bool prepared = q.prepare(QStringLiteral(
        "SELECT o.ID FROM tblAd a JOIN tblAd o ON o.ID = a.ID OR ("
        " o.Model = a.Model AND o.Year = a.Year"
        " AND ((o.Distance IS NULL AND a.Distance IS NULL)"
        "  OR abs(o.Distance - a.Distance) <= 0.1 * max(abs(o.Distance), abs(a.Distance)))"
        " AND ((IFNULL(a.Phone1, '') <> '' AND (o.Phone1 = a.Phone1 OR o.Phone2 = a.Phone1))"
        "  OR (IFNULL(a.Phone2, '') <> '' AND (o.Phone1 = a.Phone2 OR o.Phone2 = a.Phone2))))"
        " WHERE a.ID = ? ORDER BY o.AddTime, o.ID"));
    QList<qlonglong> ids;
    if (prepared) {
        q.addBindValue(adId);
        if (q.exec())
            while (q.next())
                ids << q.value(0).toLongLong();
    }
    if (!prepared || !q.isActive()) {
        if (error)
            *error = q.lastError().text();
        return {};
    }
    if (ids.isEmpty() && error)
        *error = QStringLiteral("нет объявления с ID %1").arg(adId);
    return ids;
}
