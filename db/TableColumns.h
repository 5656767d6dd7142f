#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One column of a table as the file declares it.
struct TableColumn
{
    enum class Kind { Text, Number, YesNo, Date, Key };
    QString name;
    QString declaredType;
    Kind kind = Kind::Text;
    int size = 0; // declared size of a text column (VARCHAR(n)); 0 when none, and for Ad
};

// A column as the table declares it, on either engine: on a server the
// name as schema.sql spells it (the server keeps names in lower case; the
// user's columns are UDF1, UDF2, ...) and the type in SQLite's spelling of
// the server's (BIGINT INTEGER, DOUBLE PRECISION REAL, VARCHAR(n), TEXT).
struct DeclaredColumn
{
    QString name;
    QString decl;
    bool notNull = false;
    QString dflt; // the default's SQL, empty for none
    bool primaryKey = false;
};
QList<DeclaredColumn> declaredColumns(const QSqlDatabase& con, const QString& table);
// The spelling of schema.sql for a table's or a column's name read back in
// lower case from a server (name empty: the table's own); the user's
// columns as UDF1, UDF2, ...; any other name as it is.
QString schemaSpelling(const QString& table, const QString& name);

// The columns of a table in the table's order (declaredColumns). Text is
// VARCHAR/CHAR(n), yes/no INTEGER (the key ID is Key), dates TEXT/DATE/DATETIME,
// everything else a number. Empty when the table does not exist.
QList<TableColumn> tableColumns(const QSqlDatabase& con, const QString& table);

// Columns of tblAd the upkeep leaves alone: ID, Ad, Newspaper, PubDate,
// UserNotes, AddTime, Favorites, what the extractor knew (CityCode,
// SourceUrl) and every "UDF..." column (any letter case).
bool isNeverTouchedColumn(const QString& name);
