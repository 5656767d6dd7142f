#pragma once

#include <QSqlDatabase>
#include <QString>

// A collection on a PostgreSQL server is named where a database file is
// named, by libpq's forms: an address "postgresql://user@host:port/dbname"
// ("postgres://" too, options after '?', "sslmode=require" among them) or a
// string of key=value options ("service=team", "host=srv dbname=ads").
// The password comes from the user's ~/.pgpass (libpq reads it) or is given
// for one connection (the window asks); it is never stored by us: the
// addresses kept (the recent list, the settings) and shown go through
// withoutPassword.

// Whether name is such an address rather than a file's path.
bool isServerAddress(const QString& name);
// The address with any password taken out (the URI's "user:secret@", a
// "password=" option); other text unchanged. A path is returned as it is.
QString withoutPassword(const QString& name);
// The server and database for messages: "host:port/dbname" (what the
// address gives of them; a service as "service NAME"), never the password.
QString serverDisplayName(const QString& address);
// libpq's key=value form of the address with our defaults added where the
// address has none: sslmode=prefer, connect_timeout=10. False with error
// for an address libpq cannot read.
bool serverConnectionOptions(const QString& address, QString* options, QString* error = nullptr);

// Opens a QPSQL connection named connectionName to the address (password:
// for this connection only; empty to leave it to libpq). On failure the
// connection is removed again, error says why naming the server (never the
// password), needsPassword tells whether the server asked for a password
// it was not given, and an invalid QSqlDatabase is returned.
QSqlDatabase openServerConnection(const QString& connectionName, const QString& address,
                                  const QString& password = QString(), QString* error = nullptr,
                                  bool* needsPassword = nullptr);

// The message for work the program does not do yet on a collection on a
// server (what: "Заполнение вычисляемых полей", ...), naming the server.
QString notOnServerYet(const QString& what, const QString& address);
