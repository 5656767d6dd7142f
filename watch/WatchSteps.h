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

// The rows a watch run stored: its stamp, above the highest ID before it.
QString watchRunRowsCondition(const WatchOutcome& run);

// The desktop message of a run: "Karvista: 5 новых объявлений — auto.example.ru"
// (the page's host; the address itself for a page without one).
QString watchNotificationText(long long newAds, const QString& url);
