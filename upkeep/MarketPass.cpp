/*
 * Works out the market values of tblAd and writes them back, taking care that they come from the
 * very rows they are written over. recomputeMarket does this under the write lock of the given
 * connection, recomputeMarketOnServer under a table lock, and DetachedMarketPass on a connection
 * of its own that checks for foreign commits between reading and writing. MarketPass::run chooses
 * among them and, for the detached one, keeps the window's events running while another thread
 * works. Failures are gathered in a MarketOutcome, which MarketPass::run turns into a KvError
 * unless the pass was cancelled.
 */
#include "upkeep/MarketPass.h"

#include "db/ServerAddress.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/SqliteEngine.h"
#include "db/DbEngine.h"
#include "db/Transaction.h"
#include "interaction/UserIo.h"
#include "upkeep/MarketStore.h"

#include <sqlite3.h>

#include <chrono>
#include <future>

namespace {

// Fills in the outcome and ends the transaction, so that a caller can return at once. The code and
// message are taken first, because the ROLLBACK would replace them on the connection.
void recordFailure(sqlite3* db, int rc, bool reading, MarketOutcome& result, const QString& message = QString())
{
    // A code that names no error gives way to the connection's own last error code.
    result.sqliteCode = rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE ? sqlite3_extended_errcode(db) : rc;
    result.engineText = message.isEmpty() ? QString::fromUtf8(sqlite3_errmsg(db)) : message;
    result.reading = reading;
    result.changed = 0;
    // Autocommit is off only inside a transaction, so nothing is rolled back when BEGIN itself
    // failed or SQLite has already rolled back.
    if (!sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// PRAGMA data_version on db: changes whenever another connection commits.
long long dataVersion(sqlite3* db, int& rc)
{
    NativeStatement st;
    long long version = -1;
    if (st.prepare(db, "PRAGMA data_version", &rc) && (rc = sqlite3_step(st.get())) == SQLITE_ROW) {
        version = sqlite3_column_int64(st.get(), 0);
        // A row was read, so the code becomes SQLITE_DONE, the one value callers test for success.
        // On failure the version stays -1 and rc tells why.
        rc = SQLITE_DONE;
    }
    return version;
}

// One hook for the whole process, created on first use; it is empty until set, so it must be
// tested before it is called.
std::function<void()>& pauseHook()
{
    static std::function<void()> hook;
    return hook;
}

} // namespace

// Reads, works out and writes in a single transaction on the caller's connection, blocking the
// calling thread until it ends.
bool recomputeMarket(const QSqlDatabase& con, MarketOutcome* outcome)
{
    MarketOutcome local;
    // outcome may be null; the local then takes its place, and the code below needs no checks.
    MarketOutcome& result = outcome ? *outcome : local;
    result = MarketOutcome();
    sqlite3* db = nativeHandle(con);
    if (!db) {
        result.sqliteCode = SQLITE_MISUSE;
        result.engineText = QStringLiteral("Нет открытой базы данных");
        return false;
    }
    // The write lock first: what is read is what is written over.
    int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        return recordFailure(db, rc, false, result), false;
    MarketWork work;
    if ((rc = readAndWorkOut(db, work)) != SQLITE_DONE)
        return recordFailure(db, rc, true, result), false;
    result.ads = static_cast<long long>(work.table.ads.size());
    result.reads = 1;
    long long changed = 0;
    QString message;
    if ((rc = writeMarketValues(db, work, changed, message)) != SQLITE_DONE)
        return recordFailure(db, rc, false, result, message), false;
    if ((rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr)) != SQLITE_OK)
        return recordFailure(db, rc, false, result), false;
    // Set only after the COMMIT succeeded, so a failed pass reports no changed rows.
    result.changed = changed;
    return true;
}

// The server route reports in SQLite's terms too: the helpers return SQLITE_DONE for success, and
// a missing connection gives SQLITE_MISUSE.
bool recomputeMarketOnServer(const QSqlDatabase& con, MarketOutcome* outcome)
{
    MarketOutcome local;
    MarketOutcome& result = outcome ? *outcome : local;
    result = MarketOutcome();
    // Declared before the transaction, which refers to it, and so destroyed after it.
    const std::unique_ptr<Engine> engine = con.isOpen() ? engineOf(con) : nullptr;
    if (!engine) {
        result.sqliteCode = SQLITE_MISUSE;
        result.engineText = QStringLiteral("Нет открытой базы данных");
        return false;
    }
    auto failure = [&](int code, const QString& text, bool reading) {
        result.sqliteCode = code;
        result.engineText = text;
        result.reading = reading;
        result.changed = 0;
        return false;
    };
    // A return before the commit leaves the rollback to the destructor of this object, which also
    // releases the table lock.
    Transaction transaction(*engine);
    if (!transaction.active())
        return failure(transaction.errorCode(), transaction.errorText(), false);
    // Other writers held off first, as a file's write lock does: what is
    // read is what is written over. Readers go on.
    if (!engine->exec("LOCK TABLE tblAd IN SHARE ROW EXCLUSIVE MODE"))
        return failure(engine->errorCode(), engine->errorText(), false);
    MarketWork work;
    QString message;
    int rc = readAndWorkOutOnServer(con, work, message);
    if (rc != SQLITE_DONE)
        return failure(rc, message, true);
    result.ads = static_cast<long long>(work.table.ads.size());
    result.reads = 1;
    long long changed = 0;
    if ((rc = writeMarketValuesOnServer(con, work, changed, message)) != SQLITE_DONE)
        return failure(rc, message, false);
    if (!transaction.commit())
        return failure(transaction.errorCode(), transaction.errorText(), false);
    result.changed = changed;
    return true;
}

// Only stores its arguments; the file is opened in run, on the thread that calls it.
DetachedMarketPass::DetachedMarketPass(QString path, int busyTimeoutMs)
    : m_path(std::move(path)), m_busyTimeoutMs(busyTimeoutMs)
{
}

DetachedMarketPass::~DetachedMarketPass() = default;

// Meant to be called from a thread other than the one in run. The mutex guards flag and handle
// together: a published handle has its running statement interrupted, otherwise the flag alone
// stops the pass. Nothing here clears the flag, so a cancelled pass stays cancelled.
void DetachedMarketPass::cancel()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_cancelled = true;
    if (m_db)
        sqlite3_interrupt(m_db);
}

