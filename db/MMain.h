#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <exception>

class QSqlRecord;

// The status line, the error reporter and the responsive wait, shared by every
// part of the program. They talk to the user through userIo().

// Puts a message on the status line. pause: seconds to wait after it (not when
// typed); typed: written out two characters at a time; bold: the line's font.
void ShowStatus(const QString& text, double pause = 0, bool typed = false, bool bold = false);

// Reports an error caught by a handler: default pointer, the error box
// "ERROR" [" in " + context] ": " + description (silent for the cancelled
// conditions), then "Готово" on the status line.
void ShowError(const QString& context, const std::exception& error);
// The same for an error known only by its number and description.
void ShowError(const QString& context, int number, const QString& description);

// Lets window events run until more than seconds have passed on a monotonic
// clock; runs them at least once.
void Wait(double seconds);

// --- SQL and value helpers -------------------------------------------------

// Runs one statement on the open database (Db().Con()) and returns the first
// field of the first row, or an invalid QVariant when it yields no row (INSERT,
// UPDATE, ...). binds are bound to the statement's '?' in order: every value
// that comes from outside goes in this way. Errors of the engine (and a call
// with no database open) are thrown as KvError(KvError::Kind::Database).
QVariant GetScalar(const QString& sql);
QVariant GetScalar(const QString& sql, const QVariantList& binds);

// SQL text literal of a value: enclosed in apostrophes, an apostrophe inside
// doubled; null gives ''. Only for conditions that must exist as text (shown
// or stored); statements bind their values instead.
QString SqlText(const QVariant& value);
// A table or column name in double quotes, an embedded double quote doubled.
QString SqlName(const QString& name);
// Date literal delimiter + "YYYY-MM-DD" + delimiter of a date, or of a text
// that reads as one (ISO, dd.MM.yyyy, dd.MM.yy; two-digit years 00-29 are
// 20xx, 30-99 19xx); otherwise the empty text.
QString SqlDate(const QVariant& value, const QString& delimiter);
// The same with " HH:MM:SS" (zero-padded) after the date.
QString SqlDateTime(const QVariant& value, const QString& delimiter);
// The value's text, or the default's text when the value is null or empty.
QString Nz(const QVariant& value, const QVariant& defaultValue = QVariant());
// Whether the record has a field of exactly that name (case-sensitive).
bool HasField(const QSqlRecord& record, const QString& fieldName);
