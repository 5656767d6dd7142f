#pragma once

#include <QString>
#include <QVarLengthArray>

#include <algorithm>

#include "analysis/CharScan.h"

// Small readings of ad text shared by several properties of the ad object:
// the spaces web pages copy, the country code before a telephone number, the
// marks that tell a figure is a year, a price or a mileage, the words that deny
// what follows them and the sale words that open an ad. Positions are 0-based.
namespace AdMarks {

// The no-break space, the figure space and the narrow no-break space read as
// plain spaces.
void plainSpaces(QString& text);

// Removes the country code "+7" (and one space or hyphen after it) before a
// number or an opening parenthesis; where a figure stood right before it, the
// numbers are kept apart by ", ".
QString dropCountryCode(const QString& text);

// Whether text from i on, after optional spaces, begins (case-insensitively)
// with a word of the given kinds.
enum Kind : unsigned { Year = 1, Currency = 2, Km = 4 };
bool markFollows(const QString& text, qsizetype i, unsigned kinds);

// Whether the whole word "не" or "без" stands right before i (spaces between).
bool deniedBefore(const QString& text, qsizetype i);

// Whether the whole word "нет" follows from i on in the same clause (before
// the next ",", "." or ";").
bool deniedAfter(const QString& text, qsizetype i);

// Where the ad's first word stands once the sale words that often open an ad
// ("продам", "срочно", "а/м", ...) and their punctuation are passed.
qsizetype saleWordsEnd(const QString& text);

// Where the telephone mark ("т." before anything but a letter or "-", or the word
// "тел", after a character that is no letter or digit) stands first; -1 when
// none.
qsizetype phoneMarkPos(const QString& text);

// Where word first stands as a whole word (no letter on either side) from
// from on, case-insensitively unless caseSensitive; -1 when nowhere.
qsizetype wholeWordPos(const QString& text, QStringView word, qsizetype from = 0, bool caseSensitive = false);

// Whether the word at i (case-insensitive) is part, with a letter right after
// it counting as part of the same word when wholeWord.
bool wordAt(const QString& text, qsizetype i, QStringView part, bool wholeWord = false);

// Whether c is a Russian letter of the 32 of either case (not Ё).
inline bool isBasicRussian(char16_t c)
{
    return c >= u'\u0410' && c <= u'\u044F';
}

// Inserts a space after the first character of every place, from index 1
// on, that next finds: next(text, n, from) is the first place at or after
// from (n when none). The places are those of the text as given, so one pass
// does it.
template <typename Next> void spaceAfterEach(QString& text, Next next)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = next(t, n, 1);
    if (i >= n)
        return;
    // The places first; then the text is written once, spaces and all.
    QVarLengthArray<qsizetype, 64> places;
    for (; i < n; i = next(t, n, i + 1))
        places.append(i);
    QString r(n + places.size(), Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(r.data());
    qsizetype from = 0; // copied up to here
    for (const qsizetype place : places) {
        o = std::copy(t + from, t + place + 1, o);
        *o++ = u' ';
        from = place + 1;
    }
    std::copy(t + from, t + n, o);
    text = std::move(r);
}

// A Russian letter, a "," or "." and a Russian letter (either case).
struct PointInWord
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        for (qsizetype q = findEitherChar(t, from + 1, n - 1, u',', u'.'); q < n - 1;
             q = findEitherChar(t, q + 1, n - 1, u',', u'.')) {
            if (isBasicRussian(t[q - 1]) && isBasicRussian(t[q + 1]))
                return q - 1;
        }
        return n;
    }
};

// The places of PointInWord one on: the space goes after the point. Tidied,
// the text is the same as with PointInWord's space (" ." and " ," become ". "
// and ", "), and neither space nor point makes a pair the tidying looks for,
// so a text with none of them needs no tidying after it.
struct PointInWordAfter
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        // Places of PointInWord from from - 1 on, but never at index 0 (the
        // first search) and never right after a place (a letter, not a
        // point, stands after each point).
        const qsizetype i = PointInWord()(t, n, std::max<qsizetype>(1, from - 1));
        return i < n ? i + 1 : n;
    }
};

// A "," or "." before a Russian letter (either case), a comma or a digit.
struct PointBeforeWord
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        for (qsizetype q = findEitherChar(t, from, n - 1, u',', u'.'); q < n - 1;
             q = findEitherChar(t, q + 1, n - 1, u',', u'.')) {
            const char16_t c = t[q + 1];
            if (isBasicRussian(c) || c == u',' || (c >= u'0' && c <= u'9'))
                return q;
        }
        return n;
    }
};

// A digit with a Russian letter (either case) right after it.
struct DigitBeforeLetter
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        for (qsizetype q = findInRanges(t, from, n - 1, u'0', u'9', u'0', u'9'); q < n - 1;
             q = findInRanges(t, q + 1, n - 1, u'0', u'9', u'0', u'9')) {
            if (isBasicRussian(t[q + 1]))
                return q;
        }
        return n;
    }
};

// The places of either finder, in order: one pass inserts the spaces of both
// when neither finder's spaces make or spoil a place of the other (as with
// PointInWord or PointInWordAfter, whose spaces go beside a point between
// letters, and DigitBeforeLetter).
template <typename A, typename B> struct EitherOf
{
    A a;
    B b;
    // The next place of each at or after the last from; each finder looks
    // again only once its place is passed.
    mutable qsizetype nextA = -1, nextB = -1;
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        if (nextA < from)
            nextA = a(t, n, from);
        if (nextB < from)
            nextB = b(t, n, from);
        return std::min(nextA, nextB);
    }
};

} // namespace AdMarks
