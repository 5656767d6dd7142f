#pragma once

#include "watch/PageWatch.h"
#include "watch/WatchList.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class AdDatabase;
class Notifier;

// Runs the due watches of the open database in the background, one at a
// time, while the window is open. A run the user starts comes first: no
// watch begins while userBusy says so, and one under way is given up (it
// stays due and runs afterwards). Each run is written to the watch list,
// errors included, and never stops the watching. After a run that stored
// ads the derived columns are filled, adsStored lets the window refresh its
// grid, and the notifier tells the user how many new ads came.
class WatchScheduler : public QObject
{
    Q_OBJECT
public:
    // notifier: not owned, outlives the scheduler.
    // db: the database whose watch list runs (not owned, outlives the scheduler).
    WatchScheduler(AdDatabase& db, Notifier* notifier, QObject* parent = nullptr);
    AdDatabase& database() const { return m_db; }

    void setNotifier(Notifier* notifier) { m_notifier = notifier; }
    // Whether the user's own work holds the tabs (a run, a fill).
    void setUserBusy(std::function<bool()> busy) { m_userBusy = std::move(busy); }
    // Starts looking for due watches every intervalMs (30 s unless set).
    void start(int intervalMs = 30000);
    void stop() { m_timer.stop(); }
    // Looks once: starts the first due watch unless one runs or the user is busy.
    void tick();
    // Runs watch id as soon as nothing else runs, due or not.
    void runNow(qint64 id);
    // The user began a run: a watch under way is given up.
    void userRunBegins();
    bool isRunning() const { return m_watch.isRunning(); }
    PageWatch& pageWatch() { return m_watch; }

    // The per-database setting that limits the notification to new ads the
    // filter list selects ("1") or not ("0", the default).
    static QString filteredSettingName() { return QStringLiteral("WatchNotifyFiltered"); }

signals:
    void watchFinished(qint64 id, const WatchOutcome& outcome);
    void adsStored();

private:
    void finished(const WatchOutcome& outcome);
    // The new ads of the run the notification counts.
    long long notifiedCount(const WatchOutcome& outcome) const;
    // Whether a watch other than id is due now (or asked to run).
    bool anotherDue(qint64 id) const;
    // The whole-database steps after the runs that stored ads since the last
    // time, then the grid's refresh and their notifications; the error of
    // the steps, if any.
    QString settleStored();

    struct StoredRun
    {
        WatchOutcome outcome;
        QString url;
    };
    QList<StoredRun> m_stored; // runs whose notifications wait for the steps

    AdDatabase& m_db;
    Notifier* m_notifier;
    PageWatch m_watch;
    QTimer m_timer;
    std::function<bool()> m_userBusy;
    qint64 m_runNow = 0;
    qint64 m_current = 0;
    QString m_currentUrl;
    QDateTime m_currentStart;
    Watch m_claimed; // as read when it was claimed
    QString m_currentDb;
};
