#pragma once

// Small fixture helpers: databases built from the schema plus readable SQL.
#include "db/DbFile.h"

#include <QFile>
#include <QString>

#include <sqlite3.h>

// Runs sql on the file with a plain connection of its own; "" on success,
// else the engine's message.
inline QString execOnFile(const QString& path, const QString& sql)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return QStringLiteral("cannot open");
    }
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message);
    const QString why = rc == SQLITE_OK ? QString() : QString::fromUtf8(message ? message : "error");
    sqlite3_free(message);
    sqlite3_close(db);
    return why;
}

// A database of ours at path with extra statements run after the schema.
inline bool makeDb(const QString& path, const QString& extraSql = QString())
{
    QString error;
    if (!createDatabaseFromSchema(path, &error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    if (!extraSql.isEmpty()) {
        const QString why = execOnFile(path, extraSql);
        if (!why.isEmpty()) {
            qWarning("%s", qPrintable(why));
            return false;
        }
    }
    return true;
}

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}
