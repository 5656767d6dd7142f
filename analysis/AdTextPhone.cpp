// Telephone numbers of AdText.
#include "analysis/AdText.h"

#include "analysis/AdMarks.h"
#include "analysis/CharScan.h"

#include "analysis/TextFunctions.h"

#include <string>

using namespace TextFunctions;
using namespace Qt::Literals::StringLiterals;

namespace {

bool isPhoneChar(QChar c)
{
    return isDigitChar(c) || c == u'(' || c == u')' || c == u'-' || c == u' ';
}

// Whether text has the shape of mask: "#" a digit, "~" one of "-", "," and
// " ", any other character itself; the whole text unless prefix, when text
// need only begin so. (What Like does with "[-, ]" for "~", on the short
// number texts here, without a pattern to look up.)
bool hasShape(QStringView text, QStringView mask, bool prefix = false)
{
    if (prefix ? text.size() < mask.size() : text.size() != mask.size())
        return false;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = text.at(i);
        switch (mask.at(i).unicode()) {
        case u'#':
            if (!isDigitChar(c))
                return false;
            break;
        case u'~':
            if (c != u'-' && c != u',' && c != u' ')
                return false;
            break;
        default:
            if (c != mask.at(i))
                return false;
        }
    }
    return true;
}

// "(##)" to "(#####)": a code in parentheses alone.
bool bareCode(QStringView num)
{
    return hasShape(num, u"(##)") || hasShape(num, u"(###)") || hasShape(num, u"(####)") || hasShape(num, u"(#####)");
}

// Whether "(" and two digits stand somewhere before a ")" that is followed
// by five to eight digits and another "(".
bool twoNumbers(const QString& num)
{
    auto digit = [&num](qsizetype k) { return k < num.size() && isDigitChar(num.at(k)); };
    qsizetype first = -1; // the first "(" with two digits after it
    for (qsizetype k = 0; k + 2 < num.size(); ++k) {
        if (num.at(k) == u'(' && digit(k + 1) && digit(k + 2)) {
            first = k;
            break;
        }
    }
    if (first < 0)
        return false;
    for (qsizetype j = first + 3; j < num.size(); ++j) {
        if (num.at(j) != u')')
            continue;
        qsizetype run = 0;
        while (digit(j + 1 + run))
            ++run;
        if (run >= 5 && run <= 8 && j + 1 + run < num.size() && num.at(j + 1 + run) == u'(')
            return true;
    }
    return false;
}

// What the wildcard matcher, folding case, reads for "[!а-я]": a character
// that is no Russian letter А-Я of either case.
bool outsideRussian(char16_t c)
{
    const char16_t u = upperChar(c);
    return u < u'А' || u > u'Я';
}

bool isDigitChar16(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// 0-based start of the first " т #" (either case) at or after from; -1 when
// none. (What LikePos finds for " т #*", read directly.)
qsizetype spacedMark(const QString& s, qsizetype from)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype q = findEitherChar(t, from + 1, n - 2, u'т', u'Т'); q < n - 2;
         q = findEitherChar(t, q + 1, n - 2, u'т', u'Т')) {
        if (t[q - 1] == u' ' && t[q + 1] == u' ' && isDigitChar16(t[q + 2]))
            return q - 1;
    }
    return -1;
}

// Start, from the second character on, of the first telephone mark
// "[!а-я0-9]т.[(,0-9]" (either case), else of the first "[!а-я0-9]т.[!а-я]";
// -1 when neither stands anywhere. (What likePos finds for the two patterns
// one after the other, read in one pass.)
qsizetype phoneMark(const QString& s)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    qsizetype loose = -1;
    for (qsizetype q = findEitherChar(t, 2, n - 2, u'т', u'Т'); q < n - 2;
         q = findEitherChar(t, q + 1, n - 2, u'т', u'Т')) {
        const char16_t before = t[q - 1], after = t[q + 2];
        if (t[q + 1] != u'.' || !outsideRussian(before) || isDigitChar16(before))
            continue;
        if (after == u'(' || after == u',' || isDigitChar16(after))
            return q - 1;
        if (loose < 0 && outsideRussian(after))
            loose = q - 1;
    }
    return loose;
}

// Whether text holds at most four digits (counted only as far as a fifth).
bool fewDigits(const QString& text)
{
    int digits = 0;
    for (QChar c : text) {
        if (isDigitChar(c) && ++digits > 4)
            return false;
    }
    return true;
}

