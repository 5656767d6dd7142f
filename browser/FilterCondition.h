#pragma once

#include "browser/core/AdColumn.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// One row of tblAdFilters, as stored.
struct FilterRow
{
    qint64 ID = 0;
    bool TurnOn = false;
    QString Conj;
    QString LeftBracket;
    QString Field;
    QString Op;
    QString Value;
    QString RightBracket;
};

// What the builder made of the enabled filter rows.
struct FilterCondition
{
    enum class Status {
        Ok,                // text is the condition ("" when nothing restricts the list)
        UnknownField,      // a row names no column: the list goes unfiltered
        UnbalancedBrackets // the user is told; the list shows no rows
    };
    Status status = Status::Ok;
    QString text;

    // The condition to put after WHERE; empty for no WHERE at all.
    QString where() const;
};

// The message of an unbalanced filter list, shown with the error icon.
QString unbalancedBracketsMessage();

// Builds the body of a WHERE clause on tblAd from the filter rows (in the
// given order, normally ascending ID) against the grid's columns. Values go in
// only as quoted literals (quote doubled) or as checked number literals; the
// conjunction, the brackets and the operator are taken only from their fixed
// vocabularies, the operator in any letter case. Numbers and dates are read
// in locale (dates day first). Text comparisons (=, <>, <, >, <=, >=) go
// through kvfold() on both sides; LIKE forms rely on the connection's like(). Pure: the same input always gives the
// same text.
FilterCondition buildFilterCondition(const QList<FilterRow>& rows, const AdCatalogue& catalogue,
                                     const QLocale& locale = QLocale::system());

// The condition of one row on column, with op as stored (no blanks needed).
// Returns nothing when the row contributes no condition (an empty value with
// an operator that has no meaning for it); the brackets are then the caller's.
std::optional<QString> rowCondition(const QString& leftBracket, const AdColumn& column, const QString& op,
                                    const QString& value, const QString& rightBracket,
                                    const QLocale& locale = QLocale::system());

// An operator as stored, in the spelling of the drop-down when it is one of
// its operators in any letter case ("Like" is "LIKE", "содержит" is
// "Содержит"); otherwise the stored text with its blanks trimmed.
QString canonicalOperator(const QString& stored);

// The rows of tblAdFilters in ascending ID. Empty (and error filled) when the
// table cannot be read.
QList<FilterRow> readFilterRows(const QSqlDatabase& db, QString* error = nullptr);

// A column name as it goes into SQL: as it is when it is a plain name, else
// between double quotes with each double quote doubled.
QString sqlColumnName(const QString& dataField);

// text as an SQL string literal: between apostrophes, each apostrophe doubled.
QString sqlLiteral(const QString& text);

// A value the user typed, read as a number in locale (or with a point). The
// result is an SQL number literal: a whole number as typed, otherwise the
// value read written out with a point. Digit groups split by blanks ("1 500")
// read alike in every locale; a comma is the decimal separator where the
// locale has it so ("1,500" is 1.5 in Russian, 1500 in English) and a
// decimal comma otherwise only when it cannot be a group separator ("2,75").
// Nothing when it is not a finite number.
std::optional<QString> numberLiteral(const QString& text, const QLocale& locale = QLocale::system());
// The same, as a value.
std::optional<double> readNumber(const QString& text, const QLocale& locale = QLocale::system());

// A stored number as text in locale with every digit it holds (the shortest
// text that reads back as the same value), without digit groups; far from one
// (1e21 and more, under 1e-6) in exponent form.
QString numberText(double value, const QLocale& locale);

// A date the user typed, day first ("01.05.2004", "1.5.04 12:30", also
// "2004-05-01 12:30:00"). Two-digit years 00-29 are 20xx, 30-99 19xx. A time
// part is optional. Nothing when it is no valid date.
std::optional<QDateTime> readUserDate(const QString& text);
