#pragma once

#include <QString>

class QSqlDatabase;

// The text of db/schema.sql and of the reference rows (db/reference.sql), as
// built into the program.
QString SchemaSql();
QString ReferenceSql();

// Creates a new database file at path from the schema, followed by the
// reference rows (the version mark, colours, districts) when withReference.
// Refuses an existing file. Returns false and fills error on failure (and then
// leaves no file behind).
bool CreateDatabaseFromSchema(const QString& path, QString* error = nullptr, bool withReference = true);

// Opens an SQLite file on a new QtSql connection named connectionName, with
// our SQL functions installed and a short busy timeout. The file must exist.
// On failure the connection is removed again, error is filled and an invalid
// QSqlDatabase is returned.
QSqlDatabase OpenDbConnection(const QString& connectionName, const QString& path, QString* error = nullptr);
// Closes and removes a connection made by OpenDbConnection.
void CloseDbConnection(const QString& connectionName);

// Checks that the bytes of an existing file can be an SQLite database (an
// empty file counts as one): the header and the length it announces. Fills
// error with the reason when not.
bool LooksLikeSqliteFile(const QString& path, QString* error = nullptr);

// The database to open at start-up: the stored "Db"/"CurrentDb", or on the
// first start a copy of the shipped demo database in the user's data folder
// (made unless a copy is there already; the shipped file is never written).
// programFolder: where the shipped demo is looked for (then in
// ../share/karvista); empty means the executable's folder.
QString DefaultDatabasePath(const QString& programFolder = QString());
// The shipped demo database's path, or "" when none is found.
QString ShippedDemoDatabase(const QString& programFolder = QString());
