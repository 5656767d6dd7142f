/*
 * Reads and writes named settings without caching them here: one store builds a DbSettings over
 * its m_db for every call, the other asks Db() for its settings each time.
 */
#include "browser/data/SettingStore.h"

#include "db/AdDatabase.h"
#include "db/DbSettings.h"

#include <QVariant>

QString SqlSettingStore::value(const QString& name, const QString& fallback) const
{
    return DbSettings(m_db).value(name, fallback);
}

void SqlSettingStore::setValue(const QString& name, const QString& value)
{
    DbSettings(m_db).setValue(name, value);
}

QString AdDatabaseSettingStore::value(const QString& name, const QString& fallback) const
{
    return Db().settings().value(name, fallback);
}

void AdDatabaseSettingStore::setValue(const QString& name, const QString& value)
{
    Db().settings().setValue(name, value);
}
