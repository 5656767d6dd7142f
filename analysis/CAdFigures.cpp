// Model, price, year and mileage of CAd.
#include "analysis/CAd.h"

#include "analysis/KvError.h"
#include "analysis/MNumbers.h"
#include "analysis/MStrings.h"

using namespace MStrings;
using namespace Qt::Literals::StringLiterals;

namespace {

// Positions from the LikePos family count from 1 while QString::insert counts from 0, so inserting
// at p lands right after the p-th character. The bound matters at the end: QString::insert past
// the length would pad the gap with spaces.
void insertAfter(QString& text, qsizetype p, const QString& s)
{
    text.insert(qBound<qsizetype>(0, p, text.size()), s);
}

// Inserts a space after every match start of pattern until none is left.
// Every pattern given here is a few fixed characters (then "*") whose later
// characters refuse a space where one could land: a match starting before p
// would have to hold the new space in such a place, so the search goes on
// from p + 1 with the same result as starting over.
void spaceAfterEach(QString& text, const QString& pattern)
{
    for (qsizetype p = LikePos(text, pattern, false); p > 0; p = LikePosFrom(text, pattern, false, p + 1))
        insertAfter(text, p, u" "_s);
}

bool isDigitsOnly(const QString& s)
{
    // Refusing the empty text lets Price turn a missing figure into "NULL" rather than return
    // nothing.
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!IsDigitChar(c))
            return false;
    }
    return true;
}

// Year and Distance finish here, so a figure that does not convert becomes "NULL" instead of a
// KvError for their callers. The text passes through a double: leading zeros go and a fraction is
// rounded, "1,5" to "2".
QString wholeNumberOrNull(const QString& s)
{
    if (s.isEmpty())
        return u"NULL"_s;
    try {
        return MNumbers::RoundedText(MNumbers::ToDouble(s));
    } catch (const KvError&) {
        return u"NULL"_s;
    }
}

} // namespace

