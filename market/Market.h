#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// The market columns of tblAd, in table order. They are worked out from all
// the ads of the database at once, never from one ad's text.
const QStringList& MarketColumnNames();

// The tblSettings row that holds how many different cars (Model and Year) a
// telephone must offer for its ads to be a dealer's, and its default.
inline constexpr char kDealerMinCarsSetting[] = "DealerMinCars";
inline constexpr int kDealerMinCarsDefault = 3;

// What a recomputation did, or why it failed. On failure sqliteCode and
// engineText are the engine's (the caller words the message with the file's
// name); reading tells a failed read from a failed write.
struct MarketOutcome
{
    long long ads = 0;     // rows of tblAd
    long long changed = 0; // rows written
    int sqliteCode = 0;
    QString engineText;
    bool reading = false;
};

// Recomputes the seven market columns of every ad of tblAd on con, in one
// write transaction (a busy file is waited for through the connection's busy
// timeout), writing only the rows whose values change. False with outcome's
// failure filled when the file refused the read or the write; then nothing
// is changed.
bool RecomputeMarket(const QSqlDatabase& con, MarketOutcome* outcome = nullptr);
