#pragma once

#include <QSqlDatabase>
#include <QString>

class AdDatabase;

// Per-database settings as the ad browser uses them: a text per name, and a
// default when nothing (or the empty text) is stored. Writing the empty text
// changes nothing.
class SettingStore
{
public:
    virtual ~SettingStore() = default;
    virtual QString value(const QString& name, const QString& fallback = QString()) const = 0;
    virtual void setValue(const QString& name, const QString& value) = 0;
};

// tblSettings (SettingName, SettingValue) of a connection the caller keeps
// open. Failures read as "nothing stored" and writes that fail are dropped,
// as for every layout step.
class SqlSettingStore : public SettingStore
{
public:
    explicit SqlSettingStore(const QSqlDatabase& db) : m_db(db) {}
    QString value(const QString& name, const QString& fallback = QString()) const override;
    void setValue(const QString& name, const QString& value) override;

private:
    QSqlDatabase m_db;
};

// The settings of the program's database object, through its own reading
// and writing of them.
class AdDatabaseSettingStore : public SettingStore
{
public:
    explicit AdDatabaseSettingStore(AdDatabase& db) : m_db(db) {}
    QString value(const QString& name, const QString& fallback = QString()) const override;
    void setValue(const QString& name, const QString& value) override;

private:
    AdDatabase& m_db;
};