namespace {

// The model from the text's first words; chance: whether the ad is from the
// paper that may head its ads with the make.
QString modelOf(const QString& ad, bool chance)
{
    QString s = ad;
    if (StartsWith(s, u"продаю"_s, false))
        s = Trim(Mid(s, 7));
    // Tested after the first cut, so "Продаю ам ВАЗ" loses both openings.
    if (StartsWith(s, u"ам "_s, false))
        s = Mid(s, 4);

    // Each pattern is an opening word of k + 2 letters and a space. Joining that word to the next
    // keeps make and number together when the model is later cut at the first space: "ваз 2107
    // белый" fits k = 1, s[3] becomes a hyphen and the model is "ВАЗ-2107".
    static const QStringList joins = {
        u"[а-я,a-z][а-я,a-z] *"_s,
        u"[а-я][а-я][а-я] *"_s,
        u"[а-я][а-я][а-я][а-я] *"_s,
        u"[а-я][а-я][а-я][а-я][а-я] *"_s,
        u"[а-я][а-я][а-я][а-я][а-я][а-я] *"_s,
        u"[а-я][а-я][а-я][а-я][а-я][а-я][а-я] *"_s,
        u"[а-я][а-я][а-я][а-я][а-я][а-я][а-я][а-я] *"_s,
    };
    // Like is case-sensitive, so a lower-cased copy is matched; Lower keeps the length, so the
    // index fits s as well.
    const QString lower = Lower(s);
    for (qsizetype k = 0; k < joins.size(); ++k) {
        if (Like(lower, joins.at(k))) {
            s[k + 2] = u'-'; // the space after the first word of k + 2 letters
            break;
        }
    }

    // Without this space "ваз-2107,белый седан" would be cut only after "белый", and the colour
    // would end up in the model.
    spaceAfterEach(s, u"[,.][а-я,0-9]*"_s);
    // Here p is the place of "г", so p + 4 is the "ф" and p + 5 the space that gives way to a
    // hyphen: "vw-гольф 3" becomes "vw-гольф-3". LikePos cannot report position 1, but a text
    // opening with "гольф 3" was already joined by the patterns above.
    if (Like(Lower(s), u"*гольф #*"_s)) {
        const qsizetype p = LikePos(s, u"гольф #*"_s, false);
        s = Left(s, p + 4) + u"-"_s + Mid(s, p + 6);
    }
    s = TidyPunctuation(s, 1);

    QString r;
    if (!chance) {
        r = TextBefore(s, u" "_s, false);
        r = RemoveParts(r, false, {u","_s, u"."_s, u":"_s});
    } else {
        // Ads of this paper may begin with the make as a heading: "ВАЗ: ВАЗ 2107, ...".
        qsizetype a = Find(s, u": "_s, true);
        if (a == 0)
            a = Find(s, u":"_s, true);
        if (a == 0)
            a = Find(s, u" "_s, true);
        // With no colon and no space in the text a stays 0 and the model is empty.
        if (a > 0) {
            const QString head = Left(s, a - 1);
            const QString part = Mid(s, a + 2);
            // The make may be repeated with other joints than in the heading: "Alfa Romeo" is also
            // recognised in "Alfa-Romeo 164" and "Alfa - Romeo 164".
            QString dashed = head;
            dashed.replace(u' ', u'-');
            QString spacedDash = head;
            spacedDash.replace(u" "_s, u" - "_s);
            if (StartsWith(part, head, false) || StartsWith(part, dashed, false)
                || StartsWith(part, spacedDash, false)) {
                r = Left(part, 25);
                qsizetype d = Find(r, u" - "_s, true);
                if (d > 0)
                    r.replace(d - 1, 3, u"-"_s);
                d = Find(r, u"- "_s, true);
                if (d > 0)
                    r.replace(d - 1, 2, u"-"_s);
                r = ReplaceAll(r, u" , "_s, u", "_s, true);
                r = RemoveParts(r, true, {u"«"_s, u"»"_s});
                // A year mark is the better place to cut, because the model may then hold spaces:
                // "ВАЗ 2107, 1995 г.в." gives y = 11, leaves "ВАЗ 2107," and, once the comma is
                // chopped, "ВАЗ 2107".
                const qsizetype y = LikePos(r, u"#### г."_s, false);
                if (y > 0) {
                    r = Trim(Left(r, y - 1));
                } else {
                    // Without a year the nearest of these marks ends the model: in "ВАЗ-2107,
                    // белый" the comma at 9 beats the space at 10. The casts to qint16 lose
                    // nothing, as r holds at most 25 characters.
                    const qsizetype cut = MNumbers::MinPositive(
                        {static_cast<qint16>(Find(r, u":"_s, true)), static_cast<qint16>(Find(r, u","_s, true)),
                         static_cast<qint16>(Find(r, u"."_s, true)), static_cast<qint16>(Find(r, u"("_s, true)),
                         static_cast<qint16>(Find(r, u" "_s, true))});
                    if (cut > 0)
                        r = Left(r, cut - 1);
                }
                while (!r.isEmpty() && !IsWordChar(r.back(), true))
                    r.chop(1);
                // A cut at a space can fall inside the make itself. "Alfa Romeo 164" shrinks to
                // "Alfa", shorter than the heading, so the heading is taken instead.
                if (head.size() >= r.size())
                    r = head;
            } else {
                r = head;
            }
            r.replace(u' ', u'-');
        }
    }
    r = RemoveParts(r, false, {u","_s, u";"_s, u":"_s});
    r = CutSuffix(r, {u"/"_s});
    return Upper(Trim(r));
}

} // namespace

QString CAd::Model()
{
    // IsAutoAd and the Model column ask for the same text's model one after
    // the other, often on two objects: the last answer of this thread is kept
    // with everything it was computed from.
    struct Last
    {
        bool valid = false;
        bool chance = false;
        QString ad;
        QString model;
    };
    // One slot per thread needs no lock and serves all CAd objects used on that thread.
    thread_local Last last;
    const bool chance = m_newspaper == u"Шанс";
    // The flag belongs to the key, since the same text can give another model when it comes from
    // the other paper.
    if (last.valid && last.chance == chance && last.ad == m_ad)
        return last.model;
    QString model = modelOf(m_ad, chance);
    last.valid = false; // in case a copy below throws
    last.ad = m_ad;
    last.chance = chance;
    last.model = model;
    last.valid = true;
    return model;
}