bool DetachedMarketPass::cancelled() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_cancelled;
}

// Called by detached passes between reading and writing, when they hold no lock. Set it while no
// pass runs, because the pass reads it on its own thread without a mutex; an empty function
// removes it.
void setMarketPassPause(std::function<void()> pause)
{
    pauseHook() = std::move(pause);
}

bool DetachedMarketPass::run(MarketOutcome* outcome)
{
    MarketOutcome local;
    MarketOutcome& result = outcome ? *outcome : local;
    result = MarketOutcome();
    NativeConnection connection;
    const int rc = connection.open(m_path, m_busyTimeoutMs);
    sqlite3* db = connection.get();
    if (rc != SQLITE_OK) {
        recordFailure(db, rc, true, result);
        return false;
    }
    {
        // From here cancel can reach the connection. A cancel that came earlier found m_db null;
        // the test at the head of the loop in runOn then ends the pass.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_db = db;
        if (m_cancelled)
            sqlite3_interrupt(db);
    }
    const bool ok = runOn(db, result);
    {
        // The handle is withdrawn under the mutex before the connection closes, so cancel cannot
        // interrupt a closed one.
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_db = nullptr;
    }
    connection.close();
    // A cancel that arrives after the final COMMIT changes nothing: ok is true and the result
    // stands.
    if (!ok && cancelled()) {
        result.cancelled = true;
        result.changed = 0;
    }
    return ok;
}

