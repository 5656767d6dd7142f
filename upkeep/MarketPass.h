#pragma once

// The whole-database market pass: the market columns of every ad of tblAd
// worked out again (market/) from the rows read here, and written back. It
// runs on SQLite's native handle (db/SqliteEngine.h), the detached pass on a
// NativeConnection of its own.
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <mutex>

class AdDatabase;
struct sqlite3;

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
    int reads = 0;          // times the ads were read (a pass reads again after another connection wrote)
    bool cancelled = false; // DetachedMarketPass::cancel stopped it: nothing was written
};

// Recomputes the seven market columns of every ad of tblAd on con, in one
// write transaction (a busy file is waited for through the connection's busy
// timeout), writing only the rows whose values change. False with outcome's
// failure filled when the file refused the read or the write; then nothing
// is changed.
bool recomputeMarket(const QSqlDatabase& con, MarketOutcome* outcome = nullptr);

// The same on a server collection, on con itself (a server has no file for
// a second connection to share): the table locked against other writers for
// the pass, read through Statement, the changed rows written in pages.
bool recomputeMarketOnServer(const QSqlDatabase& con, MarketOutcome* outcome = nullptr);

// How many times a DetachedMarketPass reads and works the values out before
// it reads under the write lock (when other connections keep writing in
// between).
inline constexpr int kMarketReadAttempts = 3;

// The same recomputation on a connection of its own to the file at path,
// for running on a thread other than the one that owns the program's
// connection: it reads and works the values out with no write lock held,
// then writes them in one short write transaction, reading again first when
// another connection wrote meanwhile (the last attempt reads under the write
// lock), so no value is written from rows that changed since.
class DetachedMarketPass
{
public:
    DetachedMarketPass(QString path, int busyTimeoutMs);
    ~DetachedMarketPass();
    DetachedMarketPass(const DetachedMarketPass&) = delete;
    DetachedMarketPass& operator=(const DetachedMarketPass&) = delete;

    // Runs the pass; false with outcome's failure filled (or its cancelled
    // flag set) when nothing was written.
    bool run(MarketOutcome* outcome = nullptr);
    // From any thread: stops the pass, rolling back a write it is doing.
    void cancel();
    bool cancelled() const;

private:
    bool runOn(sqlite3* db, MarketOutcome& result);

    const QString m_path;
    const int m_busyTimeoutMs;
    mutable std::mutex m_mutex;
    sqlite3* m_db = nullptr;
    bool m_cancelled = false;
};

// Called on a DetachedMarketPass's thread between its reading and its write,
// in every pass of the process; none when empty. Lets tests edit the file at
// that moment.
void setMarketPassPause(std::function<void()> pause);

// The market columns of the open database worked out again over the whole
// table. Where the user's events run (UserIo::turnsEventLoop) it runs on a
// thread and a connection of its own while the events run; a database closed
// or opened meanwhile cancels it (nothing written). db.fillRunning() is true
// while it runs.
class MarketPass
{
public:
    explicit MarketPass(AdDatabase& db) : m_db(db) {}

    // False when cancelled. Raises a KvError worded like the fill's for a
    // refused read or write.
    bool run();

private:
    AdDatabase& m_db;
};
