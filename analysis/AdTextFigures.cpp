// Model, price, year and mileage of AdText.
#include "analysis/AdText.h"

#include "analysis/AdMarks.h"
#include "analysis/CharScan.h"

#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/MakeTable.h"
#include "analysis/NumberFunctions.h"
#include "analysis/TextFunctions.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

using namespace TextFunctions;
using namespace Qt::Literals::StringLiterals;

namespace {

bool isDigitsOnly(const QString& s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (!isDigitChar(c))
            return false;
    }
    return true;
}

// Whether text ends with a digit, spaces after it aside.
bool endsWithFigure(const QString& text)
{
    qsizetype e = text.size();
    while (e > 0 && text.at(e - 1) == u' ')
        --e;
    return e > 0 && isDigitChar(text.at(e - 1));
}

QString wholeNumberOrNull(const QString& s)
{
    if (s.isEmpty())
        return u"NULL"_s;
    if (NumberFunctions::isPlainWholeNumber(s))
        return s;
    try {
        return NumberFunctions::roundedText(NumberFunctions::toDouble(s));
    } catch (const KvError&) {
        return u"NULL"_s;
    }
}

} // namespace

namespace {

// Whether "гольф" (any case) and a space stand right before a digit somewhere.
bool hasGolfNumber(const QString& s)
{
    for (qsizetype p = find(s, u"гольф "_s, false); p >= 0; p = find(s, u"гольф "_s, false, p + 1)) {
        if (p + 6 < s.size() && isDigitChar(s.at(p + 6)))
            return true;
    }
    return false;
}

// The places of PointBeforeWord but a point before ", " and a character
// that makes no pair with a space to tidy (nor a character before the point
// that makes one with it): the space put in there ("г. , 1995") is only
// taken out again by the clean-up that follows (" ," becomes ", ", then the
// two spaces one), which then has nothing else to do in most heads.
struct PointBeforeWordButComma
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        auto undone = [t, n](qsizetype q) {
            auto tidiedAfterSpace = [](char16_t c) {
                return c == u' ' || c == u'.' || c == u',' || c == u';' || c == u':' || c == u')';
            };
            auto tidiedBeforePoint = [](char16_t c) { return c == u' ' || c == u':' || c == u',' || c == u'.'; };
            return t[q] == u'.' && q + 3 < n && t[q + 1] == u',' && t[q + 2] == u' ' && !tidiedAfterSpace(t[q + 3]) &&
                   q >= 1 && !tidiedBeforePoint(t[q - 1]);
        };
        qsizetype q = AdMarks::PointBeforeWord()(t, n, from);
        while (q < n && undone(q))
            q = AdMarks::PointBeforeWord()(t, n, q + 1);
        return q;
    }
};

// The model from the text's first words; chance: whether the ad is from the
// paper that may head its ads with the make.
// The text model() reads its words from: sale words skipped, the make joined
// to the model, punctuation tidied.
QString modelText(const QString& ad)
{
    // The sale words that open many ads come before the make.
    QString s = ad.mid(AdMarks::saleWordsEnd(ad));

    // The make joined to the model: the first word of two letters (Latin,
    // Russian or commas) or of three to eight Russian letters, either case,
    // before a space, takes a hyphen for the space.
    auto joinAt = [&s]() -> qsizetype {
        auto russian = [](char16_t c) { return c >= u'\u0430' && c <= u'\u044F'; };
        auto low = [&s](qsizetype i) { return lowerChar(s.at(i).unicode()); };
        const qsizetype n = s.size();
        if (n >= 3 && s.at(2) == u' ') {
            const char16_t a = low(0), b = low(1);
            auto first = [&](char16_t c) { return russian(c) || c == u',' || (c >= u'a' && c <= u'z'); };
            if (first(a) && first(b))
                return 2;
        }
        qsizetype len = 0;
        while (len < n && len < 9 && russian(low(len)))
            ++len;
        return len >= 3 && len <= 8 && len < n && s.at(len) == u' ' ? len : -1;
    };
    if (const qsizetype join = joinAt(); join > 0)
        s[join] = u'-';

    AdMarks::spaceAfterEach(s, PointBeforeWordButComma());
    if (hasGolfNumber(s)) {
        const qsizetype p = likePos(s, u"гольф #*"_s, false);
        s = left(s, p + 5) + u"-"_s + mid(s, p + 6);
    }
    return tidyPunctuation(s, 1);
}

// The end every model reading shares: no ",", ";" or ":", nothing from a
// final "/" on, upper case.
QString modelTail(QString r)
{
    static const QStringList slash = {u"/"_s};
    r.removeIf([](QChar c) { return c == u',' || c == u';' || c == u':'; });
    r = cutSuffix(r, slash);
    return upper(trim(r));
}

// The model as the first word of what modelText made.
QString firstWordModel(const QString& s)
{
    QString r = textBefore(s, u" "_s, false);
    r.removeIf([](QChar c) { return c == u',' || c == u'.' || c == u':'; });
    return modelTail(r);
}

// Whether ad[begin, end) upper-cased is the make (compared in place).
bool writtenAs(const QString& ad, qsizetype begin, qsizetype end, const QString& make)
{
    if (end - begin != make.size())
        return false;
    for (qsizetype k = begin; k < end; ++k) {
        if (upperChar(ad.at(k).unicode()) != make.at(k - begin).unicode())
            return false;
    }
    return true;
}