// Looks for a currency mark first and then reads the figure beside it. m_priceCurrency is set on
// the way and cleared at the end unless a pure digit text came out, so a currency never stays
// without a price.
QString CAd::Price()
{
    QString a = JoinDigitGroups(m_ad);
    // The match begins at the character before "у", which puts the inner space at 0-based p + 2.
    // Removing it gives the "у.е." searched for below, and as that no longer fits the pattern, the
    // loop ends.
    for (qsizetype p = LikePos(a, u"[!а-я]у. е.[!а-я]*"_s, false); p > 0;
         p = LikePos(a, u"[!а-я]у. е.[!а-я]*"_s, false))
        a.remove(p + 2, 1);
    spaceAfterEach(a, u"[!а-я, ]руб[!а-я]*"_s);

    QString currency;
    // The order is a ranking: a dollar sign anywhere wins over "у.е.", then come euro and roubles,
    // wherever they stand in the text.
    qsizetype p = FindLast(a, u"$"_s, true);
    if (p > 0) {
        currency = u"$"_s;
    } else if ((p = FindLast(a, u"у.е."_s, true)) > 0) {
        currency = u"у.е."_s;
    } else if ((p = LikePos(a, u" евро[!а-я]*"_s, false)) > 0) {
        currency = u"евро"_s;
    } else if ((p = LikePos(a, u" руб[.,л, ]*"_s, false)) > 0) {
        currency = u"руб"_s;
    }

    QString num;
    try {
        if (!currency.isEmpty()) {
            m_priceCurrency = currency;
            // a.at(p) is the character after the one at 1-based p. Only "$" can have a digit
            // there; the other marks continue with their own second character.
            if (p < a.size() && IsDigitChar(a.at(p))) {
                // The mark stands before the figure: "$2500".
                const QString w = Trim(Mid(a, p + 1, 10));
                const qsizetype end = FirstNonNumberPos(w, true);
                num = end == 0 ? w : Trim(Left(w, end - 1));
            } else {
                // At most ten characters before the mark are read, fewer near the start of the
                // text: for "2500 $" p is 6, start is 1 and w is "2500".
                const qsizetype start = qMax<qsizetype>(1, p - 10);
                QString w = Trim(Mid(a, start, p - start));
                if (Contains(w, u"тыс"_s, false)) {
                    w = Trim(TextBefore(w, u"тыс"_s, false));
                    if (Like(w, u"#, #"_s))
                        w.remove(u' ');
                    num = Trim(Mid(w, LastNonNumberPos(w, true) + 1));
                    num = MNumbers::ShortestText(MNumbers::ToDouble(num) * 1000);
                } else {
                    num = Trim(Mid(w, LastNonNumberPos(w, true) + 1));
                }
            }
        } else {
            p = LikePos(a, u"[!а-я]цена[!а-я]*"_s, false);
            if (p > 0) {
                // A price given only after "цена" counts as dollars.
                m_priceCurrency = u"$"_s;
                num = LeadingNumber(Mid(a, p + 5), false);
            }
        }
    } catch (const KvError&) {
        num.clear();
    }
    // Separators are dropped as thousands marks, "2.500" giving "2500".
    num.remove(u',');
    num.remove(u'.');
    // Longer figures keep their first six characters, except those beginning with 999, which stay
    // whole.
    if (num.size() > 6 && !num.startsWith(u"999"))
        num.truncate(6);
    if (isDigitsOnly(num))
        return num;
    m_priceCurrency.clear();
    return u"NULL"_s;
}

