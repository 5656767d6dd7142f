#include "browser/data/DatabaseChanges.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QVariant>

namespace {
// The channel of db/postgres-functions.sql's trigger.
constexpr char kAdsChannel[] = "karvista_ads";
} // namespace

DatabaseChanges::DatabaseChanges(QObject* parent) : QObject(parent)
{
    connect(&m_timer, &QTimer::timeout, this, &DatabaseChanges::check);
}

void DatabaseChanges::watch(const QSqlDatabase& con, int intervalMs)
{
    stop();
    if (!con.isOpen())
        return;
    m_con = con;
    m_version = dataVersion();
    m_highestId = highestId();
    // A server announces new ads itself (a trigger on the ad table); where
    // it cannot, the engine is asked every few seconds.
    QSqlDriver* driver = con.driver();
    if (driver && con.driverName() == QLatin1String("QPSQL") && driver->hasFeature(QSqlDriver::EventNotifications) &&
        driver->subscribeToNotification(QLatin1String(kAdsChannel))) {
        m_driver = driver;
        connect(driver, &QSqlDriver::notification, this,
                [this](const QString& name, QSqlDriver::NotificationSource source, const QVariant&) {
                    if (name == QLatin1String(kAdsChannel) && source == QSqlDriver::OtherSource)
                        emit adsAdded();
                });
        return;
    }
    m_timer.start(intervalMs);
}

void DatabaseChanges::stop()
{
    m_timer.stop();
    if (m_driver) {
        disconnect(m_driver, nullptr, this, nullptr);
        if (m_con.isOpen())
            m_driver->unsubscribeFromNotification(QLatin1String(kAdsChannel));
        m_driver = nullptr;
    }
    m_con = QSqlDatabase();
    m_version = -1;
    m_highestId = 0;
}

void DatabaseChanges::check()
{
    if (!m_con.isOpen())
        return;
    // Ads this connection stored itself move the mark without news; where
    // the engine counts no commits, every growth is news.
    const qint64 version = dataVersion();
    const bool othersWrote = version < 0 || version != m_version;
    m_version = version;
    const qint64 highest = highestId();
    const bool grew = highest > m_highestId;
    m_highestId = highest; // after ads deleted elsewhere, new ones count from here
    if (grew && othersWrote)
        emit adsAdded();
}

qint64 DatabaseChanges::dataVersion() const
{
    // -1 where the engine keeps no such count: every look reads the highest ID.
    QSqlQuery q(m_con);
    if (m_con.driverName() == QLatin1String("QSQLITE") && q.exec(QStringLiteral("PRAGMA data_version")) && q.next())
        return q.value(0).toLongLong();
    return -1;
}

qint64 DatabaseChanges::highestId() const
{
    QSqlQuery q(m_con);
    if (q.exec(QStringLiteral("SELECT MAX(ID) FROM tblAd")) && q.next())
        return q.value(0).toLongLong();
    return m_highestId;
}