// Whether text is empty or spaces only.
bool blank(const QString& text)
{
    for (QChar c : text) {
        if (c != u' ')
            return false;
    }
    return true;
}

qsizetype countOf(QStringView text, char16_t c)
{
    qsizetype k = 0;
    for (QChar x : text)
        k += x == c ? 1 : 0;
    return k;
}

// Whether run is a figure of more digits than any number has, with no
// parenthesis or hyphen to part it into numbers.
bool overlongFigure(const std::u16string& run)
{
    qsizetype k = 0;
    for (char16_t c : run) {
        if (c == u'(' || c == u')' || c == u'-')
            return false;
        k += isDigitChar16(c) ? 1 : 0;
    }
    return k > 15;
}

// Whether "((" or "))" stands somewhere.
bool hasDoubleParenthesis(const QString& s)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(s.constData());
    const qsizetype n = s.size();
    for (qsizetype q = findEitherChar(t, 0, n - 1, u'(', u')'); q < n - 1;
         q = findEitherChar(t, q + 1, n - 1, u'(', u')')) {
        if (t[q + 1] == t[q])
            return true;
    }
    return false;
}

// Where a mobile number grouped by single spaces begins: "8" and ten digits
// or "9" and nine, in groups of two to four after the first, not glued to a
// figure before it; -1 when none.
qsizetype spacedMobile(const QString& s)
{
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if ((c != u'8' && c != u'9') || (i > 0 && (isDigitChar(s.at(i - 1)) || s.at(i - 1) == u'-')))
            continue;
        int digits = 0, groups = 0, group = 0;
        qsizetype k = i;
        bool fits = true;
        for (; k < n; ++k) {
            const QChar d = s.at(k);
            if (isDigitChar(d)) {
                ++digits;
                ++group;
            } else if (d == u' ' && group > 0 && k + 1 < n && isDigitChar(s.at(k + 1))) {
                fits = fits && (groups == 0 || (group >= 2 && group <= 4));
                ++groups;
                group = 0;
            } else {
                break;
            }
        }
        fits = fits && groups >= 2 && group >= 2 && group <= 4 && !(k < n && s.at(k) == u'-');
        const int want = c == u'8' ? 11 : 10;
        if (fits && digits == want && (c == u'9' || s.at(i + 1) == u'9' || (i + 2 < n && s.at(i + 2) == u'9')))
            return i;
        i = k;
    }
    return -1;
}

} // namespace

QString AdText::phone1()
{
    // isAutoAd and the Phone1 column look for the same text's numbers one
    // after the other, often on two objects: the last outcome of this thread
    // is kept with everything it was computed from (the city code included,
    // which the search may fill in).
    struct Last
    {
        bool valid = false;
        bool found = false; // false: no number, the object keeps what it had
        QString ad;
        QString newspaper;
        QString cityBefore;
        QString cityAfter;
        QString phone1;
        QString phone2;
    };
    thread_local Last last;
    if (last.valid && last.ad == m_ad && last.newspaper == m_newspaper && last.cityBefore == m_defaultCityCode) {
        if (last.found) {
            m_phone1 = last.phone1;
            m_phone2 = last.phone2;
            m_defaultCityCode = last.cityAfter;
        }
        return m_phone1;
    }
    const QString cityBefore = m_defaultCityCode;
    bool found = false;
    findPhones(found);
    last.valid = false; // in case a copy below throws
    last.found = found;
    last.ad = m_ad;
    last.newspaper = m_newspaper;
    last.cityBefore = cityBefore;
    last.cityAfter = m_defaultCityCode;
    last.phone1 = m_phone1;
    last.phone2 = m_phone2;
    last.valid = true;
    return m_phone1;
}

