#include "watch/WatchScheduler.h"

#include "watch/Notifier.h"
#include "watch/WatchSteps.h"
#include "browser/core/AdColumn.h"
#include "browser/core/FilterCondition.h"
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "interaction/UserIo.h"
#include "watch/WatchList.h"

#include <QSqlQuery>

#include <utility>

WatchScheduler::WatchScheduler(AdDatabase& db, Notifier* notifier, QObject* parent)
    : QObject(parent), m_db(db), m_notifier(notifier), m_watch(db, this)
{
    connect(&m_timer, &QTimer::timeout, this, &WatchScheduler::tick);
    connect(&m_watch, &PageWatch::finished, this, &WatchScheduler::finished);
}

void WatchScheduler::start(int intervalMs)
{
    m_timer.start(intervalMs);
}

void WatchScheduler::runNow(qint64 id)
{
    m_runNow = id;
    QTimer::singleShot(0, this, &WatchScheduler::tick);
}

void WatchScheduler::userRunBegins()
{
    m_watch.abandon();
}

void WatchScheduler::tick()
{
    if (m_watch.isRunning() || (m_userBusy && m_userBusy()) || !m_db.isOpen() || m_db.fillRunning())
        return;
    QList<Watch> watches;
    try {
        watches = readWatches(m_db.connection());
    } catch (const std::exception&) {
        return; // an older file that cannot take the table, a busy one: next time
    }
    const QDateTime now = ExtractorBase::now();
    int index = -1;
    for (qsizetype i = 0; i < watches.size() && m_runNow != 0; ++i)
        if (watches.at(i).id == m_runNow)
            index = static_cast<int>(i);
    m_runNow = 0;
    if (index < 0)
        index = firstDueWatch(watches, now);
    if (index < 0) {
        settleStored(); // the watch that was due next went away meanwhile
        return;
    }
    const Watch& w = watches.at(index);
    // Another runner on the same database (another window, the command-line
    // tool, another desk) may have taken it since the list was read.
    bool claimed = false;
    ignoringErrors([&] { claimed = claimWatch(m_db.connection(), w, now); }); // a busy file: next time
    if (!claimed) {
        QTimer::singleShot(0, this, &WatchScheduler::tick);
        return;
    }
    m_claimed = w;
    m_current = w.id;
    m_currentUrl = w.url;
    m_currentStart = now;
    m_currentDb = m_db.filePath();
    m_watch.start(w.url, w.allPages);
}

void WatchScheduler::finished(const WatchOutcome& outcome)
{
    const qint64 id = m_current;
    m_current = 0;
    if (outcome.abandoned) {
        // Not run: it stays due, for this runner or another.
        if (m_db.isOpen() && m_db.filePath() == m_currentDb)
            ignoringErrors([&] { releaseWatch(m_db.connection(), m_claimed, m_currentStart); });
        emit watchFinished(id, outcome);
        return;
    }
    if (!m_db.isOpen() || m_db.filePath() != m_currentDb) {
        m_stored.clear();
        // Another database was opened after a page was stored: the watch
        // list and the grid are another's now. Its rows get their derived
        // columns at the next fill of the unfilled ones.
        emit watchFinished(id, outcome);
        return;
    }
    QString error = outcome.error;
    try {
        // Ads an earlier run stored and never filled (it was killed) are filled too.
        if (fillFollowsWatch(m_db, outcome)) {
            m_stored.append({outcome, m_currentUrl});
            QuietUserIoScope quiet;
            afterWatchStored(m_db, outcome, false);
        }
    } catch (const std::exception& e) {
        if (error.isEmpty())
            error = QString::fromUtf8(e.what());
    }
    // Twenty watches due at once pay the whole-database steps once, after
    // the last of them; their notifications and the grid's refresh wait
    // for those steps, so what the user sees is up to date.
    if (!anotherDue(id)) {
        const QString settled = settleStored();
        if (error.isEmpty())
            error = settled;
        if (!m_db.isOpen() || m_db.filePath() != m_currentDb) {
            // The user opened another database meanwhile.
            emit watchFinished(id, outcome);
            return;
        }
    }
    try {
        recordWatchRun(m_db.connection(), id, m_currentStart, outcome.found, outcome.stored, error);
    } catch (const std::exception&) {
        // The file refuses the record now; the run is done all the same.
    }
    emit watchFinished(id, outcome);
    // The next due watch goes at once rather than at the next tick.
    QTimer::singleShot(0, this, &WatchScheduler::tick);
}

bool WatchScheduler::anotherDue(qint64 id) const
{
    if (m_runNow != 0)
        return true;
    try {
        QList<Watch> watches = readWatches(m_db.connection());
        watches.removeIf([id](const Watch& w) { return w.id == id; });
        return firstDueWatch(watches, ExtractorBase::now()) >= 0;
    } catch (const std::exception&) {
        return false;
    }
}

QString WatchScheduler::settleStored()
{
    if (m_stored.isEmpty())
        return QString();
    const QList<StoredRun> runs = std::exchange(m_stored, {});
    QString error;
    try {
        // The window's events run while the market columns are worked out
        // on their thread.
        QuietUserIoScope quiet(true);
        afterWatchesStored(m_db);
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    }
    if (!m_db.isOpen() || m_db.filePath() != m_currentDb)
        return error; // another database's grid and notifications now
    emit adsStored();
    for (const StoredRun& run : runs) {
        const long long count = notifiedCount(run.outcome);
        if (count > 0 && m_notifier)
            m_notifier->show(watchNotificationText(count, run.url));
    }
    return error;
}

long long WatchScheduler::notifiedCount(const WatchOutcome& outcome) const
{
    if (!m_db.settings().watchFiltered())
        return outcome.stored;
    const QSqlDatabase con = m_db.connection();
    QString error;
    const QList<FilterRow> rows = readFilterRows(con, &error);
    const AdCatalogue catalogue = AdCatalogue::fromDatabase(con);
    const FilterCondition cond = buildFilterCondition(rows, catalogue);
    if (!error.isEmpty() || cond.status == FilterCondition::Status::UnbalancedBrackets)
        return 0; // the list shows no rows then
    QString sql = QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ID > ? AND AddTime = ?");
    // The condition is the grid's own, built from checked values only.
    if (!cond.where().isEmpty())
        sql += QStringLiteral(" AND (") + cond.where() + QLatin1Char(')');
    QSqlQuery q(con);
    q.prepare(sql);
    q.addBindValue(outcome.lastIdBefore);
    q.addBindValue(outcome.addTime);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}
