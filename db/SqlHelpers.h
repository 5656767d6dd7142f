#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

class QSqlDatabase;
class QSqlError;
class QSqlRecord;

// SQL and value helpers.

// Runs one statement on con and returns the first field of the first row,
// or an invalid QVariant when it yields no row (INSERT, UPDATE, ...). binds
// are bound to the statement's '?' in order: every value that comes from
// outside goes in this way. Errors of the engine (and a connection that is
// not open) are thrown as KvError(KvError::Kind::Database).
QVariant runForFirstValue(const QSqlDatabase& con, const QString& sql, const QVariantList& binds = {});

// SQL text literal of a value: enclosed in apostrophes, an apostrophe inside
// doubled; null gives ''. Only for conditions that must exist as text (shown
// or stored); statements bind their values instead.
QString sqlText(const QVariant& value);
// A table or column name in double quotes, an embedded double quote doubled.
QString sqlName(const QString& name);
// Date literal delimiter + "YYYY-MM-DD" + delimiter of a date, or of a text
// that reads as one (ISO, dd.MM.yyyy, dd.MM.yy; two-digit years 00-29 are
// 20xx, 30-99 19xx); otherwise the empty text.
QString sqlDate(const QVariant& value, const QString& delimiter);
// The same with " HH:MM:SS" (zero-padded) after the date.
QString sqlDateTime(const QVariant& value, const QString& delimiter);
// The value's text, or the default's text when the value is null or empty.
QString textOrDefault(const QVariant& value, const QVariant& defaultValue = QVariant());
// Whether the record has a field of exactly that name (case-sensitive).
bool hasField(const QSqlRecord& record, const QString& fieldName);

// Whether a failed QSqlQuery was refused for the row's content (a
// constraint): SQLite's code, or the server's class 23 of SQLSTATE.
bool isConstraintRefusal(const QSqlError& error);

// ORDER BY terms with NULL placed as SQLite places it (the smallest value:
// first going up, last going down), for a server, which places it the other
// way round unless told: each term without NULLS gets NULLS FIRST, or NULLS
// LAST after DESC.
QString orderWithSqliteNulls(const QString& orderBy);
