#pragma once

#include <QString>
#include <QStringList>

// Text tests, searches, cuts, wildcard-pattern search and number reading.
// Positions are 1-based and count UTF-16 code units; 0 means "not found". The
// text "from position p" is the characters p to the end, empty past the end.
// Case-insensitive comparison folds Latin and Russian letters (Ё/ё included)
// and nothing else. Functions that match patterns throw KvError for an invalid
// pattern; ToDouble (MNumbers) failures pass through the number readers.
namespace MStrings {

// Upper and lower case of Latin and Russian letters only; every other
// character stays as it is (the length never changes).
inline char16_t UpperChar(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'\u0430' && c <= u'\u044F'))
        return static_cast<char16_t>(c - 32);
    return c == u'\u0451' ? u'\u0401' : c; // ё
}
inline char16_t LowerChar(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'\u0410' && c <= u'\u042F'))
        return static_cast<char16_t>(c + 32);
    return c == u'\u0401' ? u'\u0451' : c; // Ё
}
QString Upper(const QString& text);
QString Lower(const QString& text);

// Removes leading and trailing spaces (not tabs or line breaks).
QString Trim(const QString& text);
// The text from 1-based position pos, at most len characters (len < 0: to the
// end). Positions before 1 count from 1; past the end gives the empty text.
QString Mid(const QString& text, qsizetype pos, qsizetype len = -1);
// The first n characters (all when n exceeds the length, none when n <= 0).
QString Left(const QString& text, qsizetype n);

// 1-based position of part in text at or after 1-based position from; 0 when
// absent or part is empty.
qsizetype Find(const QString& text, const QString& part, bool caseSensitive, qsizetype from = 1);
qsizetype Find(QStringView text, QStringView part, bool caseSensitive, qsizetype from = 1);
// 1-based position of the last occurrence of part; 0 when absent.
qsizetype FindLast(const QString& text, const QString& part, bool caseSensitive);
// Every non-overlapping occurrence, left to right, replaced once; inserted text
// is not searched again; an empty part changes nothing.
QString ReplaceAll(const QString& text, const QString& part, const QString& by, bool caseSensitive);

// Whole-text match of a wildcard pattern, case-sensitive.
bool Like(const QString& text, const QString& pattern);
// Whole-text match with both sides upper-cased.
bool LikeNoCase(const QString& text, const QString& pattern);

bool StartsWith(const QString& text, const QString& prefix, bool caseSensitive);
bool StartsWithAny(const QString& text, const QStringList& prefixes);
bool EndsWith(const QString& text, const QString& suffix, bool caseSensitive);
bool EndsWithAny(const QString& text, const QStringList& suffixes);
bool Contains(const QString& text, const QString& part, bool caseSensitive);
bool ContainsAny(const QString& text, const QStringList& parts);
// Asked for every character of many searches, so defined here to be inlined.
inline bool IsLatinLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
}
inline bool IsRussianLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'А' && u <= u'я') || u == u'Ё' || u == u'ё';
}
inline bool IsDigitChar(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}
// False for the empty text; otherwise whether its first character is a letter
// (or a digit when allowDigits).
bool IsWordChar(const QString& text, bool allowDigits);
bool IsWordChar(QChar c, bool allowDigits);
bool HasWildcards(const QString& text);
QString TextBefore(const QString& text, const QString& separator, bool caseSensitive);
QString TextAfterLast(const QString& text, const QString& separator, bool caseSensitive);
// Overlapping occurrences count ("ааа" holds "аа" twice).
int CountOf(const QString& text, const QString& part, bool caseSensitive);
QString RemoveParts(const QString& text, bool caseSensitive, const QStringList& parts);
QString CutSuffix(const QString& text, const QStringList& suffixes);
qsizetype FirstNonNumberPos(const QString& text, bool allowDecimal);
qsizetype LastNonNumberPos(const QString& text, bool allowDecimal);
// The position of the first listed part that occurs at all (list order, not
// the leftmost of all).
qsizetype PosOfAny(const QString& text, bool caseSensitive, const QStringList& parts);
// Where a match of pattern (followed by any run) begins, from the second
// character on: a match that can only begin at position 1 is not reported.
qsizetype LikePos(const QString& text, const QString& pattern, bool caseSensitive);
// LikePos that starts looking at 1-based position from (never before 2): for
// loops that know no match can begin before the one they just handled.
qsizetype LikePosFrom(const QString& text, const QString& pattern, bool caseSensitive, qsizetype from);
qsizetype LikePosAny(const QString& text, bool caseSensitive, const QStringList& patterns);
// Inserts a space after the 1-based place of every match LikePos
// (case-insensitive) finds, until it finds none. For patterns whose first
// element takes no space and whose later elements refuse a space where the
// inserted one could land; one pass over the text does it.
void SpaceAfterEach(QString& text, const QString& pattern);
QString RemoveLike(const QString& text, const QStringList& patterns);
QString TidyPunctuation(const QString& text, int times);
// Whether TidyPunctuation would find any of its pairs in text.
bool HasTidyPairs(const QString& text);
int CountDigits(const QString& text);
// The number at the start (end) of text as digits, thousands expanded; empty
// when there is none. Throws KvError when a figure with separators does not
// read as a number.
QString LeadingNumber(const QString& text, bool inThousands);
QString TrailingNumber(const QString& text, bool inThousands);
QString JoinDigitGroups(const QString& text);
QString LastWord(const QString& text);
QString WordAround(const QString& text, const QString& part);

} // namespace MStrings
