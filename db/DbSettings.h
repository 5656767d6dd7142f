#pragma once

#include <QSqlDatabase>
#include <QString>

// The settings stored in the database itself (tblSettings: SettingName,
// SettingValue), on a connection the caller keeps open. A setting reads as
// its default when nothing, or the empty text, is stored, and when it cannot
// be read; writing the empty text changes nothing, and a write that fails is
// dropped (a setting is never worth stopping the work for).
class DbSettings
{
public:
    explicit DbSettings(const QSqlDatabase& con) : m_con(con) {}

    // The keys, with their defaults beside them.
    static QString versionKey() { return QStringLiteral("DbVersion"); }                 // "": none
    static QString gridSortKey() { return QStringLiteral("GridSort"); }                 // "": the table's order
    static QString lastLookTimeKey() { return QStringLiteral("LastLookTime"); }         // "": never looked
    static QString watchFilteredKey() { return QStringLiteral("WatchNotifyFiltered"); } // "0"
    // The first ID of tblAd whose Ad holds the whole text: rows below it were
    // stored shortened by earlier versions. Set when a file is first opened
    // by this version (1 for a new file); "": any row may be shortened.
    static QString wholeAdsFromKey() { return QStringLiteral("WholeAdsFromID"); }
    // The caption of a user field "UDFn" is stored under "UDFn" too.

    QString value(const QString& name, const QString& fallback = QString()) const;
    void setValue(const QString& name, const QString& value);

    QString gridSort() const { return value(gridSortKey()); }
    void setGridSort(const QString& sort) { setValue(gridSortKey(), sort); }
    QString lastLookTime() const { return value(lastLookTimeKey()); }
    void setLastLookTime(const QString& time) { setValue(lastLookTimeKey(), time); }
    // Whether the watch tells only of ads the filters select.
    bool watchFiltered() const { return value(watchFilteredKey(), QStringLiteral("0")) == QLatin1String("1"); }
    void setWatchFiltered(bool on) { setValue(watchFilteredKey(), on ? QStringLiteral("1") : QStringLiteral("0")); }
    QString userFieldCaption(const QString& column) const { return value(column); }

    // The database's version, "" when the file has no settings table or no
    // such row. Unlike the others it throws KvError for any other failure
    // (not a database, locked, damaged): opening a file goes by it.
    QString version() const;

private:
    QSqlDatabase m_con;
};
