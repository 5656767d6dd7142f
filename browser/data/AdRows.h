#pragma once

#include <QList>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

// How a column's stored value is written for a reader: as the ad grid shows it.
enum class CellFormat {
    Text,
    Number,
    Date,     // stored "YYYY-MM-DD", shown dd.MM.yyyy
    DateTime, // stored "YYYY-MM-DD HH:MM:SS", shown dd.MM.yyyy hh:mm
    YesNo,    // non-zero is yes: "Да" / "Нет"
};

struct OutColumn
{
    QString caption;
    QString dataField; // a column of tblAd, from the schema or the column list
    CellFormat format = CellFormat::Text;
};

// The ads to read: the columns in the order they are written, the condition
// of the filter rows (without WHERE; its values bound in order), the ORDER BY
// body, and, when not empty, the IDs of the only rows to take: they come in
// the order of that list (the grid's order), and orderBy is not used.
struct AdQuery
{
    QList<OutColumn> columns;
    QString where;
    QVariantList whereValues;
    QString orderBy = QStringLiteral("ID");
    QList<qint64> ids;
    // How numbers and dates are written: numbers in locale (the grid's,
    // decimal comma in Russian; the C locale's point by default), dates as
    // the grid shows them, or with isoDates as ISO 8601 ("2004-03-12",
    // "2004-03-12 14:30:00").
    QLocale locale = QLocale::c();
    bool isoDates = false;
};

// A column name for SQL: between double quotes, inner quotes doubled.
QString quoteIdentifier(const QString& name);

// The text of one stored value in the format of its column; a Null is "".
// Numbers in locale, dates as the grid shows them or, with isoDates, as ISO 8601.
QString formatCell(const QVariant& value, CellFormat format, const QLocale& locale = QLocale::c(),
                   bool isoDates = false);

// The statement of query: its columns in order, the condition, the order
// (the IDs' order when it lists IDs). *idList is the JSON array of the IDs to
// bind first ("" when none); the condition's values follow it.
// On a server (server) the ID list is a jsonb array and NULLs sort as SQLite sorts them.
QString adRowsSql(const AdQuery& query, QString* idList, bool server = false);

// Whether db is a collection on a server.
bool isServerConnection(const QSqlDatabase& db);
// The ORDER BY terms of the ads' order (ID when none), NULLs placed as SQLite places them.
QString adOrderBy(const QString& orderBy, bool server);

// Runs the query and hands every row, formatted, to onRow (which returns false
// to stop). Returns false with *error filled when the statement fails.
bool readAdRows(const QSqlDatabase& db, const AdQuery& query, const std::function<bool(const QStringList&)>& onRow,
                QString* error);
