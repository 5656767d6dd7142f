#pragma once

#include "db/DbEngine.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QString>

#include <memory>

class QSqlDatabase;
typedef struct pg_conn PGconn;

// A collection on a PostgreSQL server: the engine behind Statement and
// Transaction on a QPSQL connection (engineOf chooses it by the driver), and
// what only the server has.
//
// The SQL the program writes is SQLite's dialect where the two differ in
// spelling only; the engine takes care of these:
//  - parameters "?", "?N", ":name" and "@name" become the server's "$N",
//    numbered as SQLite numbers them (outside quoted texts, dollar-quoted
//    texts, comments and "::" casts);
//  - SQLite compares names without regard to ASCII case, quoted or not; the
//    server folds only unquoted ones. The tables and columns of a collection
//    on the server are made with unquoted (so lower-case) names, and the
//    engine folds the ASCII letters of every double-quoted name it is given,
//    so "Phone1" and Phone1 both name the column phone1 there. Names read
//    back (a result's column names) are the folded ones.
//  - codes of failures are SQLite's result codes for the kinds the program
//    tells apart (a constraint, a value the column cannot take as
//    SQLITE_MISMATCH, busy, I/O); SQLITE_ERROR for the rest. The text is the
//    server's message.
// Values are read as SQLite gives them: integers (and bool, as 1/0) as
// Integer, float8/float4 as Float, numeric as Integer when it has no
// fraction (as SQLite's NUMERIC affinity stores it), else Float; bytea as
// Blob; everything else as Text.

// The SQL with our parameters translated to the server's, and the name
// of each position (empty for "?" and "?N").
struct ServerSql
{
    QByteArray sql;
    int parameterCount = 0;
    QByteArrayList names; // names[i]: of position i+1, with its prefix (":k")
};
ServerSql toServerSql(QByteArrayView sql);

// The libpq connection of an open QPSQL connection, or null.
PGconn* pgHandle(const QSqlDatabase& db);

// The engine on a connection the caller holds (not owned); null for null.
std::unique_ptr<Engine> postgresEngine(PGconn* conn);
// The engine of an open QPSQL connection; null for any other.
std::unique_ptr<Engine> postgresEngineOf(const QSqlDatabase& con);
