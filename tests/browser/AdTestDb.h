#pragma once

// A small ad database for the browser's tests: the columns these tests read,
// typed as the program's schema types them, filled from readable rows.
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QTest>

namespace adtestdb {

inline const char* kSchema[] = {
    "CREATE TABLE tblAd (ID INTEGER PRIMARY KEY AUTOINCREMENT, Ad VARCHAR(255), Newspaper VARCHAR(255),"
    " PubDate TEXT, Model VARCHAR(50), Price REAL, Year REAL, Metallic INTEGER NOT NULL DEFAULT 0,"
    " Phone1 VARCHAR(20), AddTime TEXT)",
    "CREATE TABLE tblSettings (SettingName VARCHAR(50) PRIMARY KEY, SettingValue VARCHAR(255))",
    "CREATE TABLE tblAdFilters (ID INTEGER PRIMARY KEY AUTOINCREMENT, TurnOn INTEGER NOT NULL DEFAULT -1,"
    " Conj VARCHAR(3) DEFAULT '', LeftBracket VARCHAR(1) DEFAULT '', Field VARCHAR(100) DEFAULT 'ID',"
    " Op VARCHAR(20) DEFAULT '=', Value VARCHAR(255) DEFAULT '', RightBracket VARCHAR(1) DEFAULT '')",
};

// Opens (creating) an SQLite file under a connection name of its own.
inline QSqlDatabase open(const QString& path, const QString& connection)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setDatabaseName(path);
    if (!db.open())
        qWarning("cannot open %s", qPrintable(path));
    return db;
}

inline bool exec(const QSqlDatabase& db, const QString& sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// The schema and the ads given as value lists in the column order
// Ad, Newspaper, PubDate, Model, Price, Year, Metallic, Phone1, AddTime.
inline bool create(const QSqlDatabase& db, const QStringList& adValueLists)
{
    for (const char* sql : kSchema)
        if (!exec(db, QString::fromUtf8(sql)))
            return false;
    for (const QString& values : adValueLists)
        if (!exec(db, QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, Model, Price, Year, Metallic,"
                                     " Phone1, AddTime) VALUES (") + values + QLatin1Char(')')))
            return false;
    return true;
}

} // namespace adtestdb
