#pragma once

#include <QDateTime>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

// One row of tblWatch: a page read again and again for new ads.
struct Watch
{
    qint64 id = 0;
    QString url;
    QString title;
    int everyMinutes = 60;
    bool allPages = false;
    bool turnOn = true;
    QDateTime lastRun;      // invalid before the first run
    QVariant lastRunStored; // LastRun as the file holds it (claimWatch compares it)
    int lastFound = -1;     // -1 before the first run
    int lastNew = -1;
    QString lastError;

    // When the watch is due next: at once before its first run.
    QDateTime nextRun() const;
    bool dueAt(const QDateTime& now) const { return turnOn && (!lastRun.isValid() || nextRun() <= now); }
};

// The shortest interval a watch may have, in minutes.
constexpr int kMinWatchMinutes = 5;

// The calls below work on the watch list of the database behind con and
// throw KvError (naming the file and the cause) when it refuses.

// Every watch, in the order of addition.
QList<Watch> readWatches(const QSqlDatabase& con);
// Adds a watch that is on and due at once; returns its ID. A page already
// on the list is refused with a message that says so.
qint64 addWatch(const QSqlDatabase& con, const QString& url, const QString& title, int everyMinutes = 60,
                bool allPages = false);
// Writes the settings the user may change: the interval (kMinWatchMinutes at
// least), the all-pages choice and on/off.
void saveWatchSettings(const QSqlDatabase& con, const Watch& watch);
void deleteWatch(const QSqlDatabase& con, qint64 id);
// Writes the outcome of a run that began at when: its counts, and error
// (empty when it went well). A failed run's counts are its own (what it
// found and stored before it failed).
void recordWatchRun(const QSqlDatabase& con, qint64 id, const QDateTime& when, int found, int newAds,
                    const QString& error);
// Takes a due watch (as read by readWatches) for a run beginning at start:
// its last run becomes start, so that no other runner on the database (another
// window, a watch of the command-line tool, another desk) takes it too. False
// when another runner took it first or the watch is gone.
bool claimWatch(const QSqlDatabase& con, const Watch& watch, const QDateTime& start);
// Gives back a watch claimed for a run that did not happen: it is due again.
void releaseWatch(const QSqlDatabase& con, const Watch& watch, const QDateTime& start);
// The first of watches (in list order) that is due at now, or -1.
int firstDueWatch(const QList<Watch>& watches, const QDateTime& now);

// "5 новых объявлений", "1 новое объявление", "2 новых объявления".
QString newAdsText(long long count);