// The model read from the table of makes, when the ad's first word is not
// the make as the table writes it: a case form or another spelling of a make
// ("Ладу" is ЛАДА), a model that names its make ("камри" is TOYOTA-КАМРИ), or
// a word that is no make at all (an opening, a dealer's name, a symbol) with a
// make written further on. Nothing when the first word is the make as written
// or the ad names no make the table knows: then the first word is the model.
std::optional<QString> modelFromTable(const QString& ad, const MakeTable& makes)
{
    const qsizetype start = AdMarks::saleWordsEnd(ad);
    MakeTable::Match m = makes.at(ad, start);
    if (m.row && !MakeTable::counts(ad, m, true))
        m = {};
    if (m.row && m.row->model.isEmpty() && writtenAs(ad, m.begin, m.end, m.row->make))
        return std::nullopt;
    if (!m.row) {
        m = makes.find(ad, start);
        if (!m.row)
            return std::nullopt;
    }
    if (m.row->model.isEmpty())
        return firstWordModel(modelText(m.row->make + ad.mid(m.end)));
    // The model read as the first word, its make before it; a make right
    // after the model names it ("Нива Шевроле").
    QString make = m.row->make;
    qsizetype next = m.end;
    while (next < ad.size() && ad.at(next) == u' ')
        ++next;
    if (const MakeTable::Match after = makes.at(ad, next); after.row && after.row->model.isEmpty()) {
        make = after.row->make;
        m.end = after.end;
    }
    // A year right after the model is no model number ("Нива Шевроле 2007 г.в.").
    qsizetype y = m.end;
    while (y < ad.size() && ad.at(y) == u' ')
        ++y;
    auto digitAt = [&ad](qsizetype k) { return k < ad.size() && isDigitChar(ad.at(k)); };
    if (y > m.end && (AdMarks::wordAt(ad, y, u"19") || AdMarks::wordAt(ad, y, u"20")) && digitAt(y + 2) &&
        digitAt(y + 3) && !digitAt(y + 4) && AdMarks::markFollows(ad, y + 4, AdMarks::Year))
        return make + u'-' + m.row->model;
    return make + u'-' + firstWordModel(modelText(m.row->model + ad.mid(m.end)));
}

QString modelOf(const QString& ad, bool chance, const MakeTable* makes)
{
    if (!chance && makes) {
        if (std::optional<QString> r = modelFromTable(ad, *makes))
            return *r;
    }
    // Every step of modelText looks only a few characters around itself (the
    // sale words and the join at the start, pairs of characters, "гольф #"),
    // so the text made from the ad's head agrees with the one made from the
    // whole ad but for its last few dozen characters. The first word alone
    // is wanted for every paper but the second: when it ends well inside
    // the head, the head tells it.
    constexpr qsizetype kHead = 48, kMargin = 24;
    QString s;
    if (!chance && ad.size() > kHead) {
        s = modelText(ad.left(kHead));
        const qsizetype space = s.indexOf(u' ');
        if (space < 0 || space >= s.size() - kMargin)
            s = modelText(ad);
    } else {
        s = modelText(ad);
    }

    QString r;
    if (!chance) {
        return firstWordModel(s);
    } else {
        // Ads of this paper may begin with the make as a heading: "ВАЗ: ВАЗ 2107, ...".
        qsizetype a = find(s, u": "_s, true);
        if (a < 0)
            a = find(s, u":"_s, true);
        if (a < 0)
            a = find(s, u" "_s, true);
        if (a >= 0) {
            const QString head = left(s, a);
            const QString part = mid(s, a + 2);
            QString dashed = head;
            dashed.replace(u' ', u'-');
            QString spacedDash = head;
            spacedDash.replace(u" "_s, u" - "_s);
            if (startsWith(part, head, false) || startsWith(part, dashed, false) ||
                startsWith(part, spacedDash, false)) {
                r = left(part, 25);
                qsizetype d = find(r, u" - "_s, true);
                if (d >= 0)
                    r.replace(d, 3, u"-"_s);
                d = find(r, u"- "_s, true);
                if (d >= 0)
                    r.replace(d, 2, u"-"_s);
                r = replaceAll(r, u" , "_s, u", "_s, true);
                static const QStringList quotes = {u"«"_s, u"»"_s};
                r = removeParts(r, true, quotes);
                const qsizetype y = likePos(r, u"#### г."_s, false);
                if (y >= 0) {
                    r = trim(left(r, y));
                } else {
                    const qsizetype cut = NumberFunctions::minNonNegative(
                        {static_cast<qint16>(find(r, u":"_s, true)), static_cast<qint16>(find(r, u","_s, true)),
                         static_cast<qint16>(find(r, u"."_s, true)), static_cast<qint16>(find(r, u"("_s, true)),
                         static_cast<qint16>(find(r, u" "_s, true))});
                    if (cut >= 0)
                        r = left(r, cut);
                }
                while (!r.isEmpty() && !isWordChar(r.back(), true))
                    r.chop(1);
                if (head.size() >= r.size())
                    r = head;
            } else if (mid(s, a, 2) == u": " && !head.isEmpty() &&
                       std::all_of(head.begin(), head.end(), [](QChar c) { return isWordChar(c, false); }) &&
                       !part.isEmpty() && isDigitChar(part.at(0))) {
                // "ВАЗ: 2112, ..." reads as "ВАЗ 2112: ..." does.
                qsizetype end = 0;
                while (end < part.size() &&
                       (isDigitChar(part.at(end)) || isRussianLetter(part.at(end)) || isLatinLetter(part.at(end))))
                    ++end;
                r = head + u'-' + part.left(end);
            } else {
                r = head;
            }
            r.replace(u' ', u'-');
        }
    }
    return modelTail(r);
}

} // namespace

