/*
 * Reads and writes named settings through two stores: one runs SQL on tblSettings over the
 * connection it was given, the other passes each call on to the settings of an AdDatabase.
 */
#include "browser/data/SettingStore.h"

#include "db/AdDatabase.h"

#include <QSqlQuery>
#include <QVariant>

QString SqlSettingStore::value(const QString& name, const QString& fallback) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName=?"));
    q.addBindValue(name);
    QString v;
    if (q.exec() && q.next())
        v = q.value(0).toString();
    // A missing row, a failed query and an empty stored text all arrive here as an empty v.
    return v.isEmpty() ? fallback : v;
}

void SqlSettingStore::setValue(const QString& name, const QString& value)
{
    if (value.isEmpty())
        return;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE tblSettings SET SettingValue=? WHERE SettingName=?"));
    q.addBindValue(value);
    q.addBindValue(name);
    if (!q.exec())
        return;
    // The insert runs only when the update met no row of that name, so writing a name again
    // changes its row instead of adding one.
    if (q.numRowsAffected() > 0)
        return;
    q.prepare(QStringLiteral("INSERT INTO tblSettings (SettingName, SettingValue) VALUES (?, ?)"));
    q.addBindValue(name);
    q.addBindValue(value);
    q.exec();
}

QString AdDatabaseSettingStore::value(const QString& name, const QString& fallback) const
{
    return m_db.settings().value(name, fallback);
}

void AdDatabaseSettingStore::setValue(const QString& name, const QString& value)
{
    m_db.settings().setValue(name, value);
}
