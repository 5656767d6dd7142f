#pragma once

// Small fixture helpers: databases built from the schema plus readable SQL.
#include "db/DbFile.h"

#include <QFile>
#include <QProcess>
#include <QString>

#include <sqlite3.h>
#include <unistd.h>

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

// Makes a file read-only for the engine as read-only media would, and
// undoes it when it goes. The superuser is not bound by permissions: there
// the file is made immutable, when the system allows it (made() is false
// otherwise and the test skips).
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(QString path) : m_path(std::move(path))
    {
        if (::geteuid() == 0) {
            m_immutable = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), m_path}) == 0;
            m_made = m_immutable;
        } else {
            m_made = QFile::setPermissions(m_path, QFileDevice::ReadOwner);
        }
    }
    ~ReadOnlyFile()
    {
        if (m_immutable)
            QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), m_path});
        else
            QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    bool made() const { return m_made; }

private:
    QString m_path;
    bool m_immutable = false;
    bool m_made = false;
};
