#pragma once

// The market columns of tblAd as the file holds them: reading the ads, the
// rates and the settings the market calculations need, and writing their
// values back. For its speed it reads and writes through SQLite itself, on
// the native handle and statements of db/SqliteEngine.h (and a function of
// the connection that hands the UPDATE its values).
#include "market/Market.h"
#include "market/MarketRows.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <vector>

struct sqlite3;

// The market columns of tblAd, in table order. They are worked out from all
// the ads of the database at once, never from one ad's text.
const QStringList& marketColumnNames();

// The tblSettings row that holds how many different cars (Model and Year) a
// telephone must offer for its ads to be a dealer's, and its default.
inline constexpr char kDealerMinCarsSetting[] = "DealerMinCars";
inline constexpr int kDealerMinCarsDefault = 3;

// What a pass read and worked out, before it is written.
struct MarketWork
{
    bool hasColumns = false; // false: a table of another make, nothing to fill
    MarketTable table;
    MarketResults results;
};

// Reads the ads and the settings on db (in whatever transaction the caller
// opened) and works their market values out. The engine's code: SQLITE_DONE
// when all was read.
int readAndWorkOut(sqlite3* db, MarketWork& work);

// Writes the values of work over tblAd on db (in the caller's write
// transaction), only the rows that change. SQLITE_DONE when written; the
// engine's error code otherwise, its message in message.
int writeMarketValues(sqlite3* db, const MarketWork& work, long long& changed, QString& message);

// The same on a server collection, through Statement on con: the reading in
// pages by ID, the writing by one UPDATE … FROM unnest(…) per page of rows
// whose values change, compared with the stored values in the caller's
// transaction. The engine's code (SQLite's codes), SQLITE_DONE when done.
int readAndWorkOutOnServer(const QSqlDatabase& con, MarketWork& work, QString& message);
int writeMarketValuesOnServer(const QSqlDatabase& con, const MarketWork& work, long long& changed, QString& message);

// Reads tblRates on db into rates; the engine's code (SQLITE_DONE when read).
int readRates(sqlite3* db, RateTable& rates);

// The IDs of the ads that are the same car as adId (adId included), by
// AddTime ascending. Empty, with error filled, when adId is no ad or the file
// cannot be read.
QList<qlonglong> sameCarAds(const QSqlDatabase& con, qlonglong adId, QString* error = nullptr);