QString AdText::model()
{
    // isAutoAd and the Model column ask for the same text's model one after
    // the other, often on two objects: the last answer of this thread is kept
    // with everything it was computed from.
    struct Last
    {
        bool valid = false;
        bool chance = false;
        const MakeTable* makes = nullptr;
        QString ad;
        QString model;
    };
    thread_local Last last;
    const bool chance = m_newspaper == u"Шанс";
    const MakeTable* makes = m_colors ? m_colors->makes() : nullptr;
    if (last.valid && last.chance == chance && last.makes == makes && last.ad == m_ad)
        return last.model;
    QString model = modelOf(m_ad, chance, makes);
    last.valid = false; // in case a copy below throws
    last.ad = m_ad;
    last.chance = chance;
    last.makes = makes;
    last.model = model;
    last.valid = true;
    return model;
}

namespace {

// The first index in [from, n) whose character is "м", "р", "т" or "у" in
// either case; n when none.
qsizetype nextMarkLetter(const char16_t* t, qsizetype from, qsizetype n)
{
    qsizetype i = from;
#if defined(__SSE2__)
    auto is = [](__m128i v, char16_t ch) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(ch))); };
    for (; i + 8 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i small =
            _mm_or_si128(_mm_or_si128(is(c, u'м'), is(c, u'р')), _mm_or_si128(is(c, u'т'), is(c, u'у')));
        const __m128i capital =
            _mm_or_si128(_mm_or_si128(is(c, u'М'), is(c, u'Р')), _mm_or_si128(is(c, u'Т'), is(c, u'У')));
        const int mask = _mm_movemask_epi8(_mm_or_si128(small, capital));
        if (mask != 0)
            return i + __builtin_ctz(static_cast<unsigned>(mask)) / 2;
    }
#endif
    for (; i < n; ++i) {
        switch (t[i]) {
        case u'м':
        case u'М':
        case u'р':
        case u'Р':
        case u'т':
        case u'Т':
        case u'у':
        case u'У':
            return i;
        default:
            break;
        }
    }
    return n;
}

// Writes the rouble and thousand marks of today's ads in the forms the price
// reading knows: "950000р", "1 790 000 ₽" and "170 тыс. р." end in " руб.",
// "850 т.р." in " тыс. руб.", "1,5т.у.е." in " тыс. у.е.", a "млн" with no
// currency after it is roubles, and "у.е" without its final point is "у.е.".
QString plainPriceMarks(const QString& a)
{
    auto letter = [](QChar c) { return isRussianLetter(c) || isLatinLetter(c); };
    // Whether a figure (or "тыс."/"тыс"/"млн") stands right before i, spaces between.
    auto afterFigure = [&](const QString& t, qsizetype i) {
        qsizetype e = i;
        while (e > 0 && t.at(e - 1) == u' ')
            --e;
        if (e > 0 && isDigitChar(t.at(e - 1)))
            return true;
        if (e > 0 && t.at(e - 1) == u'.')
            --e;
        for (QStringView w : {QStringView(u"тыс"), QStringView(u"млн")}) {
            const qsizetype b = e - w.size();
            if (b >= 0 && AdMarks::wordAt(t, b, w) && !(b > 0 && letter(t.at(b - 1))))
                return true;
        }
        return false;
    };
    QString r;
    const qsizetype n = a.size();
    qsizetype from = 0; // copied to r up to here
    // Copies what stands before i, then the rewrite.
    auto rewrite = [&](qsizetype i, QStringView by) {
        if (r.isEmpty())
            r.reserve(n + 16);
        r += QStringView(a).mid(from, i - from);
        r += by;
    };
    // Every mark begins with one of the letters below or with "₽": without a
    // "₽" the scan jumps from one of those letters to the next.
    const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
    const bool rouble = findEitherChar(t, 0, n, u'₽', u'₽') < n;
    for (qsizetype i = 0; i < n;) {
        if (!rouble && (i = nextMarkLetter(t, i, n)) >= n)
            break;
        const QChar c = a.at(i);
        // Every mark begins with one of these.
        switch (c.unicode()) {
        case u'т':
        case u'Т':
        case u'₽':
        case u'р':
        case u'Р':
        case u'м':
        case u'М':
        case u'у':
        case u'У':
            break;
        default:
            ++i;
            continue;
        }
        const bool wordStart = i == 0 || !letter(a.at(i - 1));
        if (wordStart && (c == u'т' || c == u'Т') && afterFigure(a, i)) {
            if (AdMarks::wordAt(a, i, u"т.р.") || AdMarks::wordAt(a, i, u"т.р", true)) {
                rewrite(i, u" тыс. руб.");
                i += AdMarks::wordAt(a, i, u"т.р.") ? 4 : 3;
                from = i;
                continue;
            }
            if (AdMarks::wordAt(a, i, u"т.у.е", true)) {
                const bool point = i + 5 < n && a.at(i + 5) == u'.';
                rewrite(i, point ? u" тыс. у.е" : u" тыс. у.е.");
                i += 5;
                from = i;
                continue;
            }
        }
        if (c == u'₽' && afterFigure(a, i)) {
            rewrite(i, u" руб.");
            from = ++i;
            continue;
        }
        if (wordStart && (c == u'р' || c == u'Р') && afterFigure(a, i) && !(i + 1 < n && letter(a.at(i + 1))) &&
            !(i + 1 < n && (a.at(i + 1) == u'-' || a.at(i + 1) == u'/'))) {
            rewrite(i, u" руб");
            from = ++i;
            continue;
        }
        if (wordStart && (c == u'м' || c == u'М') && AdMarks::wordAt(a, i, u"млн", true) && afterFigure(a, i)) {
            qsizetype j = i + 3;
            if (j < n && a.at(j) == u'.')
                ++j;
            if (!AdMarks::markFollows(a, j, AdMarks::Currency)) {
                rewrite(j, u" руб.");
                from = j;
            }
            i = j;
            continue;
        }
        // "у.е" whose final point is missing, before anything but a letter.
        if (wordStart && (c == u'у' || c == u'У') && AdMarks::wordAt(a, i, u"у.е", true) &&
            !(i + 3 < n && a.at(i + 3) == u'.')) {
            rewrite(i + 3, u".");
            i += 3;
            from = i;
            continue;
        }
        ++i;
    }
    if (from == 0)
        return a;
    r += QStringView(a).mid(from);
    return r;
}

} // namespace

