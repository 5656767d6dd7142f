/*
 * Reads and writes single rows of tblSettings by name over the connection the object holds. Plain
 * reads and writes swallow their failures, so a caller cannot tell a missing row from a failed
 * query. The version query instead sorts its failures: a missing table or column reads as no
 * version, anything else is thrown as KvError.
 */
#include "db/DbSettings.h"

#include "analysis/KvError.h"

#include <QSqlError>
#include <QSqlQuery>

QString DbSettings::value(const QString& name, const QString& fallback) const
{
    QString stored;
    if (m_con.isOpen()) {
        QSqlQuery q(m_con);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName=?"))) {
            q.addBindValue(name);
            if (q.exec() && q.next())
                stored = q.value(0).toString();
        }
    }
    return stored.isEmpty() ? fallback : stored;
}

void DbSettings::setValue(const QString& name, const QString& value)
{
    if (name.isEmpty() || value.isEmpty() || !m_con.isOpen())
        return;
    QSqlQuery q(m_con);
    q.prepare(QStringLiteral("UPDATE tblSettings SET SettingValue=? WHERE SettingName=?"));
    q.addBindValue(value);
    q.addBindValue(name);
    // The INSERT is reached only when the UPDATE ran and reported no changed row, so a name
    // already stored is not added twice.
    if (!q.exec() || q.numRowsAffected() > 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO tblSettings (SettingName, SettingValue) VALUES (?, ?)"));
    q.addBindValue(name);
    q.addBindValue(value);
    q.exec();
}

QString DbSettings::version() const
{
    QSqlQuery q(m_con);
    q.setForwardOnly(true);
    if (q.prepare(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName=?"))) {
        q.addBindValue(versionKey());
        if (q.exec())
            return q.next() ? q.value(0).toString() : QString();
    }
    const QString why = q.lastError().databaseText();
    // No such table or column, in SQLite's words or by the server's code.
    const QString code = q.lastError().nativeErrorCode();
    // SQLite is recognised by how its message starts, PostgreSQL by its SQLSTATE: 42P01 is an
    // undefined table, 42703 an undefined column.
    if (why.startsWith(QLatin1String("no such table")) || why.startsWith(QLatin1String("no such column")) ||
        code == QLatin1String("42P01") || code == QLatin1String("42703"))
        return QString();
    throw KvError(why.isEmpty() ? q.lastError().text() : why, KvError::Kind::Database);
}
