#pragma once

#include <QString>

// Small readings of ad text shared by several properties of the ad object:
// the spaces web pages copy, the country code before a telephone number, the
// marks that tell a figure is a year, a price or a mileage, the words that deny
// what follows them and the sale words that open an ad. Positions are 0-based.
namespace AdMarks {

// The no-break space, the figure space and the narrow no-break space read as
// plain spaces.
void PlainSpaces(QString& text);

// Removes the country code "+7" (and one space or hyphen after it) before a
// number or an opening parenthesis; where a figure stood right before it, the
// numbers are kept apart by ", ".
QString DropCountryCode(const QString& text);

// Whether text from i on, after optional spaces, begins (case-insensitively)
// with a word of the given kinds.
enum Kind : unsigned { Year = 1, Currency = 2, Km = 4 };
bool MarkFollows(const QString& text, qsizetype i, unsigned kinds);

// Whether the whole word "не" or "без" stands right before i (spaces between).
bool DeniedBefore(const QString& text, qsizetype i);

// Whether the whole word "нет" follows from i on in the same clause (before
// the next ",", "." or ";").
bool DeniedAfter(const QString& text, qsizetype i);

// Where the ad's first word stands once the sale words that often open an ad
// ("продам", "срочно", "а/м", ...) and their punctuation are passed.
qsizetype SaleWordsEnd(const QString& text);

// Where the telephone mark ("т." before anything but a letter or "-", or the word
// "тел", after a character that is no letter or digit) stands first; -1 when
// none.
qsizetype PhoneMarkPos(const QString& text);

// Whether the word at i (case-insensitive) is part, with a letter right after
// it counting as part of the same word when wholeWord.
bool WordAt(const QString& text, qsizetype i, QStringView part, bool wholeWord = false);

} // namespace AdMarks