namespace {

// Writes the price marks of ads in Latin letters and of chat shorthand in the
// forms plainPriceMarks and the price reading know, each only right after a
// figure (one space between at most): "rub", "rubles", "r." are " руб.",
// "usd" is " $", "eur", "euro" and "€" are " евро", "k"/"к" and "tys" are
// " тыс.", "тр" and "т р" are " т.р.", "M" and "mln" are " млн"; kopecks
// ",00" after a figure of four digits or more ("2890000,00") are dropped.
QString latinPriceMarks(const QString& a)
{
    auto letter = [](QChar c) { return isRussianLetter(c) || isLatinLetter(c); };
    const qsizetype n = a.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
    QString r;
    qsizetype from = 0; // copied to r up to here
    // From one run of digits to the next: i is the character after a run.
    for (qsizetype i = findInRanges(t, 0, n, u'0', u'9', u'0', u'9'); i < n;
         i = findInRanges(t, i + 1, n, u'0', u'9', u'0', u'9')) {
        const qsizetype runStart = i;
        while (i < n && t[i] >= u'0' && t[i] <= u'9')
            ++i;
        const qsizetype digits = i - runStart;
        if (i >= n)
            break;
        // Kopecks: ",dd" or ".dd" after four digits or more.
        if (digits >= 4 && (a.at(i) == u',' || a.at(i) == u'.') && i + 2 < n && a.at(i + 1) == u'0' &&
            a.at(i + 2) == u'0' &&
            (i + 3 >= n || !(isDigitChar(a.at(i + 3)) || a.at(i + 3) == u'.' || a.at(i + 3) == u','))) {
            r += QStringView(a).mid(from, i - from);
            from = i + 3;
            i += 2;
            continue;
        }
        qsizetype j = i;
        if (j < n && a.at(j) == u' ')
            ++j;
        if (j >= n)
            break;
        // Every mark begins with one of these.
        switch (a.at(j).unicode()) {
        case u'r':
        case u'R':
        case u'u':
        case u'U':
        case u'e':
        case u'E':
        case u'k':
        case u'K':
        case u't':
        case u'T':
        case u'к':
        case u'К':
        case u'т':
        case u'Т':
        case u'm':
        case u'M':
        case u'€':
            break;
        default:
            continue;
        }
        qsizetype end = j;
        while (end < n && letter(a.at(end)))
            ++end;
        if (end - j > 6)
            continue;
        const QStringView word = QStringView(a).mid(j, end - j);
        char16_t lowBuffer[6];
        for (qsizetype k = 0; k < word.size(); ++k)
            lowBuffer[k] = lowerChar(word.at(k).unicode());
        const QStringView low(lowBuffer, word.size());
        QStringView by;
        qsizetype upto = end;
        if (a.at(j) == u'€') {
            by = u" евро";
            upto = j + 1;
        } else if (low == u"rub" || low == u"rubles" || low == u"rubley" || low == u"rur") {
            by = u" руб.";
            if (upto < n && a.at(upto) == u'.')
                ++upto;
        } else if (low == u"r" && end < n && a.at(end) == u'.') {
            by = u" руб.";
            upto = end + 1;
        } else if (low == u"usd") {
            by = u" $";
        } else if (low == u"eur" || low == u"euro") {
            by = u" евро";
        } else if (low == u"k" || low == u"к" || low == u"tys") {
            by = u" тыс.";
            if (upto < n && a.at(upto) == u'.')
                ++upto;
        } else if (low == u"тр" ||
                   (low == u"т" && end + 2 <= n && a.at(end) == u' ' && end + 1 < n &&
                    lowerChar(a.at(end + 1).unicode()) == u'р' && (end + 2 >= n || !letter(a.at(end + 2))))) {
            by = u" т.р.";
            upto = low == u"т" ? end + 2 : end;
            if (upto < n && a.at(upto) == u'.')
                ++upto;
        } else if (word == u"M" || low == u"mln") {
            by = u" млн";
            if (upto < n && a.at(upto) == u'.')
                ++upto;
        } else {
            continue;
        }
        if (r.isEmpty())
            r.reserve(n + 16);
        r += QStringView(a).mid(from, i - from);
        r += by;
        from = upto;
        i = upto - 1;
    }
    if (from == 0)
        return a;
    r += QStringView(a).mid(from);
    return r;
}

// Whether the figure that ends right before i runs to more digits than any
// price: a sum of thirteen digits or more is none.
bool endsLongRun(const QString& a, qsizetype i)
{
    qsizetype digits = 0;
    for (qsizetype k = i - 1; k >= 0 && (isDigitChar(a.at(k)) || a.at(k) == u',' || a.at(k) == u'.'); --k)
        digits += isDigitChar(a.at(k)) ? 1 : 0;
    return digits > 12;
}

// price() and distance() both read the text with its digit groups joined: the
// last text of this thread and its joined form are kept.
QString joinedDigits(const QString& ad)
{
    thread_local QString lastAd;
    thread_local QString lastJoined;
    if (lastAd == ad)
        return lastJoined;
    QString joined = joinDigitGroups(ad);
    lastAd = ad;
    lastJoined = joined;
    return joined;
}

} // namespace

