#include "app/WatchSteps.h"

#include "db/CDb.h"
#include "db/WatchList.h"
#include "extract/ExtractorBase.h"

#include <QUrl>

void AfterWatchStored(const QString& addTime)
{
    // The run's rows, and any a killed run left unfilled.
    Db().UpdateAnalysisFields(UnfilledAdsCondition(addTime));
    // Further steps over the whole database go here, after the derived columns.
}

QString WatchNotificationText(long long newAds, const QString& url)
{
    const QUrl address = QUrl::fromUserInput(url);
    const QString place = address.host().isEmpty() ? url : address.host();
    return QStringLiteral("Karvista: ") + NewAdsText(newAds) + QStringLiteral(" — ") + place;
}
