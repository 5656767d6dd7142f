/*
 * Keeps the watched pages in tblWatch and words the count of new ads. A runner reads the rows with
 * readWatches, picks one with firstDueWatch and takes it with claimWatch, then either records the
 * run or gives the row back with releaseWatch. LastRun is both the schedule and the token that
 * keeps runners apart, so claim and release change it only while it still holds the value they
 * expect.
 */
#include "watch/WatchList.h"

#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "extract/PageAddress.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace {

// Written and parsed with the same pattern: a stored text that does not match gives an invalid
// lastRun, which dueAt treats as never run.
const QString StampFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

[[noreturn]] void fail(const QSqlDatabase& con, const QSqlQuery& q, bool reading)
{
    throw KvError(dbFailureText(con.databaseName(), q.lastError().nativeErrorCode().toInt(),
                                q.lastError().databaseText(), reading),
                  KvError::Kind::Database);
}

// Returns the number of rows changed.
int run(const QSqlDatabase& con, const QString& sql, const QVariantList& values)
{
    QSqlQuery q(con);
    if (!q.prepare(sql))
        fail(con, q, false);
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec())
        fail(con, q, false);
    return q.numRowsAffected();
}

// Moves the last run of the watch from 'from' to 'to' unless someone else
// has moved it meanwhile; one statement, so two runners cannot both succeed.
bool moveLastRun(const QSqlDatabase& con, qint64 id, const QVariant& from, const QVariant& to)
{
    // IS NOT DISTINCT FROM matches NULL with NULL, so a watch that has never run can be claimed;
    // with = no row would match. Zero rows changed means LastRun has moved or the row is gone.
    return run(con, QStringLiteral("UPDATE tblWatch SET LastRun = ? WHERE ID = ? AND LastRun IS NOT DISTINCT FROM ?"),
               {to, id, from}) == 1;
}

} // namespace

QDateTime Watch::nextRun() const
{
    // Widened before the multiplication so that a large interval cannot overflow int. A stored
    // interval of 1 counts as 5: a last run at 10:00:00 gives 10:05:00.
    return lastRun.isValid() ? lastRun.addSecs(qint64(qMax(everyMinutes, kMinWatchMinutes)) * 60) : QDateTime();
}

QList<Watch> readWatches(const QSqlDatabase& con)
{
    QSqlQuery q(con);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ID, Url, Title, EveryMinutes, AllPages, TurnOn, LastRun, LastFound, LastNew, "
                               "LastError FROM tblWatch ORDER BY ID")))
        fail(con, q, true);
    QList<Watch> list;
    while (q.next()) {
        Watch w;
        w.id = q.value(0).toLongLong();
        w.url = q.value(1).toString();
        w.title = q.value(2).toString();
        w.everyMinutes = q.value(3).toInt();
        w.allPages = q.value(4).toInt() != 0;
        w.turnOn = q.value(5).toInt() != 0;
        // Kept raw because claimWatch compares it with the column: a value rebuilt from lastRun
        // would lose NULL or a text in another format.
        w.lastRunStored = q.value(6);
        w.lastRun = QDateTime::fromString(q.value(6).toString(), StampFormat);
        w.lastFound = q.value(7).isNull() ? -1 : q.value(7).toInt();
        w.lastNew = q.value(8).isNull() ? -1 : q.value(8).toInt();
        w.lastError = q.value(9).toString();
        list << w;
    }
    // next() returns false on an error as well as at the end; without this check a broken read
    // would pass for a complete, shorter list.
    if (q.lastError().isValid())
        fail(con, q, true);
    return list;
}

qint64 addWatch(const QSqlDatabase& con, const QString& url, const QString& title, int everyMinutes, bool allPages)
{
    const QString address = url.trimmed();
    if (address.isEmpty())
        throw KvError(QStringLiteral("Не указан адрес страницы."));
    if (!isReadableAddress(QUrl::fromUserInput(address)))
        throw KvError(unreadableAddressText(address));
    {
        QSqlQuery q(con);
        q.prepare(QStringLiteral("SELECT COUNT(*) FROM tblWatch WHERE Url = ?"));
        q.addBindValue(address);
        if (!q.exec() || !q.next())
            fail(con, q, true);
        if (q.value(0).toInt() > 0)
            throw KvError(QStringLiteral("Эта страница уже есть в списке наблюдения: ") + address);
    }
    QSqlQuery q(con);
    q.prepare(QStringLiteral("INSERT INTO tblWatch (Url, Title, EveryMinutes, AllPages, TurnOn, LastError) "
                             "VALUES (?, ?, ?, ?, 1, '')"));
    q.addBindValue(address);
    q.addBindValue(title.left(255));
    q.addBindValue(qMax(everyMinutes, kMinWatchMinutes));
    q.addBindValue(allPages ? 1 : 0);
    if (!q.exec())
        fail(con, q, false);
    return q.lastInsertId().toLongLong();
}

void saveWatchSettings(const QSqlDatabase& con, const Watch& watch)
{
    // Leaves LastRun and the results alone, so saving an older copy of the watch cannot undo a
    // claim or a recorded run.
    run(con, QStringLiteral("UPDATE tblWatch SET EveryMinutes = ?, AllPages = ?, TurnOn = ? WHERE ID = ?"),
        {qMax(watch.everyMinutes, kMinWatchMinutes), watch.allPages ? 1 : 0, watch.turnOn ? 1 : 0, watch.id});
}

void deleteWatch(const QSqlDatabase& con, qint64 id)
{
    run(con, QStringLiteral("DELETE FROM tblWatch WHERE ID = ?"), {id});
}

void recordWatchRun(const QSqlDatabase& con, qint64 id, const QDateTime& when, int found, int newAds,
                    const QString& error)
{
    // A failed run shows its own counts beside its error, not those of a run before it.
    run(con, QStringLiteral("UPDATE tblWatch SET LastRun = ?, LastFound = ?, LastNew = ?, LastError = ? WHERE ID = ?"),
        {when.toString(StampFormat), found, newAds, error, id});
}

bool claimWatch(const QSqlDatabase& con, const Watch& watch, const QDateTime& start)
{
    return moveLastRun(con, watch.id, watch.lastRunStored, start.toString(StampFormat));
}

void releaseWatch(const QSqlDatabase& con, const Watch& watch, const QDateTime& start)
{
    // Needs the same start as the claim. If LastRun has changed since, nothing is written and the
    // newer value stays.
    moveLastRun(con, watch.id, start.toString(StampFormat), watch.lastRunStored);
}

int firstDueWatch(const QList<Watch>& watches, const QDateTime& now)
{
    for (qsizetype i = 0; i < watches.size(); ++i)
        if (watches.at(i).dueAt(now))
            return static_cast<int>(i);
    return -1;
}

QString newAdsText(long long count)
{
    const long long n = count < 0 ? -count : count;
    const long long tens = n % 100;
    const long long last = n % 10;
    QString words;
    // The last digit picks the form, except after 11 to 14: 21 takes the singular, while 11 and
    // 111 both leave tens at 11 and fall through to the last form.
    if (last == 1 && tens != 11)
        words = QStringLiteral("новое объявление");
    else if (last >= 2 && last <= 4 && (tens < 12 || tens > 14))
        words = QStringLiteral("новых объявления");
    else
        words = QStringLiteral("новых объявлений");
    return QString::number(count) + QLatin1Char(' ') + words;
}