namespace {

// The multiplier word at i, spaces before it passed: 1000 for "тыс", 1,000,000
// for "млн", 0 for none; end is set just past the word and its point.
double multiplierAt(const QString& a, qsizetype i, qsizetype& end)
{
    while (i < a.size() && a.at(i) == u' ')
        ++i;
    double factor = 0;
    if (AdMarks::wordAt(a, i, u"тыс"))
        factor = 1000;
    else if (AdMarks::wordAt(a, i, u"млн", true))
        factor = 1000000;
    if (factor == 0)
        return 0;
    i += 3;
    while (i < a.size() && isRussianLetter(a.at(i)))
        ++i;
    if (i < a.size() && a.at(i) == u'.')
        ++i;
    end = i;
    return factor;
}

// The currency whose mark stands at i, spaces before it passed; empty for none.
QString currencyAt(const QString& a, qsizetype i)
{
    while (i < a.size() && a.at(i) == u' ')
        ++i;
    if (i >= a.size())
        return QString();
    if (a.at(i) == u'$')
        return u"$"_s;
    if (AdMarks::wordAt(a, i, u"у.е."))
        return u"у.е."_s;
    if (AdMarks::wordAt(a, i, u"евро", true))
        return u"евро"_s;
    if (AdMarks::wordAt(a, i, u"руб"))
        return u"руб"_s;
    return QString();
}

// Where the figure at i (digits with one decimal point or comma) ends.
qsizetype figureEnd(const QString& a, qsizetype i)
{
    bool point = false;
    while (i < a.size()) {
        const QChar c = a.at(i);
        if (isDigitChar(c)) {
            ++i;
        } else if ((c == u',' || c == u'.') && !point && i + 1 < a.size() && isDigitChar(a.at(i + 1))) {
            point = true;
            ++i;
        } else {
            break;
        }
    }
    return i;
}

// The figure at i (digits with one decimal point or comma) and where it ends.
QString figureAt(const QString& a, qsizetype i, qsizetype& end)
{
    qsizetype k = i;
    bool point = false;
    while (k < a.size()) {
        const QChar c = a.at(k);
        if (isDigitChar(c)) {
            ++k;
        } else if ((c == u',' || c == u'.') && !point && k + 1 < a.size() && isDigitChar(a.at(k + 1))) {
            point = true;
            ++k;
        } else {
            break;
        }
    }
    end = k;
    return a.mid(i, k - i);
}

// The value of a figure times a multiplier as digits.
QString scaled(const QString& figure, double factor)
{
    if (factor <= 0)
        return figure;
    return NumberFunctions::shortestText(NumberFunctions::toDouble(figure) * factor);
}

// The price "Цена" marks: the figure right after the word (after ":" or a
// dash) with a currency mark of its own after it, and its multiplier. Empty
// when the word stands nowhere or its figure carries no mark.
QString markedPrice(const QString& a, QString& currency)
{
    for (qsizetype p = AdMarks::wholeWordPos(a, u"цена"); p >= 0; p = AdMarks::wholeWordPos(a, u"цена", p + 1)) {
        qsizetype i = p + 4;
        while (i < a.size() &&
               (a.at(i) == u' ' || a.at(i) == u':' || a.at(i) == u'-' || a.at(i) == u'—' || a.at(i) == u'–'))
            ++i;
        if (i >= a.size() || !isDigitChar(a.at(i)))
            continue;
        qsizetype end = i;
        const QString figure = figureAt(a, i, end);
        if (endsLongRun(a, end))
            return QString();
        qsizetype after = end;
        const double factor = multiplierAt(a, end, after);
        const QString c = currencyAt(a, after);
        if (c.isEmpty())
            return QString();
        currency = c;
        return scaled(figure, factor);
    }
    return QString();
}

// A figure with a multiplier and no currency mark ("650тыс торг", "290к"): the
// first that is no mileage (no "км" after it, no "пробег" just before it).
QString bareThousands(const QString& a)
{
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!isDigitChar(a.at(i)) ||
            (i > 0 && (isDigitChar(a.at(i - 1)) || a.at(i - 1) == u',' || a.at(i - 1) == u'.')))
            continue;
        const qsizetype end = figureEnd(a, i);
        const qsizetype start = i;
        i = end;
        // Every multiplier begins with "т" or "м".
        qsizetype k = end;
        while (k < a.size() && a.at(k) == u' ')
            ++k;
        if (k >= a.size() || (a.at(k) != u'т' && a.at(k) != u'Т' && a.at(k) != u'м' && a.at(k) != u'М'))
            continue;
        qsizetype after = end;
        const double factor = multiplierAt(a, end, after);
        if (factor == 0 || AdMarks::markFollows(a, after, AdMarks::Km))
            continue;
        const QString figure = a.mid(start, end - start);
        const qsizetype from = qMax<qsizetype>(0, i - 30);
        if (find(QStringView(a).mid(from, i - from), u"пробег", false) >= 0 ||
            find(QStringView(a).mid(from, i - from), u"probeg", false) >= 0 ||
            find(QStringView(a).mid(from, i - from), u"mileage", false) >= 0)
            continue;
        return scaled(figure, factor);
    }
    return QString();
}

bool atLeast(const QString& num, double floor)
{
    try {
        return !num.isEmpty() && NumberFunctions::toDouble(num) >= floor;
    } catch (const KvError&) {
        return false;
    }
}

} // namespace

