#pragma once

#include <QSqlDatabase>
#include <QString>

// The new-ads mark: ads extracted after the moment stored as LastLookTime in
// the database's settings are new. Moments are "yyyy-MM-dd HH:mm:ss" local time.
namespace NewAdsMark {

// The stored moment; a database without one gets now, so nothing there is new.
QString loadOrStart(const QSqlDatabase& db);
// Moves the mark to now and returns the new moment.
QString moveToNow(const QSqlDatabase& db);
// The stored moment, empty when none.
QString stored(const QSqlDatabase& db);

} // namespace NewAdsMark