void AdText::findPhones(bool& found)
{
    // The country code goes as prepareAd drops it, so that a text read as
    // written gives the numbers of its prepared form.
    QString s = tidyPunctuation(AdMarks::dropCountryCode(m_ad), 1);
    // A code in double parentheses reads as in single ones.
    if (hasDoubleParenthesis(s)) {
        while (s.contains(u"(("_s))
            s.replace(u"(("_s, u"("_s);
        while (s.contains(u"))"_s))
            s.replace(u"))"_s, u")"_s);
    }
    s = textBefore(s, u" Опубликовано:"_s, false);
    if (like(s, u"*## 8(##*"_s)) {
        const qsizetype p = likePos(s, u"## 8(##*"_s, false);
        s.insert(qMin(p + 2, s.size()), u',');
    }
    // On the lower-cased text, as the rows are written; matching with both
    // sides upper-cased reads the same and copies nothing.
    if (likeNoCase(s, u"*[!а-я]тел[!а-я]*"_s)) {
        const qsizetype p = likePos(s, u"[!а-я]тел[!а-я]*"_s, false);
        s = left(s, p + 2) + mid(s, p + 4);
    }
    if (const qsizetype j = spacedMark(s, 0); j >= 0) {
        // likePos's place of " т #*", which looks from the second character on.
        const qsizetype p = j >= 1 ? j : spacedMark(s, 1);
        s.insert(qMin(p + 2, s.size()), u'.');
    }
    s = tidyPunctuation(s, 1);

    qsizetype start = 0;
    // A "т." right after a figure ("14т.", "120т.км") is no telephone mark.
    qsizetype p = phoneMark(s);
    if (p >= 0) {
        start = p + 3;
    } else {
        // No mark: the tail of a local number, then back to where it begins.
        // Figures followed by a year, currency or mileage mark are none.
        qsizetype q = likePos(s, u"##?##?##*"_s, false);
        while (q >= 0) {
            qsizetype e = q; // end of the run of phone characters
            while (e < s.size() && isPhoneChar(s.at(e)))
                ++e;
            if (!AdMarks::markFollows(s, e, AdMarks::Year | AdMarks::Currency | AdMarks::Km))
                break;
            q = likePosFrom(s, u"##?##?##*"_s, false, e);
        }
        if (q < 0) {
            // A mobile grouped by spaces: "8926 555 4411", "8 926 555 44 11".
            q = spacedMobile(s);
            if (q < 0)
                return;
        }
        start = 0;
        for (qsizetype i = q - 1; i >= 0; --i) {
            const QChar c = s.at(i);
            // A point or comma before a code in parentheses ends what stood
            // before it ("цена 3 150 000. (928) 555-73-60", where "+7" stood).
            const bool endsBefore =
                (c == u',' || c == u'.') && ((i + 1 < s.size() && s.at(i + 1) == u'(') ||
                                             (i + 2 < s.size() && s.at(i + 1) == u' ' && s.at(i + 2) == u'('));
            if (!(isPhoneChar(c) || c == u',' || c == u'.') || endsBefore) {
                start = i + 1;
                break;
            }
        }
    }
    QString rest = trim(mid(s, start));
    m_phone1 = takePhone(rest);
    m_phone2 = takePhone(rest);
    if (m_phone1 == m_phone2)
        m_phone2.clear();
    found = true;
}