QString AdText::price()
{
    QString a = joinedDigits(m_ad);
    for (qsizetype p = likePos(a, u"[!а-я]у. е.[!а-я]*"_s, false); p >= 0;
         p = likePos(a, u"[!а-я]у. е.[!а-я]*"_s, false))
        a.remove(p + 3, 1);
    a = plainPriceMarks(latinPriceMarks(a));
    spaceAfterEach(a, u"[!а-я, ]руб[!а-я]*"_s);

    QString currency;
    qsizetype p = findLast(a, u"$"_s, true);
    if (p >= 0) {
        currency = u"$"_s;
    } else if ((p = findLast(a, u"у.е."_s, true)) >= 0) {
        currency = u"у.е."_s;
    } else if ((p = likePos(a, u" евро[!а-я]*"_s, false)) >= 0 ||
               (endsWith(a, u" евро"_s, false) && (p = a.size() - 5) >= 0)) {
        currency = u"евро"_s;
    } else if ((p = likePos(a, u" руб[.,л, \n\r]*"_s, false)) >= 0 ||
               (endsWith(a, u" руб"_s, false) && (p = a.size() - 4) >= 0)) {
        currency = u"руб"_s;
    }

    QString num;
    try {
        QString marked;
        if (!currency.isEmpty() && !(marked = markedPrice(a, currency)).isEmpty()) {
            // The figure after "Цена" with its own mark is the price, whatever
            // other sums the ad names.
            m_priceCurrency = currency;
            num = marked;
        } else if (!currency.isEmpty()) {
            m_priceCurrency = currency;
            if (p + 1 < a.size() && isDigitChar(a.at(p + 1))) {
                // The mark stands before the figure: "$2500", "$12 тыс.".
                const QString w = trim(mid(a, p + 1, 10));
                const qsizetype end = firstNonNumberPos(w, true);
                num = end < 0 ? w : trim(left(w, end));
                qsizetype after = 0;
                if (end >= 0) {
                    if (const double factor = multiplierAt(w, end, after); factor > 0)
                        num = scaled(num, factor);
                }
            } else {
                const qsizetype start = qMax<qsizetype>(0, p - 10);
                QString w = trim(mid(a, start, p - start));
                double factor = 0;
                QString word;
                if (contains(w, u"тыс"_s, false)) {
                    factor = 1000;
                    word = u"тыс"_s;
                } else if (contains(w, u"млн"_s, false)) {
                    factor = 1000000;
                    word = u"млн"_s;
                }
                if (factor > 0) {
                    w = trim(textBefore(w, word, false));
                    if (like(w, u"#, #"_s))
                        w.remove(u' ');
                    num = trim(mid(w, lastNonNumberPos(w, true) + 1));
                    num = NumberFunctions::shortestText(NumberFunctions::toDouble(num) * factor);
                } else {
                    num = trim(mid(w, lastNonNumberPos(w, true) + 1));
                    // A sum longer than the window is no price.
                    qsizetype e = p;
                    while (e > 0 && a.at(e - 1) == u' ')
                        --e;
                    if (endsLongRun(a, e))
                        num.clear();
                }
            }
        } else {
            p = likePos(a, u"[!а-я]цена[!а-я]*"_s, false);
            if (p >= 0) {
                // A price given only after "цена" counts as dollars, one of
                // 100,000 or more as roubles.
                m_priceCurrency = u"$"_s;
                num = leadingNumber(mid(a, p + 5), false);
            } else {
                num = bareThousands(a);
            }
            if (atLeast(num, 100000)) {
                currency = u"руб"_s;
                m_priceCurrency = currency;
            } else if (p < 0) {
                num.clear();
            }
        }
    } catch (const KvError&) {
        num.clear();
    }
    num.remove(u',');
    num.remove(u'.');
    // Rouble prices run to millions; other currencies to six digits.
    const qsizetype longest = currency == u"руб" ? 9 : 6;
    if (num.size() > longest && !num.startsWith(u"999"))
        num.truncate(longest);
    if (isDigitsOnly(num))
        return num;
    m_priceCurrency.clear();
    return u"NULL"_s;
}

namespace {

// Whether the lower-cased text[b, e) is one of words.
bool isOneOf(const QString& text, qsizetype b, qsizetype e, std::initializer_list<QStringView> words)
{
    for (QStringView w : words) {
        if (w.size() != e - b)
            continue;
        bool same = true;
        for (qsizetype k = 0; k < w.size() && same; ++k)
            same = lowerChar(text.at(b + k).unicode()) == w.at(k).unicode();
        if (same)
            return true;
    }
    return false;
}

// The Russian word that ends right before end, spaces between: [first, second)
// (empty when none).
std::pair<qsizetype, qsizetype> wordBefore(const QString& text, qsizetype end)
{
    qsizetype e = end;
    while (e > 0 && text.at(e - 1) == u' ')
        --e;
    qsizetype b = e;
    while (b > 0 && isRussianLetter(text.at(b - 1)))
        --b;
    return {b, e};
}

// Whether the figure at i follows a phrase of ownership: "в собственности с",
// "владею с", "в одних руках с", "у меня с", "куплен в", "куплен новым в".
bool ownershipBefore(const QString& text, qsizetype i)
{
    // Most years follow no "с", "со", "в" or "во": one look tells.
    qsizetype last = i;
    while (last > 0 && text.at(last - 1) == u' ')
        --last;
    if (last == 0)
        return false;
    const char16_t c = lowerChar(text.at(last - 1).unicode());
    if (c != u'с' && c != u'в' && c != u'о')
        return false;
    const auto [pb, pe] = wordBefore(text, i);
    const bool since = isOneOf(text, pb, pe, {u"с", u"со"});
    if (!since && !isOneOf(text, pb, pe, {u"в", u"во"}))
        return false;
    auto [b, e] = wordBefore(text, pb);
    if (b == e)
        return false;
    if (since) {
        if (isOneOf(text, b, e,
                    {u"собственности", u"собственник", u"собственником", u"владею", u"владеем", u"владел", u"владела",
                     u"владели", u"владении", u"владелец"}))
            return true;
        const auto [b2, e2] = wordBefore(text, b);
        return (isOneOf(text, b, e, {u"руках"}) && isOneOf(text, b2, e2, {u"одних"})) ||
               (isOneOf(text, b, e, {u"меня"}) && isOneOf(text, b2, e2, {u"у"}));
    }
    if (isOneOf(text, b, e, {u"новым", u"новой", u"новый", u"новая"}))
        std::tie(b, e) = wordBefore(text, b);
    return isOneOf(text, b, e,
                   {u"куплен", u"куплена", u"купил", u"купила", u"купили", u"покупал", u"покупала", u"приобретен",
                    u"приобретён", u"приобретена", u"приобрел", u"приобрёл", u"приобрела", u"приобретал",
                    u"приобретала", u"брал", u"брала", u"взял", u"взяла"});
}

} // namespace

