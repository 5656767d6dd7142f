#pragma once

// The private PostgreSQL server of the test run (scripts/pg-test-server.sh,
// started by CTest for the tests declared SERVER): a fresh database on it for
// each fixture, dropped with the object. A test that finds no server fails:
// the suite never passes without one.
#include <QAtomicInteger>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTest>

#include <libpq-fe.h>
#include <unistd.h>

// The global data rows of a test case run on both engines: "server" false
// (an SQLite file) and true (a collection on the test run's server).
inline void addEngineRows()
{
    QTest::addColumn<bool>("server");
    QTest::newRow("sqlite") << false;
    QTest::newRow("postgresql") << true;
}

// The server's socket folder, or "" when the run started none.
inline QString pgTestHost()
{
    QFile state(qEnvironmentVariable("KARVISTA_TEST_PG_STATE"));
    if (!state.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(state.readAll()).trimmed();
}

// Runs sql on the server's maintenance database; "" on success, else the server's text.
inline QString pgAdminExec(const QString& host, const QByteArray& sql)
{
    const QByteArray conninfo =
        "host='" + host.toUtf8() + "' user=postgres dbname=postgres options='-c client_min_messages=warning'";
    PGconn* conn = PQconnectdb(conninfo.constData());
    QString why;
    if (PQstatus(conn) != CONNECTION_OK) {
        why = QString::fromUtf8(PQerrorMessage(conn));
    } else {
        PGresult* r = PQexec(conn, sql.constData());
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            why = QString::fromUtf8(PQresultErrorMessage(r));
        PQclear(r);
    }
    PQfinish(conn);
    return why;
}

class PgTestDatabase
{
public:
    PgTestDatabase()
    {
        static QAtomicInteger<int> number = 0;
        m_host = pgTestHost();
        if (m_host.isEmpty()) {
            m_error = QStringLiteral("no test server (KARVISTA_TEST_PG_STATE)");
            return;
        }
        m_name = QStringLiteral("kv_%1_%2_%3")
                     .arg(QCoreApplication::applicationName().toLower())
                     .arg(::getpid())
                     .arg(++number);
        m_error = pgAdminExec(m_host, "DROP DATABASE IF EXISTS " + m_name.toUtf8());
        if (m_error.isEmpty())
            m_error = pgAdminExec(m_host, "CREATE DATABASE " + m_name.toUtf8() +
                                              " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C.UTF-8'");
        m_made = m_error.isEmpty();
    }
    ~PgTestDatabase()
    {
        if (m_made)
            pgAdminExec(m_host, "DROP DATABASE IF EXISTS " + m_name.toUtf8() + " WITH (FORCE)");
    }
    PgTestDatabase(const PgTestDatabase&) = delete;
    PgTestDatabase& operator=(const PgTestDatabase&) = delete;

    bool made() const { return m_made; }
    QString error() const { return m_error; }
    QString host() const { return m_host; }
    QString name() const { return m_name; }
    // The database as the program names it.
    QString address() const
    {
        return QStringLiteral("postgresql://postgres@/") + m_name + QStringLiteral("?host=") + m_host;
    }
    // Runs sql on this database; "" on success, else the server's text.
    QString exec(const QByteArray& sql) const
    {
        QString why;
        query(sql, &why);
        return why;
    }
    // The first value of the first row sql gives ("" for none or a failure).
    QString scalar(const QByteArray& sql) const { return query(sql, nullptr); }

private:
    QString query(const QByteArray& sql, QString* why) const
    {
        const QByteArray conninfo = "host='" + m_host.toUtf8() + "' user=postgres dbname=" + m_name.toUtf8() +
                                    " options='-c client_min_messages=warning'";
        PGconn* conn = PQconnectdb(conninfo.constData());
        QString value;
        if (PQstatus(conn) != CONNECTION_OK) {
            if (why)
                *why = QString::fromUtf8(PQerrorMessage(conn));
        } else {
            PGresult* r = PQexec(conn, sql.constData());
            if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) {
                if (why)
                    *why = QString::fromUtf8(PQresultErrorMessage(r));
            } else if (PQntuples(r) > 0 && PQnfields(r) > 0) {
                value = QString::fromUtf8(PQgetvalue(r, 0, 0));
            }
            PQclear(r);
        }
        PQfinish(conn);
        return value;
    }

    QString m_host;
    QString m_name;
    QString m_error;
    bool m_made = false;
};
