#include "watch/WatchSteps.h"

#include "db/AdDatabase.h"
#include "db/SqlHelpers.h"
#include "watch/WatchList.h"
#include "extract/ExtractorBase.h"
#include "upkeep/AdFill.h"
#include "upkeep/MarketPass.h"

#include <QUrl>

QString watchRunRowsCondition(const WatchOutcome& run)
{
    // The run's own rows: twenty watches due in one minute share a stamp,
    // and each fills its own hundred, not all before it again. Model is
    // empty only until a row's first fill.
    QString unfilled = QStringLiteral("Model IS NULL");
    if (run.addTime.isEmpty())
        return unfilled;
    return QStringLiteral("ID > ") + QString::number(run.lastIdBefore) + QStringLiteral(" AND AddTime = ") +
           sqlText(run.addTime) + QStringLiteral(" OR ") + unfilled;
}

bool fillFollowsWatch(AdDatabase& db, const WatchOutcome& run)
{
    if (run.abandoned)
        return false;
    if (run.stored > 0)
        return true;
    return runForFirstValue(db.connection(), QStringLiteral("SELECT EXISTS (SELECT 1 FROM tblAd WHERE Model IS NULL)"))
               .toInt() != 0;
}

void afterWatchStored(AdDatabase& db, const WatchOutcome& run, bool withWholeDatabase)
{
    // The fill also works the market columns out again over the whole
    // database.
    AdFill(db).run(watchRunRowsCondition(run), withWholeDatabase);
}

void afterWatchesStored(AdDatabase& db)
{
    // Further whole-database steps go here too.
    MarketPass(db).run();
}

QString watchNotificationText(long long newAds, const QString& url)
{
    // With its port: two sites on one host read apart.
    const QUrl address = QUrl::fromUserInput(url);
    QString place = address.host().isEmpty() ? url : address.host();
    if (!address.host().isEmpty() && address.port() >= 0)
        place += QLatin1Char(':') + QString::number(address.port());
    return QStringLiteral("Karvista: ") + newAdsText(newAds) + QStringLiteral(" — ") + place;
}