QString AdText::year()
{
    QString r = m_ad;
    // A space after a point between letters and one after a digit before a
    // letter: neither makes or spoils a place of the other, so one pass; and
    // neither makes a pair to tidy, so the text is tidied only when the ad
    // has such pairs itself.
    AdMarks::spaceAfterEach(r, AdMarks::EitherOf<AdMarks::PointInWordAfter, AdMarks::DigitBeforeLetter>());
    if (hasTidyPairs(m_ad))
        r = tidyPunctuation(r, 1);
    r = replaceAll(r, u"г. в."_s, u"г.в."_s, false);
    // The rest is about "год", which no replacement here writes (and no
    // space or tidying makes: the ad's own sketch can tell it is missing).
    if (find(m_ad, u"год"_s, false) >= 0 && find(r, u"год"_s, false) >= 0) {
        r = replaceAll(r, u"год выпуска"_s, u"г.в."_s, false);
        // (A second "год вып." pass finds nothing: "г.в." makes none.)
        r = replaceAll(r, u"год вып."_s, u"г.в."_s, false);
        // The replacement makes no match before where it wrote.
        for (qsizetype p = likePos(r, u"[!а-я]год[!а-я]*"_s, false); p >= 0;
             p = likePosFrom(r, u"[!а-я]год[!а-я]*"_s, false, p + 1))
            r.replace(p + 1, 3, u"г."_s);
    }

    struct Shape
    {
        QString pattern;
        int offset;
        int length;
    };
    static const Shape shapes[] = {
        {u"*## г.в.*"_s, 0, 2},
        {u"*## гв[., ]*"_s, 0, 2},
        {u"*[!0-9]#### г[., ,о]*"_s, 1, 4},
        {u"*[!0-9]## г[., ,о]*"_s, 1, 2},
        {u"*[!а-я]г.в. ####*"_s, 6, 4},
        {u"*[!а-я]г.в. ##*"_s, 6, 2},
        {u"*## г/в[!а-я]*"_s, 0, 2},
        {u"*[!0-9]19[7,8,9]#[!0-9]*"_s, 1, 4},
        {u"*[!0-9]20[0-2]#[!0-9]*"_s, 1, 4},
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
    // The rows of a bare four-digit year: a figure with a currency mark after
    // it is a price ("2000 у.е."), and the search goes on after it.
    constexpr std::size_t kBareFrom = 7, kBareTo = 8;
    // The year the shapes read from text, and where its digits stand (-1 when none).
    auto readYear = [&](const QString& text, qsizetype& at) -> QString {
        at = -1;
        for (std::size_t k = 0; k < std::size(shapes); ++k) {
            const Shape& s = shapes[k];
            if (!like(text, s.pattern))
                continue;
            const QString& tail = tails.at(static_cast<qsizetype>(k));
            qsizetype p = likePos(text, tail, false);
            if (k >= kBareFrom && k <= kBareTo) {
                while (p >= 0 && AdMarks::markFollows(text, p + s.offset + s.length, AdMarks::Currency))
                    p = likePosFrom(text, tail, false, p + 1);
                if (p < 0)
                    continue;
            }
            if (p < 0)
                return u"NULL"_s;
            QString digits = mid(text, p + s.offset, s.length);
            // The last two digits of a four-digit figure ("3000 г.в."): a year
            // only in the 1900s and 2000s.
            if (s.length == 2 && s.offset == 0 && p >= 2 && isDigitChar(text.at(p - 1)) &&
                isDigitChar(text.at(p - 2)) && !(p >= 3 && isDigitChar(text.at(p - 3)))) {
                const QStringView century = QStringView(text).mid(p - 2, 2);
                if (century != u"19" && century != u"20")
                    return u"NULL"_s;
            }
            if (s.length == 4 && !(digits.startsWith(u"19") || digits.startsWith(u"20")))
                return u"NULL"_s;
            // Two-digit years pivot at 30, as publication dates do.
            if (digits.size() == 2 && isDigitChar(digits.at(0)))
                digits.prepend(digits.at(0) <= u'2' ? u"20"_s : u"19"_s);
            at = p + s.offset;
            return wholeNumberOrNull(digits);
        }
        return u"NULL"_s;
    };
    qsizetype at = -1;
    QString year = readYear(r, at);
    // "в собственности с 2016 г.", "куплен в 2016 году": the year the owner
    // got the car. Where the ad states another year, no later than that one,
    // that is the car's; otherwise the year read stays.
    if (at >= 0 && year != u"NULL" && ownershipBefore(r, at)) {
        QString rest = r;
        for (int tries = 0; tries < 4 && at >= 0; ++tries) {
            // The whole figure blanked, so that no shape reads it again.
            qsizetype b = at, e = at;
            while (b > 0 && isDigitChar(rest.at(b - 1)))
                --b;
            while (e < rest.size() && isDigitChar(rest.at(e)))
                ++e;
            for (qsizetype k = b; k < e; ++k)
                rest[k] = u'_';
            const QString other = readYear(rest, at);
            if (at < 0 || other == u"NULL")
                break;
            if (ownershipBefore(rest, at))
                continue;
            if (other.toInt() <= year.toInt())
                year = other;
            break;
        }
    }
    return year;
}

namespace {

// The mileage marks of chat shorthand and Latin letters after the figure at i
// (one space between at most): "тк", "ткм", "т км", "tkm", "t.km", "k km",
// "тыс км", "tys km" are thousands of kilometres, "млн км" millions, "km" kilometres.
// The factor, 0 when no mark follows.
double mileageMarkAt(const QString& a, qsizetype i)
{
    if (i < a.size() && a.at(i) == u' ')
        ++i;
    // Every mark begins with one of these.
    if (i >= a.size())
        return 0;
    switch (lowerChar(a.at(i).unicode())) {
    case u'т':
    case u't':
    case u'k':
    case u'к':
    case u'м':
        break;
    default:
        return 0;
    }
    auto word = [&](qsizetype k, QStringView w) { return AdMarks::wordAt(a, k, w, true); };
    auto kmAt = [&](qsizetype k) {
        if (k < a.size() && (a.at(k) == u' ' || a.at(k) == u'.'))
            ++k;
        return word(k, u"км") || word(k, u"km");
    };
    if (word(i, u"тк") || word(i, u"ткм") || word(i, u"tkm") || word(i, u"t.km"))
        return 1000;
    if ((word(i, u"т") || word(i, u"t") || word(i, u"k") || word(i, u"к")) && kmAt(i + 1))
        return 1000;
    if ((word(i, u"тыс") || word(i, u"tys")) && kmAt(i + 3))
        return 1000;
    if (word(i, u"млн") && kmAt(i + 3))
        return 1000000;
    if (word(i, u"km"))
        return 1;
    return 0;
}

// The first figure with a mileage mark of mileageMarkAt after it, as digits.
QString markedMileage(const QString& a)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
    const qsizetype n = a.size();
    // From one digit to the next; the character after a figure is no digit.
    for (qsizetype i = findInRanges(t, 0, n, u'0', u'9', u'0', u'9'); i < n;
         i = findInRanges(t, i + 1, n, u'0', u'9', u'0', u'9')) {
        if (i > 0 && (isDigitChar(a.at(i - 1)) || a.at(i - 1) == u',' || a.at(i - 1) == u'.'))
            continue;
        const qsizetype end = figureEnd(a, i);
        const double factor = mileageMarkAt(a, end);
        if (factor > 0)
            return scaled(a.mid(i, end - i), factor == 1 ? 0 : factor);
        i = end;
    }
    return QString();
}

// Where "пробег" (or "probeg", "mileage") first stands as the mileage: not a
// dealer's heading "авто с пробегом".
qsizetype mileageWordPos(const QString& a)
{
    qsizetype p = find(a, u"пробег"_s, false);
    while (p >= 0 && AdMarks::wordAt(a, p + 6, u"ом", true) && p >= 2 && AdMarks::wordAt(a, p - 2, u"с "))
        p = find(a, u"пробег"_s, false, p + 1);
    return p;
}

} // namespace

