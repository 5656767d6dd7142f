#pragma once

#include <QString>

// What follows a watch run that stored ads, in the window and in
// karvista-cli watch alike: the whole-database steps over the run's rows
// (addTime: the run's stamp). Throws KvError when the database refuses.
void AfterWatchStored(const QString& addTime);

// The desktop message of a run: "Karvista: 5 новых объявлений — auto.example.ru"
// (the page's host; the address itself for a page without one).
QString WatchNotificationText(long long newAds, const QString& url);