QString AdText::takePhone(QString& text)
{
    if (blank(text))
        return QString();
    // Calling hours look like numbers: "с 10 до 18", "10-19", "с 10:30".
    if (fewDigits(text) && (like(text, u"*## до [0,1,2]#*"_s) || like(text, u"*##[:,-][0,1,2,3]#*"_s)))
        return QString();

    // The run of phone characters is gathered in this thread's buffer and
    // becomes a string once it is whole.
    thread_local std::u16string run;
    run.clear();
    QString code;
    qsizetype open = -1;    // position after the last "("
    QList<qsizetype> opens; // positions in text of the "(" now in num
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i <= n; ++i) {
        const QChar c = i < n ? text.at(i) : QChar();
        if (i < n && isPhoneChar(c)) {
            if (c == u'(') {
                open = i + 1;
                opens.append(i);
            } else if (c == u')' && open >= 0 && i > 0 && i - open <= 10) {
                code = mid(text, open, i - open);
                if (code.contains(u'-')) {
                    const QString group = code;
                    code = textAfterLast(code, u"-"_s, true);
                    const QString replaced = replaceAll(
                        QString(reinterpret_cast<const QChar*>(run.data()), static_cast<qsizetype>(run.size())), group,
                        code, true);
                    run.assign(reinterpret_cast<const char16_t*>(replaced.constData()),
                               static_cast<std::size_t>(replaced.size()));
                }
            }
            // The run is always trimmed, so adding and trimming a space leaves it as it was.
            if (c != u' ')
                run.push_back(c.unicode());
        } else {
            // Too few digits for a number, a code alone, or more than any number has.
            if (run.size() < 5 || bareCode(QStringView(run.data(), static_cast<qsizetype>(run.size()))) ||
                overlongFigure(run)) {
                run.clear();
                opens.clear();
                continue;
            }
            break;
        }
    }
    // No number is a null string, as the upkeep stores it (NULL, not '').
    QString num = run.empty() ? QString()
                              : QString(reinterpret_cast<const QChar*>(run.data()), static_cast<qsizetype>(run.size()));
    if (num.endsWith(u'(')) {
        num.chop(1);
        if (!opens.isEmpty())
            opens.removeLast();
    }

    qsizetype a = countOf(num, u'(');
    qsizetype b = countOf(num, u')');
    if (a != b) {
        auto removeFirst = [&](QChar ch, qsizetype count) {
            for (qsizetype k = 0; k < num.size() && count > 0;) {
                if (num.at(k) == ch) {
                    num.remove(k, 1);
                    --count;
                } else {
                    ++k;
                }
            }
        };
        if (a > 1)
            removeFirst(u'(', a - 1);
        if (b > 1)
            removeFirst(u')', b - 1);
        a = countOf(num, u'(');
        b = countOf(num, u')');
        if (a != b) {
            if (hasShape(num, u"###)##", true) || hasShape(num, u"##)##", true) || hasShape(num, u"####)##", true) ||
                hasShape(num, u"#####)##", true)) {
                num.prepend(u'(');
            } else {
                num.remove(u'(');
                num.remove(u')');
            }
        }
    }

    // Two numbers in one run of phone characters: keep the first, leave the
    // second for the next call.
    qsizetype restFrom = i;
    if (const qsizetype opening = countOf(num, u'('); opening > 1 && opening == countOf(num, u')')) {
        num.remove(u'-');
        num.remove(u' ');
        if (twoNumbers(num)) {
            num.truncate(num.indexOf(u'(', num.indexOf(u'(') + 1));
            if (opens.size() >= 2)
                restFrom = opens.at(1);
        }
    }

    if (code.isEmpty()) {
        struct Shape
        {
            QString pattern;  // the shape the number begins with
            qsizetype prefix; // its length
            qsizetype codeFrom, codeLength, subscriberFrom;
        };
        static const Shape trunk[] = {
            {u"8~##~"_s, 5, 2, 2, 5},
            {u"8~###~"_s, 6, 2, 3, 6},
            {u"8~####~"_s, 7, 2, 4, 7},
            {u"8~#####~"_s, 8, 2, 5, 8},
        };
        bool shaped = false;
        // A five-digit code written as three and two digits: "8-813-70-555-12".
        if (hasShape(num, u"8~###~##~###~##") && num.at(2) != u'9') {
            code = mid(num, 2, 3) + mid(num, 6, 2);
            num = mid(num, 9);
            shaped = true;
        }
        for (const Shape& sh : trunk) {
            if (shaped)
                break;
            if (hasShape(num, sh.pattern, true)) {
                code = mid(num, sh.codeFrom, sh.codeLength);
                num = mid(num, sh.subscriberFrom);
                shaped = true;
                break;
            }
        }
        if (!shaped) {
            // The hyphens go whether or not the number has the trunk shape.
            num.remove(u'-');
            if (hasShape(num, u"8##########")) {
                code = mid(num, 1, 3);
                num = mid(num, 4);
            } else if (hasShape(num, u"8###-#######")) {
                code = mid(num, 1, 3);
                num = mid(num, 5);
            } else if (hasShape(num, u"###~###~####") || hasShape(num, u"###~###~##~##") ||
                       hasShape(num, u"###~#######")) {
                code = mid(num, 0, 3);
                num = mid(num, 4);
            } else if (hasShape(num, u"##########")) {
                code = mid(num, 0, 3);
                num = mid(num, 3);
            } else {
                code = defaultCityCode();
                QString bare = num;
                bare.remove(u'-');
                bare.remove(u'(');
                bare.remove(u')');
                if (bare.size() > 12) {
                    num.remove(u'-');
                    num.truncate(12);
                }
            }
        }
    }

    num.remove(u'-');
    num.remove(u' ');
    if (num.startsWith(u"8("))
        num.remove(0, 1);
    if (!num.contains(u'(') && !code.isEmpty() && !num.isEmpty())
        num = u"("_s + code + u")"_s + num;
    text = mid(text, restFrom);
    return num;
}