QString AdText::distance()
{
    const QString joined = joinedDigits(m_ad);
    QString a = joined;
    // As in year(): tidied only when the text has pairs to tidy of its own.
    AdMarks::spaceAfterEach(a, AdMarks::PointInWordAfter());
    if (hasTidyPairs(joined))
        a = tidyPunctuation(a, 1);

    QString result;
    try {
        static const QStringList thousands = {u"тыс. км"_s, u"т. км"_s};
        static const QStringList kilometres = {u"#### км*"_s, u"####км*"_s, u"#[.,]### км*"_s};
        qsizetype p = posOfAny(a, false, thousands);
        if (p >= 0) {
            result = trailingNumber(trim(left(a, p)), true);
        } else if ((p = likePosAny(a, false, kilometres)) >= 0) {
            result = trailingNumber(trim(left(a, p + 5)), false);
        } else if ((p = mileageWordPos(a)) >= 0) {
            QString w = trim(mid(a, p + 6));
            if (w.startsWith(u'-'))
                w.remove(0, 1);
            const QString before = left(a, p);
            if (!w.isEmpty() && isDigitChar(w.at(0))) {
                const qsizetype end = figureEnd(w, 0);
                qsizetype after = end;
                while (after < w.size() && w.at(after) == u' ')
                    ++after;
                const bool priced =
                    AdMarks::markFollows(w, end, AdMarks::Currency) || AdMarks::wordAt(w, after, u"т. р");
                if (priced && endsWithFigure(trailingNumber(trim(before), false))) {
                    // "150 тыс пробег 350т.р.": the figure after the word is the price.
                    result = trailingNumber(trim(before), false);
                } else {
                    result = leadingNumber(w, false);
                    // "пробег 190к", "пробег 400 т.": thousands.
                    const bool shortThousands =
                        AdMarks::wordAt(w, after, u"к", true) || AdMarks::wordAt(w, after, u"k", true) ||
                        (AdMarks::wordAt(w, after, u"т.") &&
                         !(after + 2 < w.size() && (isDigitChar(w.at(after + 2)) || w.at(after + 2) == u'(')) &&
                         !(after + 3 < w.size() && w.at(after + 2) == u' ' &&
                           (isDigitChar(w.at(after + 3)) || w.at(after + 3) == u'(')));
                    if (shortThousands && result.size() <= 3 && isDigitsOnly(result))
                        result = scaled(result, 1000);
                }
            }
            // "пробег родной": a figure before the word counts only when it
            // stands right before it ("120000 пробег").
            else if (!isWordChar(w, false) || endsWithFigure(before))
                result = trailingNumber(trim(before), false);
        }
        if (result.isEmpty())
            result = markedMileage(a);
    } catch (const KvError&) {
        result.clear();
    }
    return wholeNumberOrNull(result);
}