// Reads in a short transaction, lets the lock go, and writes only if no other connection has
// committed since; otherwise it starts over. Were kMarketReadAttempts 3, attempts 1 and 2 would
// work this way and attempt 3 would hold the write lock from the start, so steady writing
// elsewhere cannot keep the loop going for ever.
bool DetachedMarketPass::runOn(sqlite3* db, MarketOutcome& result)
{
    auto exec = [&](const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); };
    MarketWork work;
    for (int attempt = 1;; ++attempt) {
        if (cancelled())
            return recordFailure(db, SQLITE_INTERRUPT, true, result), false;
        // The last attempt reads under the write lock: what it writes is
        // worked out from the rows it writes over.
        const bool last = attempt >= kMarketReadAttempts;
        int rc = exec(last ? "BEGIN IMMEDIATE" : "BEGIN");
        if (rc != SQLITE_OK)
            return recordFailure(db, rc, !last, result), false;
        if ((rc = readAndWorkOut(db, work)) != SQLITE_DONE)
            return recordFailure(db, rc, true, result), false;
        ++result.reads;
        // Taken inside the transaction that read the rows, so the number belongs to exactly that
        // state of the file.
        const long long readVersion = dataVersion(db, rc);
        if (rc != SQLITE_DONE)
            return recordFailure(db, rc, true, result), false;
        if (!last) {
            // The lock of the read let go while the values are worked out
            // and until the write begins.
            if ((rc = exec("COMMIT")) != SQLITE_OK)
                return recordFailure(db, rc, true, result), false;
            if (pauseHook())
                pauseHook()();
            if (cancelled())
                return recordFailure(db, SQLITE_INTERRUPT, false, result), false;
            if ((rc = exec("BEGIN IMMEDIATE")) != SQLITE_OK)
                return recordFailure(db, rc, false, result), false;
            // Compared only once the write lock is held, when no other connection can commit any
            // more. If the read saw 7 and this gives 7, the rows are unchanged; an 8 means a
            // commit came between. This connection's own commits do not change the number.
            const long long writeVersion = dataVersion(db, rc);
            if (rc != SQLITE_DONE)
                return recordFailure(db, rc, false, result), false;
            if (writeVersion != readVersion) {
                // Another connection wrote since the read: read again.
                exec("ROLLBACK");
                continue;
            }
        }
        result.ads = static_cast<long long>(work.table.ads.size());
        long long changed = 0;
        QString message;
        if ((rc = writeMarketValues(db, work, changed, message)) != SQLITE_DONE)
            return recordFailure(db, rc, false, result, message), false;
        if ((rc = exec("COMMIT")) != SQLITE_OK)
            return recordFailure(db, rc, false, result), false;
        result.changed = changed;
        return true;
    }
}

// Returns true when the values are written and false when the pass was cancelled; a failure
// throws. The path is taken at the start, so a message can still name the file if a handler closes
// the database meanwhile.
bool MarketPass::run()
{
    UserIo& io = userIo();
    const QString path = m_db.filePath();
    if (m_db.isServer()) {
        MarketOutcome market;
        if (!recomputeMarketOnServer(m_db.connection(), &market))
            throw KvError(dbFailureText(path, market.sqliteCode, market.engineText, market.reading),
                          KvError::Kind::Database);
        return true;
    }
    MarketOutcome market;
    {
        // No copy of the connection is kept while the events run: a handler
        // may close it.
        const QSqlDatabase con = m_db.connection();
        sqlite3* handle = con.isOpen() ? nativeHandle(con) : nullptr;
        // A transaction of this connection left open would hold the other
        // connection off: then the pass runs here.
        if (!io.turnsEventLoop() || !handle || !sqlite3_get_autocommit(handle) || m_db.sideWorkRunning()) {
            if (!recomputeMarket(con, &market))
                throw KvError(dbFailureText(path, market.sqliteCode, market.engineText, market.reading),
                              KvError::Kind::Database);
            return true;
        }
    }
    DetachedMarketPass pass(path, kBusyTimeoutMs);
    // The callback refers to the local pass and must be gone before it. clear is declared after
    // pass, so it is destroyed first and removes the callback, also when an exception leaves the
    // function.
    m_db.setSideWork([&pass] { pass.cancel(); });
    // Counts as a fill while it runs: the window starts no other fill and
    // no watch meanwhile.
    struct Clear
    {
        AdDatabase& db;
        // The earlier state is put back rather than false, so a fill that was already marked as
        // running stays marked.
        bool filling;
        ~Clear()
        {
            db.setSideWork({});
            db.setFillRunning(filling);
        }
    } clear{m_db, m_db.fillRunning()};
    m_db.setFillRunning(true);
    // The thread uses pass and market by reference. The future of std::async waits for its thread
    // when destroyed, and it is declared last, so both outlive the thread even if waitTurn throws.
    std::future<bool> done = std::async(std::launch::async, [&] { return pass.run(&market); });
    // The window's events run meanwhile; this connection holds no lock, so
    // the user's edits go through (waiting at most for the pass's short
    // write).
    while (done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        io.waitTurn();
    // get also rethrows what the thread threw; after it, market may be read here.
    if (done.get())
        return true;
    if (market.cancelled)
        return false;
    throw KvError(dbFailureText(path, market.sqliteCode, market.engineText, market.reading), KvError::Kind::Database);
}
