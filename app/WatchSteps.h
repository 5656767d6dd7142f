#pragma once

#include "extract/PageWatch.h"

#include <QString>

// What follows a watch run that stored ads, in the window and in
// karvista-cli watch alike: the derived columns of the run's new rows, then
// the steps over the whole database. Throws KvError when the database refuses.
void AfterWatchStored(const WatchOutcome& run);

// The rows a watch run stored: its stamp, above the highest ID before it.
QString WatchRunRowsCondition(const WatchOutcome& run);

// The desktop message of a run: "Karvista: 5 новых объявлений — auto.example.ru"
// (the page's host; the address itself for a page without one).
QString WatchNotificationText(long long newAds, const QString& url);
