#pragma once

#include <QObject>
#include <QPointer>
#include <QSqlDriver>
#include <QSqlDatabase>
#include <QTimer>

// Tells when others have added ads to the open database: another window on
// the same file, a watch run by the command-line tool, another desk. The
// engine is asked every few seconds whether anyone else has committed since
// (SQLite counts the commits of other connections for us) and what the
// highest ad ID is: adsAdded is emitted when others wrote and it grew. A
// server tells by itself: its notification of new ads from another
// connection is passed on at once.
class DatabaseChanges : public QObject
{
    Q_OBJECT
public:
    explicit DatabaseChanges(QObject* parent = nullptr);

    // Starts watching con (the highest ID now is the start); stop() or a
    // watch of another connection ends it.
    void watch(const QSqlDatabase& con, int intervalMs = 2000);
    void stop();
    // One look now, as the timer takes it.
    void check();

signals:
    void adsAdded();

private:
    qint64 dataVersion() const;
    qint64 highestId() const;

    QSqlDatabase m_con;
    QPointer<QSqlDriver> m_driver; // the server's, while subscribed
    QTimer m_timer;
    qint64 m_version = -1;
    qint64 m_highestId = 0;
};
