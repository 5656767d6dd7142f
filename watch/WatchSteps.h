#pragma once

#include "watch/PageWatch.h"

#include <QString>

class AdDatabase;

// What follows a watch run that stored ads, in the window and in
// karvista-cli watch alike: the derived columns of the run's new rows, then
// the steps over the whole database (unless withWholeDatabase is false: the
// caller runs afterWatchesStored once after several runs). Throws KvError
// when the database refuses.
void afterWatchStored(AdDatabase& db, const WatchOutcome& run, bool withWholeDatabase = true);
// The steps over the whole database after one or more runs.
void afterWatchesStored(AdDatabase& db);

// The rows the fill after a watch run fills: those the run stored (its
// stamp, above the highest ID before it) and those never filled (a run
// killed before its fill left them).
QString watchRunRowsCondition(const WatchOutcome& run);
// Whether the fill follows a run that was not abandoned: it stored ads, or
// the database holds ads never filled.
bool fillFollowsWatch(AdDatabase& db, const WatchOutcome& run);

// The desktop message of a run: "Karvista: 5 новых объявлений — auto.example.ru"
// (the page's host; the address itself for a page without one).
QString watchNotificationText(long long newAds, const QString& url);