// Brings the spellings of the year mark to a few forms, then tries the shapes in table order; the
// first that fits decides the answer.
QString CAd::Year()
{
    QString r = m_ad;
    spaceAfterEach(r, u"[а-я][,.][а-я]*"_s);
    // The shapes expect a space between figure and mark, so "1995г." becomes "1995 г.".
    spaceAfterEach(r, u"#[а-я]*"_s);
    r = TidyPunctuation(r, 1);
    // The spacing above splits "г.в." as well, while the shapes want it joined.
    r = ReplaceAll(r, u"г. в."_s, u"г.в."_s, false);
    r = ReplaceAll(r, u"год выпуска"_s, u"г.в."_s, false);
    r = ReplaceAll(r, u"год вып."_s, u"г.в."_s, false);
    r = ReplaceAll(r, u"год вып."_s, u"г.в."_s, false);
    // Must follow the longer phrases, or "год выпуска" would lose its first word here and no
    // longer be recognised.
    for (qsizetype p = LikePos(r, u"[!а-я]год[!а-я]*"_s, false); p > 0;
         p = LikePos(r, u"[!а-я]год[!а-я]*"_s, false))
        r.replace(p, 3, u"г."_s);

    // offset leads from the start of the match to the first digit of the year, length says how
    // many digits to take. In "[!а-я]г.в. ####" one character, the four of "г.в." and a space make
    // 6.
    struct Shape
    {
        QString pattern;
        int offset;
        int length;
    };
    // Marked years come before bare figures. The first shape also serves full years: in "1995
    // г.в." it takes "95", which is completed to 1995 below.
    static const Shape shapes[] = {
        {u"*## г.в.*"_s, 0, 2},
        {u"*## гв[., ]*"_s, 0, 2},
        {u"*[!0-9]#### г[., ,о]*"_s, 1, 4},
        {u"*[!0-9]## г[., ,о]*"_s, 1, 2},
        {u"*[!а-я]г.в. ####*"_s, 6, 4},
        {u"*[!а-я]г.в. ##*"_s, 6, 2},
        {u"*## г/в[!а-я]*"_s, 0, 2},
        {u"*[!0-9]19[7,8,9]#[!0-9]*"_s, 1, 4},
        {u"*[!0-9]200#[!0-9]*"_s, 1, 4},
        {u"*[!0-9,-]##-##[!0-9,-]*"_s, 1, 2},
    };
    // The searches take each shape without its leading star; made once, they
    // keep their compiled forms at hand.
    static const QStringList tails = [] {
        QStringList l;
        for (const Shape& s : shapes)
            l.append(s.pattern.mid(1));
        return l;
    }();
    for (std::size_t k = 0; k < std::size(shapes); ++k) {
        const Shape& s = shapes[k];
        if (!Like(r, s.pattern))
            continue;
        const qsizetype p = LikePos(r, tails.at(static_cast<qsizetype>(k)), false);
        // LikePos does not report a match at the first character; the search then ends without
        // trying the later shapes.
        if (p == 0)
            return u"NULL"_s;
        QString digits = Mid(r, p + s.offset, s.length);
        // The first digit chooses the century: "05" becomes 2005, "95" becomes 1995.
        if (digits.size() == 2) {
            const QChar first = digits.at(0);
            if (first == u'0')
                digits.prepend(u"20"_s);
            else if (first >= u'5' && first <= u'9')
                digits.prepend(u"19"_s);
        }
        return wholeNumberOrNull(digits);
    }
    return u"NULL"_s;
}

// Tries the surest wording first: thousands of kilometres, then a figure of four or more digits
// before "км", then the word "пробег".
QString CAd::Distance()
{
    QString a = JoinDigitGroups(m_ad);
    spaceAfterEach(a, u"[а-я][,.][а-я]*"_s);
    a = TidyPunctuation(a, 1);

    QString result;
    try {
        qsizetype p = PosOfAny(a, false, {u"тыс. км"_s, u"т. км"_s});
        if (p > 0) {
            // The flag expands thousands, so "80 тыс. км" gives 80000.
            result = TrailingNumber(Trim(Left(a, p - 1)), true);
        } else if ((p = LikePosAny(a, false, {u"#### км*"_s, u"####км*"_s, u"#[.,]### км*"_s})) > 0) {
            // The pattern may match only the tail of a longer figure, "5000 км" in "85000 км".
            // Taking all the text up to p + 4 and reading its trailing number recovers 85000.
            result = TrailingNumber(Trim(Left(a, p + 4)), false);
        } else if ((p = Find(a, u"пробег"_s, false)) > 0) {
            QString w = Trim(Mid(a, p + 6));
            if (w.startsWith(u'-'))
                w.remove(0, 1);
            // A figure directly after the word, or after one hyphen as in "пробег-80000", is
            // preferred; otherwise the one before it is read, as in "80000 пробег".
            if (!w.isEmpty() && IsDigitChar(w.at(0)))
                result = LeadingNumber(w, false);
            else
                result = TrailingNumber(Trim(Left(a, p - 1)), false);
        }
    } catch (const KvError&) {
        result.clear();
    }
    return wholeNumberOrNull(result);
}
