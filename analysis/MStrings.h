#pragma once

#include <QString>
#include <QStringList>

// Text tests, searches, cuts, wildcard-pattern search and number reading.
// Positions are 1-based and count UTF-16 code units; 0 means "not found". The
// text "from position p" is the characters p to the end, empty past the end.
// Case-insensitive comparison folds Latin and Russian letters (Ё/ё included)
// and nothing else. Functions that match patterns throw KvError for an invalid
// pattern; toDouble (NumberFunctions) failures pass through the number readers.
namespace TextFunctions {

// Upper and lower case of Latin and Russian letters only; every other
// character stays as it is (the length never changes).
inline char16_t upperChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'\u0430' && c <= u'\u044F'))
        return static_cast<char16_t>(c - 32);
    return c == u'\u0451' ? u'\u0401' : c; // ё
}
inline char16_t lowerChar(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'\u0410' && c <= u'\u042F'))
        return static_cast<char16_t>(c + 32);
    return c == u'\u0401' ? u'\u0451' : c; // Ё
}
QString upper(const QString& text);
QString lower(const QString& text);

// Removes leading and trailing spaces (not tabs or line breaks).
QString trim(const QString& text);
// The text from 1-based position pos, at most len characters (len < 0: to the
// end). Positions before 1 count from 1; past the end gives the empty text.
QString mid(const QString& text, qsizetype pos, qsizetype len = -1);
// The first n characters (all when n exceeds the length, none when n <= 0).
QString left(const QString& text, qsizetype n);

// 1-based position of part in text at or after 1-based position from; 0 when
// absent or part is empty.
qsizetype find(const QString& text, const QString& part, bool caseSensitive, qsizetype from = 1);
qsizetype find(QStringView text, QStringView part, bool caseSensitive, qsizetype from = 1);
// 1-based position of the last occurrence of part; 0 when absent.
qsizetype findLast(const QString& text, const QString& part, bool caseSensitive);
// Every non-overlapping occurrence, left to right, replaced once; inserted text
// is not searched again; an empty part changes nothing.
QString replaceAll(const QString& text, const QString& part, const QString& by, bool caseSensitive);

// Whole-text match of a wildcard pattern, case-sensitive.
bool like(const QString& text, const QString& pattern);
// Whole-text match with both sides upper-cased.
bool likeNoCase(const QString& text, const QString& pattern);

bool startsWith(const QString& text, const QString& prefix, bool caseSensitive);
bool startsWithAny(const QString& text, const QStringList& prefixes);
bool endsWith(const QString& text, const QString& suffix, bool caseSensitive);
bool endsWithAny(const QString& text, const QStringList& suffixes);
bool contains(const QString& text, const QString& part, bool caseSensitive);
bool containsAny(const QString& text, const QStringList& parts);
// Asked for every character of many searches, so defined here to be inlined.
inline bool isLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
inline bool isRussianLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
}
inline bool isDigitChar(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
// False for the empty text; otherwise whether its first character is a letter
// (or a digit when allowDigits).
bool isWordChar(const QString& text, bool allowDigits);
bool isWordChar(QChar c, bool allowDigits);
bool hasWildcards(const QString& text);
QString textBefore(const QString& text, const QString& separator, bool caseSensitive);
QString textAfterLast(const QString& text, const QString& separator, bool caseSensitive);
// Overlapping occurrences count ("ааа" holds "аа" twice).
int countOf(const QString& text, const QString& part, bool caseSensitive);
QString removeParts(const QString& text, bool caseSensitive, const QStringList& parts);
QString cutSuffix(const QString& text, const QStringList& suffixes);
qsizetype firstNonNumberPos(const QString& text, bool allowDecimal);
qsizetype lastNonNumberPos(const QString& text, bool allowDecimal);
// The position of the first listed part that occurs at all (list order, not
// the leftmost of all).
qsizetype posOfAny(const QString& text, bool caseSensitive, const QStringList& parts);
// Where a match of pattern (followed by any run) begins, from the second
// character on: a match that can only begin at position 1 is not reported.
qsizetype likePos(const QString& text, const QString& pattern, bool caseSensitive);
// LikePos that starts looking at 1-based position from (never before 2): for
// loops that know no match can begin before the one they just handled.
qsizetype likePosFrom(const QString& text, const QString& pattern, bool caseSensitive, qsizetype from);
qsizetype likePosAny(const QString& text, bool caseSensitive, const QStringList& patterns);
// Inserts a space after the 1-based place of every match LikePos
// (case-insensitive) finds, until it finds none. For patterns whose first
// element takes no space and whose later elements refuse a space where the
// inserted one could land; one pass over the text does it.
void spaceAfterEach(QString& text, const QString& pattern);
QString removeLike(const QString& text, const QStringList& patterns);
QString tidyPunctuation(const QString& text, int times);
// Whether TidyPunctuation would find any of its pairs in text.
bool hasTidyPairs(const QString& text);
int countDigits(const QString& text);
// The number at the start (end) of text as digits, thousands expanded; empty
// when there is none. Throws KvError when a figure with separators does not
// read as a number.
QString leadingNumber(const QString& text, bool inThousands);
QString trailingNumber(const QString& text, bool inThousands);
QString joinDigitGroups(const QString& text);
QString lastWord(const QString& text);
QString wordAround(const QString& text, const QString& part);

} // namespace TextFunctions
