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

// The columns of a table in the table's order (PRAGMA table_info; on a
// server its catalogue, in the file's spelling and declarations). Text is
// VARCHAR/CHAR(n), yes/no INTEGER (the key ID is Key), dates TEXT/DATE/DATETIME,
// everything else a number. Empty when the table does not exist.
QList<TableColumn> tableColumns(const QSqlDatabase& con, const QString& table);

// Columns of tblAd the upkeep leaves alone: ID, Ad, Newspaper, PubDate,
// UserNotes, AddTime, Favorites, what the extractor knew (CityCode,
// SourceUrl) and every "UDF..." column (any letter case).
bool isNeverTouchedColumn(const QString& name);
