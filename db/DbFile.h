#pragma once

#include <QString>

class QSqlDatabase;

// The text of db/schema.sql and of the reference rows (db/reference.sql), as
// built into the program.
QString schemaSql();
QString referenceSql();

// Creates a new database file at path from the schema, followed by the
// reference rows (the version mark, colours, districts) when withReference,
// with pages of 16 KiB.
// Refuses an existing file. Returns false and fills error on failure (and then
// leaves no file behind).
bool createDatabaseFromSchema(const QString& path, QString* error = nullptr, bool withReference = true);

// Opens an SQLite file on a new QtSql connection named connectionName, with
// our SQL functions installed and a short busy timeout. The file must exist.
// A server's address (db/ServerAddress.h) opens a connection to the server
// instead (readOnly does not apply; the password from ~/.pgpass).
// On failure the connection is removed again, error is filled and an invalid
// QSqlDatabase is returned.
// readOnly: the file is opened for reading only (nothing can write it through
// this connection).
QSqlDatabase openDbConnection(const QString& connectionName, const QString& path, QString* error = nullptr,
                              bool readOnly = false);
// How long a statement waits for a file another connection holds busy before
// it reports "database is locked".
constexpr int kBusyTimeoutMs = 5000;
// Closes and removes a connection made by OpenDbConnection.
void closeDbConnection(const QString& connectionName);

// Checks that the bytes of an existing file can be an SQLite database (an
// empty file counts as one): the header and the length it announces. Fills
// error with the reason when not.
bool looksLikeSqliteFile(const QString& path, QString* error = nullptr);

// On a read-only connection: temporary copies of the tables the window
// writes while one browses (the filter rows, the settings), which hide the
// file's own for this connection, so that filters, sort orders and layouts
// work and go with the connection. False with error when they cannot be made.
bool shadowBrowsingTables(const QSqlDatabase& con, QString* error = nullptr);

// Brings a file of the current version made by an earlier release up to
// the schema: adds to tblAd the columns added since that it lacks, and
// creates each table of schema.sql it lacks with its indexes and its rows of
// reference.sql, all in one transaction. False with error filled when the
// file refused them (nothing is added then).
bool addMissingAdColumns(const QSqlDatabase& con, QString* error = nullptr);

// Whether the file was made by an earlier version, which stored ads
// shortened to 255 characters: its tblAd declares Ad with that size.
bool declaresShortAds(const QSqlDatabase& con);
// Marks such a file, when this version opens it for the first time, with
// where its whole ad texts begin (DbSettings::wholeAdsFromKey): the ID after
// the highest there. Nothing for a newer file; a failure is dropped.
void markWholeAds(const QSqlDatabase& con);

// A quick structural check of the file behind con (PRAGMA quick_check),
// stopped after budgetMs for a big file (which then counts as whole). False
// with the engine's finding in error for a damaged file or a failing read.
bool quickCheckPasses(const QSqlDatabase& con, int budgetMs, QString* error = nullptr);
// How long the structural check on open may take; a bigger file is checked
// by its reads.
constexpr int kQuickCheckBudgetMs = 2000;

// The message for a write (or read) of the file path that the engine refused:
// the file, what happened in words, and the engine's own text.
QString dbFailureText(const QString& path, int sqliteCode, const QString& engineText, bool reading = false);

// Reads the schema of the file behind con; false with DbFailureText in
// error when the file cannot be read now (busy, damaged). Tells a busy file
// from one that is no ad database: notDatabase tells a file that is no SQLite
// database at all.
bool schemaReadable(const QSqlDatabase& con, const QString& path, QString* error = nullptr,
                    bool* notDatabase = nullptr);

// What every open of a database checks before the file is used, the
// window's and each command's alike: the schema can be read (as
// schemaReadable) and the quick structural check finds no damage. False
// with the reason in error; a damaged file is said as the window says it,
// "Не удалось открыть файл БД PATH: файл базы данных повреждён (...)".
bool databaseFileUsable(const QSqlDatabase& con, const QString& path, QString* error = nullptr,
                        bool* notDatabase = nullptr);

// The database to open at start-up: the stored "Db"/"CurrentDb", or on the
// first start a copy of the shipped demo database in the user's data folder
// (made unless a copy is there already; the shipped file is never written).
// programFolder: where the shipped demo is looked for (then in
// ../share/karvista); empty means the executable's folder.
QString defaultDatabasePath(const QString& programFolder = QString());
// The shipped demo database's path, or "" when none is found.
QString shippedDemoDatabase(const QString& programFolder = QString());
