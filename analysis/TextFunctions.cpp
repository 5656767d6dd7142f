#include "analysis/TextFunctions.h"

#include "analysis/CharScan.h"
#include "analysis/KvError.h"
#include "analysis/NumberFunctions.h"
#include "analysis/TextSketch.h"
#include "analysis/WildcardPattern.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <vector>

namespace TextFunctions {

QString upper(const QString& text)
{
    QString r(text.size(), Qt::Uninitialized);
    foldCase(reinterpret_cast<const char16_t*>(text.constData()), reinterpret_cast<char16_t*>(r.data()), text.size(),
             true);
    return r;
}

QString lower(const QString& text)
{
    QString r(text.size(), Qt::Uninitialized);
    foldCase(reinterpret_cast<const char16_t*>(text.constData()), reinterpret_cast<char16_t*>(r.data()), text.size(),
             false);
    return r;
}

QString trim(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text.at(b) == u' ')
        ++b;
    while (e > b && text.at(e - 1) == u' ')
        --e;
    if (b == 0 && e == text.size())
        return text;
    return text.mid(b, e - b);
}

QString mid(const QString& text, qsizetype pos, qsizetype len)
{
    if (pos < 0) {
        if (len >= 0) {
            len += pos;
            if (len <= 0)
                return QString();
        }
        pos = 0;
    }
    if (pos >= text.size() || len == 0)
        return QString();
    return len < 0 ? text.mid(pos) : text.mid(pos, len);
}

QString left(const QString& text, qsizetype n)
{
    if (n <= 0)
        return QString();
    return text.left(n);
}

static inline bool sameChar(char16_t a, char16_t b, bool cs)
{
    return a == b || (!cs && upperChar(a) == upperChar(b));
}

qsizetype find(const QString& text, const QString& part, bool caseSensitive, qsizetype from)
{
    if (const TextSketch* sketch = TextSketch::of(text); sketch && !sketch->mayHold(part))
        return -1;
    return find(QStringView(text), QStringView(part), caseSensitive, from);
}

qsizetype find(QStringView text, QStringView part, bool caseSensitive, qsizetype from)
{
    const qsizetype n = text.size(), m = part.size();
    if (m == 0 || from < 0)
        return m == 0 ? -1 : find(text, part, caseSensitive, 0);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* p = reinterpret_cast<const char16_t*>(part.constData());
    if (from > n - m)
        return -1;
    // Short needles in short texts: a plain scan for one character of the
    // needle beats the general search; the first match found is the leftmost.
    // The needle's rarest character is the one looked for (the first of the
    // rarest): each place it stops at is one start, tried in order.
    // Any anchor finds the same leftmost match (every start it stops at is
    // tried in order), so the anchor this thread chose for the last needle at
    // the same place and of the same length serves: the needles are mostly
    // the same few literals.
    struct Anchor
    {
        const char16_t* needle = nullptr;
        qsizetype length = 0;
        qsizetype at = 0;
    };
    thread_local Anchor anchors[128];
    Anchor& slot = anchors[(reinterpret_cast<quintptr>(p) >> 3) & 127];
    qsizetype a = 0;
    if (slot.needle == p && slot.length == m) {
        a = slot.at;
    } else {
        int rarest = charFrequency(p[0]);
        for (qsizetype k = 1; k < m; ++k) {
            const int f = charFrequency(p[k]);
            if (f < rarest) {
                rarest = f;
                a = k;
            }
        }
        slot = {p, m, a};
    }
    const qsizetype end = n - m + 1 + a; // one past the last place the anchor can stand
    if (caseSensitive) {
        const char16_t c = p[a];
        for (qsizetype q = findEitherChar(t, from + a, end, c, c); q < end; q = findEitherChar(t, q + 1, end, c, c)) {
            const qsizetype i = q - a;
            qsizetype k = 0;
            while (k < m && t[i + k] == p[k])
                ++k;
            if (k == m)
                return i;
        }
        return -1;
    }
    const char16_t upper = upperChar(p[a]);
    const char16_t lower = lowerChar(upper);
    for (qsizetype q = findEitherChar(t, from + a, end, upper, lower); q < end;
         q = findEitherChar(t, q + 1, end, upper, lower)) {
        const qsizetype i = q - a;
        qsizetype k = 0;
        while (k < m && sameChar(t[i + k], p[k], false))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

qsizetype findLast(const QString& text, const QString& part, bool caseSensitive)
{
    const qsizetype n = text.size(), m = part.size();
    if (m == 0 || m > n)
        return -1;
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* p = reinterpret_cast<const char16_t*>(part.constData());
    // The places the first character of part stands, from the right.
    const char16_t first = caseSensitive ? p[0] : upperChar(p[0]);
    const char16_t other = caseSensitive ? p[0] : lowerChar(first);
    for (qsizetype i = findEitherCharBackward(t, 0, n - m + 1, first, other); i >= 0;
         i = findEitherCharBackward(t, 0, i, first, other)) {
        qsizetype k = 1;
        while (k < m && sameChar(t[i + k], p[k], caseSensitive))
            ++k;
        if (k == m)
            return i;
    }
    return -1;
}

QString replaceAll(const QString& text, const QString& part, const QString& by, bool caseSensitive)
{
    if (part.isEmpty())
        return text;
    qsizetype p = find(text, part, caseSensitive, 0);
    if (p < 0)
        return text;
    // The places first; then the result is written once.
    QVarLengthArray<qsizetype, 32> places;
    for (; p >= 0; p = find(text, part, caseSensitive, p + part.size()))
        places.append(p);
    const qsizetype n = text.size(), m = part.size(), k = by.size();
    QString r(n + places.size() * (k - m), Qt::Uninitialized);
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* b = reinterpret_cast<const char16_t*>(by.constData());
    char16_t* o = reinterpret_cast<char16_t*>(r.data());
    qsizetype from = 0;
    for (const qsizetype place : places) {
        o = std::copy(t + from, t + place, o);
        o = std::copy(b, b + k, o);
        from = place + m;
    }
    std::copy(t + from, t + n, o);
    return r;
}

// Runs f on the compiled pattern, from the cache when it has room.
template <typename F> static auto withPattern(const QString& pattern, bool foldCase, F&& f)
{
    if (const WildcardPattern* cached = WildcardPattern::cached(pattern, foldCase))
        return f(*cached);
    const WildcardPattern local(pattern, foldCase);
    return f(local);
}

// Whether the compiled pattern can match in text at all, by the text's
// sketch when there is one.
static bool mayMatch(const WildcardPattern& p, const QString& text)
{
    const TextSketch* sketch = TextSketch::of(text);
    return !sketch || p.mayMatchIn(*sketch);
}

bool like(const QString& text, const QString& pattern)
{
    return withPattern(pattern, false, [&](const WildcardPattern& p) { return mayMatch(p, text) && p.matches(text); });
}

bool likeNoCase(const QString& text, const QString& pattern)
{
    return withPattern(pattern, true, [&](const WildcardPattern& p) { return mayMatch(p, text) && p.matches(text); });
}

bool startsWith(const QString& text, const QString& prefix, bool caseSensitive)
{
    if (prefix.size() > text.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (!sameChar(text.at(i).unicode(), prefix.at(i).unicode(), caseSensitive))
            return false;
    }
    return true;
}

bool startsWithAny(const QString& text, const QStringList& prefixes)
{
    for (const QString& p : prefixes) {
        if (startsWith(text, p, false))
            return true;
    }
    return false;
}

bool endsWith(const QString& text, const QString& suffix, bool caseSensitive)
{
    const qsizetype off = text.size() - suffix.size();
    if (off < 0)
        return false;
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        if (!sameChar(text.at(off + i).unicode(), suffix.at(i).unicode(), caseSensitive))
            return false;
    }
    return true;
}

bool endsWithAny(const QString& text, const QStringList& suffixes)
{
    for (const QString& s : suffixes) {
        if (endsWith(text, s, false))
            return true;
    }
    return false;
}

bool contains(const QString& text, const QString& part, bool caseSensitive)
{
    return find(text, part, caseSensitive, 0) >= 0;
}

bool containsAny(const QString& text, const QStringList& parts)
{
    for (const QString& p : parts) {
        if (contains(text, p, false))
            return true;
    }
    return false;
}

bool isWordChar(QChar c, bool allowDigits)
{
    return isRussianLetter(c) || isLatinLetter(c) || (allowDigits && isDigitChar(c));
}

bool isWordChar(const QString& text, bool allowDigits)
{
    return !text.isEmpty() && isWordChar(text.at(0), allowDigits);
}

bool hasWildcards(const QString& text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'*':
        case u'[':
        case u']':
        case u'!':
        case u'?':
        case u'#':
            return true;
        default:
            break;
        }
    }
    return false;
}

QString textBefore(const QString& text, const QString& separator, bool caseSensitive)
{
    const qsizetype p = find(text, separator, caseSensitive, 0);
    return p < 0 ? text : text.left(p);
}

QString textAfterLast(const QString& text, const QString& separator, bool caseSensitive)
{
    const qsizetype p = findLast(text, separator, caseSensitive);
    return p < 0 ? QString() : text.mid(p + 1);
}

int countOf(const QString& text, const QString& part, bool caseSensitive)
{
    int count = 0;
    qsizetype p = find(text, part, caseSensitive, 0);
    while (p >= 0) {
        ++count;
        p = find(text, part, caseSensitive, p + 1);
    }
    return count;
}

QString removeParts(const QString& text, bool caseSensitive, const QStringList& parts)
{
    QString r = text;
    for (const QString& p : parts)
        r = replaceAll(r, p, QString(), caseSensitive);
    return r;
}

QString cutSuffix(const QString& text, const QStringList& suffixes)
{
    for (const QString& s : suffixes) {
        if (endsWith(text, s, true))
            return text.left(text.size() - s.size());
    }
    return text;
}

static inline bool isSep(QChar c)
{
    return c == u'.' || c == u',';
}

qsizetype firstNonNumberPos(const QString& text, bool allowDecimal)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (isDigitChar(c))
            continue;
        if (allowDecimal && isSep(c) && i + 1 < n && isDigitChar(text.at(i + 1)))
            continue;
        return i;
    }
    return -1;
}

qsizetype lastNonNumberPos(const QString& text, bool allowDecimal)
{
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const QChar c = text.at(i);
        if (isDigitChar(c))
            continue;
        if (allowDecimal && isSep(c) && i > 0 && isDigitChar(text.at(i - 1)))
            continue;
        return i;
    }
    return -1;
}

qsizetype posOfAny(const QString& text, bool caseSensitive, const QStringList& parts)
{
    for (const QString& p : parts) {
        const qsizetype pos = find(text, p, caseSensitive, 0);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

qsizetype likePos(const QString& text, const QString& pattern, bool caseSensitive)
{
    // The case-insensitive "*pattern*" test of the whole text that would come
    // first decides nothing a scan does not: any start it would accept is also
    // a case-insensitive start. Compiling the upper-cased pattern still raises
    // the errors that test would raise.
    if (caseSensitive)
        withPattern(pattern, true, [](const WildcardPattern&) { return 0; });
    const qsizetype i = withPattern(pattern, !caseSensitive, [&](const WildcardPattern& p) -> qsizetype {
        return mayMatch(p, text) ? p.findPrefixMatch(text, 1) : -1;
    });
    return i < 0 ? -1 : i;
}

qsizetype likePosFrom(const QString& text, const QString& pattern, bool caseSensitive, qsizetype from)
{
    if (caseSensitive)
        withPattern(pattern, true, [](const WildcardPattern&) { return 0; });
    const qsizetype i = withPattern(pattern, !caseSensitive, [&](const WildcardPattern& p) -> qsizetype {
        return mayMatch(p, text) ? p.findPrefixMatch(text, qMax<qsizetype>(1, from)) : -1;
    });
    return i < 0 ? -1 : i;
}

qsizetype likePosAny(const QString& text, bool caseSensitive, const QStringList& patterns)
{
    for (const QString& p : patterns) {
        const qsizetype pos = likePos(text, p, caseSensitive);
        if (pos >= 0)
            return pos;
    }
    return -1;
}

void spaceAfterEach(QString& text, const QString& pattern)
{
    // A space inserted after a match start leaves every later match where it
    // was (one place on), and no match can begin at the space: the matches
    // of the text as given, left to right, are the places.
    qsizetype p = likePos(text, pattern, false);
    if (p < 0)
        return;
    QString r;
    r.reserve(text.size() + 16);
    qsizetype from = 0; // copied up to here
    for (; p >= 0; p = likePosFrom(text, pattern, false, p + 1)) {
        r += QStringView(text).mid(from, p + 1 - from);
        r += u' ';
        from = p + 1;
    }
    r += QStringView(text).mid(from);
    text = r;
}

QString removeLike(const QString& text, const QStringList& patterns)
{
    QString r = text;
    for (const QString& p : patterns) {
        if (p.isEmpty())
            continue; // would remove nothing, forever
        for (qsizetype pos = likePos(r, p, false); pos >= 0; pos = likePos(r, p, false))
            r.remove(pos, p.size());
    }
    return r;
}

// The clean-up step (as a bit) whose pair is a, b; 0 for none.
static inline unsigned tidyPair(char16_t a, char16_t b)
{
    switch (a) {
    case u' ':
        switch (b) {
        case u'.':
            return 1u << 0;
        case u',':
            return 1u << 1;
        case u';':
            return 1u << 2;
        case u':':
            return 1u << 3;
        case u' ':
            return 1u << 4;
        case u')':
            return 1u << 10;
        default:
            return 0;
        }
    case u':':
        switch (b) {
        case u':':
            return 1u << 5;
        case u'.':
            return 1u << 6;
        case u',':
            return 1u << 7;
        case u';':
            return 1u << 8;
        default:
            return 0;
        }
    case u'(':
        return b == u' ' ? 1u << 9 : 0;
    case u',':
        return b == u',' ? 1u << 11 : b == u'.' ? 1u << 12 : 0;
    case u'.':
        return b == u'.' ? 1u << 13 : 0;
    default:
        return 0;
    }
}

// Which of the fourteen clean-up pairs occur in text, as bits by step.
static unsigned tidyPairs(const QString& text)
{
    // The characters of the pairs have sketch classes of their own, so a
    // sketched text without any of the pairs is told at once.
    if (const TextSketch* sketch = TextSketch::of(text)) {
        auto bit = [](char16_t c) { return std::uint64_t(1) << TextSketch::classOf(c); };
        const bool any =
            sketch->holdsPair(bit(u' '), bit(u'.') | bit(u',') | bit(u';') | bit(u':') | bit(u' ') | bit(u')')) ||
            sketch->holdsPair(bit(u':'), bit(u':') | bit(u'.') | bit(u',') | bit(u';')) ||
            sketch->holdsPair(bit(u'('), bit(u' ')) || sketch->holdsPair(bit(u','), bit(u',') | bit(u'.')) ||
            sketch->holdsPair(bit(u'.'), bit(u'.'));
        if (!any)
            return 0;
    }
    unsigned mask = 0;
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    qsizetype i = 0;
#if defined(__SSE2__)
    // Look only where one of the pairs stands.
    auto is = [](__m128i v, char16_t ch) { return _mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(ch))); };
    for (; i + 9 <= n; i += 8) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i + 1));
        const __m128i cSpace = is(c, u' '), cColon = is(c, u':'), cComma = is(c, u','), cDot = is(c, u'.');
        const __m128i dSpace = is(d, u' '), dColon = is(d, u':'), dComma = is(d, u','), dDot = is(d, u'.');
        // Only the pairs of the table: ", " and ". ", frequent in ads, are none.
        const __m128i dSemicolon = is(d, u';');
        const __m128i afterSpace = _mm_or_si128(_mm_or_si128(_mm_or_si128(dSpace, dColon), _mm_or_si128(dComma, dDot)),
                                                _mm_or_si128(dSemicolon, is(d, u')')));
        const __m128i afterColon = _mm_or_si128(_mm_or_si128(dColon, dDot), _mm_or_si128(dComma, dSemicolon));
        const __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(cSpace, afterSpace), _mm_and_si128(cColon, afterColon)),
            _mm_or_si128(_mm_or_si128(_mm_and_si128(cComma, _mm_or_si128(dComma, dDot)), _mm_and_si128(cDot, dDot)),
                         _mm_and_si128(is(c, u'('), dSpace)));
        int m = _mm_movemask_epi8(hits);
        while (m != 0) {
            const int k = __builtin_ctz(static_cast<unsigned>(m)) / 2;
            mask |= tidyPair(t[i + k], t[i + k + 1]);
            m &= ~(3 << (2 * k));
        }
    }
#endif
    for (; i + 1 < n; ++i)
        mask |= tidyPair(t[i], t[i + 1]);
    return mask;
}

// Position of the two-character part in text at or after position from; -1
// when none. The rarer character of the two is looked for.
static qsizetype findPair(const QString& text, const QString& part, qsizetype from)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    const char16_t a = part.at(0).unicode(), b = part.at(1).unicode();
    if (from < 0 || from > n - 2)
        return -1;
    const qsizetype off = charFrequency(b) < charFrequency(a) ? 1 : 0;
    const char16_t c = off ? b : a;
    const qsizetype end = n - 1 + off;
    for (qsizetype q = findEitherChar(t, from + off, end, c, c); q < end; q = findEitherChar(t, q + 1, end, c, c)) {
        const qsizetype i = q - off;
        if (t[i] == a && t[i + 1] == b)
            return i;
    }
    return -1;
}

QString tidyPunctuation(const QString& text, int times)
{
    static const std::pair<QString, QString> steps[] = {
        {QStringLiteral(" ."), QStringLiteral(". ")}, {QStringLiteral(" ,"), QStringLiteral(", ")},
        {QStringLiteral(" ;"), QStringLiteral("; ")}, {QStringLiteral(" :"), QStringLiteral(": ")},
        {QStringLiteral("  "), QStringLiteral(" ")},  {QStringLiteral("::"), QStringLiteral(":")},
        {QStringLiteral(":."), QStringLiteral(":")},  {QStringLiteral(":,"), QStringLiteral(":")},
        {QStringLiteral(":;"), QStringLiteral(":")},  {QStringLiteral("( "), QStringLiteral("(")},
        {QStringLiteral(" )"), QStringLiteral(")")},  {QStringLiteral(",,"), QStringLiteral(",")},
        {QStringLiteral(",."), QStringLiteral(".")},  {QStringLiteral(".."), QStringLiteral(".")},
    };
    // The properties tidy the same text over and over (the stored text, the
    // text with its country codes dropped, which is mostly the same): this
    // thread's last few texts that had nothing to tidy are known at once.
    struct Tidy
    {
        QString text[4];
        unsigned next = 0;
    };
    thread_local Tidy tidy;
    if (times >= 1) {
        for (const QString& known : tidy.text) {
            if (known.size() == text.size() && (known.constData() == text.constData() || known == text))
                return text;
        }
    }
    QString r = text;
    QVarLengthArray<qsizetype, 32> places; // of one step's pair in r
    QVarLengthArray<qsizetype, 32> sites;  // where the step wrote, in its result
    for (int t = 0; t < times; ++t) {
        // One scan tells which steps have anything to do. A replacement can
        // only make new pairs where it wrote, so only those places are looked
        // at again for the steps after it (a pair that went away costs one
        // fruitless search).
        unsigned pairs = tidyPairs(r);
        if (pairs == 0) {
            if (r.size() <= 4096) // ads are short; a long text is not kept alive
                tidy.text[tidy.next++ % std::size(tidy.text)] = r;
            break;
        }
        for (unsigned k = 0; k < 14 && pairs != 0; ++k) {
            if (!(pairs & (1u << k)))
                continue;
            const QString& part = steps[k].first;
            const QString& by = steps[k].second;
            qsizetype p = findPair(r, part, 0);
            if (p < 0)
                continue;
            // The places first; then the result is written once.
            places.clear();
            sites.clear();
            for (; p >= 0; p = findPair(r, part, p + part.size()))
                places.append(p);
            const qsizetype n = r.size(), m = part.size(), byLength = by.size();
            QString out(n + places.size() * (byLength - m), Qt::Uninitialized);
            const char16_t* in = reinterpret_cast<const char16_t*>(r.constData());
            const char16_t* b = reinterpret_cast<const char16_t*>(by.constData());
            char16_t* w = reinterpret_cast<char16_t*>(out.data());
            char16_t* const start = w;
            qsizetype from = 0;
            for (const qsizetype place : places) {
                w = std::copy(in + from, in + place, w);
                sites.append(w - start);
                w = std::copy(b, b + byLength, w);
                from = place + m;
            }
            std::copy(in + from, in + n, w);
            r = std::move(out);
            const char16_t* o = reinterpret_cast<const char16_t*>(r.constData());
            for (qsizetype site : sites) {
                for (qsizetype j = qMax<qsizetype>(0, site - 1); j <= site + by.size() - 1 && j + 1 < r.size(); ++j)
                    pairs |= tidyPair(o[j], o[j + 1]);
            }
            pairs &= ~((2u << k) - 1);
        }
    }
    return r;
}

bool hasTidyPairs(const QString& text)
{
    return tidyPairs(text) != 0;
}

int countDigits(const QString& text)
{
    int n = 0;
    for (QChar c : text)
        n += isDigitChar(c) ? 1 : 0;
    return n;
}

static bool hasFraction(double v)
{
    return v != std::floor(v);
}

// Steps shared by both number readers once num and the thousands flag are known.
static QString scaleNumber(const QString& num, bool thousands)
{
    // A plain whole number reads back as itself (below, without the double).
    if (NumberFunctions::isPlainWholeNumber(num))
        return thousands && num.size() <= 4 ? num + QStringLiteral("000") : num;
    const double value = NumberFunctions::toDouble(num);
    if (thousands) {
        if (hasFraction(value))
            return NumberFunctions::shortestText(value * 1000);
        if (num.size() >= 1 && num.size() <= 4)
            return num + QStringLiteral("000");
        return NumberFunctions::roundedText(value);
    }
    if (num.size() >= 4 && num.size() <= 6)
        return NumberFunctions::roundedText(value);
    if (hasFraction(value))
        return num;
    return NumberFunctions::roundedText(value);
}

static bool isNumberChar(QChar c)
{
    return isDigitChar(c) || isSep(c);
}

QString leadingNumber(const QString& text, bool inThousands)
{
    QString head = trim(text.left(12));
    if (head.isEmpty())
        return QString();
    if (!isDigitChar(head.at(0))) {
        if (head.size() >= 2 && isDigitChar(head.at(1)))
            head.remove(0, 1);
        else if (head.size() >= 3 && isDigitChar(head.at(2)))
            head.remove(0, 2);
        else
            return QString();
    }
    for (qsizetype i = 0; i < head.size(); ++i) {
        if (isNumberChar(head.at(i)))
            continue;
        QString num = head.left(i);
        if (!num.isEmpty() && isSep(num.back()))
            num.chop(1);
        if (num.contains(u',') || num.contains(u'.'))
            num = NumberFunctions::shortestText(NumberFunctions::toDouble(num));
        const QString rest = trim(head.mid(i));
        // A "т." before a telephone number is the telephone mark, not thousands.
        const QString lowerRest = lower(rest);
        const bool phoneMark =
            like(lowerRest, QStringLiteral("т.[(,0-9]*")) || like(lowerRest, QStringLiteral("т. [(,0-9]*"));
        const bool thousands = inThousands || like(rest, QStringLiteral("тыс[!а-я]*")) ||
                               like(rest, QStringLiteral("тысяч[!а-я]*")) ||
                               (like(lowerRest, QStringLiteral("т[!а-я]*")) && !phoneMark);
        return scaleNumber(num, thousands);
    }
    return QString();
}

QString trailingNumber(const QString& text, bool inThousands)
{
    QString tail = trim(text.size() > 12 ? text.right(12) : text);
    if (!tail.isEmpty() && isSep(tail.back()))
        tail.chop(1);
    if (tail.isEmpty())
        return QString();
    bool thousands = inThousands;
    if (!isDigitChar(tail.back())) {
        static const struct
        {
            QString pattern;
            int drop;
            bool thousands;
        } shapes[] = {
            {QStringLiteral("*#т"), 1, true},      {QStringLiteral("*# т"), 2, true},
            {QStringLiteral("*#тыс"), 3, true},    {QStringLiteral("*# тыс"), 4, true},
            {QStringLiteral("*# тыс?"), 5, true},  {QStringLiteral("*# тысяч"), 6, true},
            {QStringLiteral("*#[а-я]"), 1, false},
        };
        bool matched = false;
        for (const auto& s : shapes) {
            if (like(tail, s.pattern)) {
                tail.chop(s.drop);
                thousands = thousands || s.thousands;
                matched = true;
                break;
            }
        }
        if (!matched)
            return QString();
    }
    for (qsizetype i = tail.size() - 1; i >= 0; --i) {
        if (isNumberChar(tail.at(i)))
            continue;
        QString num = trim(tail.mid(i + 1));
        while (!num.isEmpty() && !isDigitChar(num.at(0)))
            num.remove(0, 1);
        if (num.contains(u',') || num.contains(u'.')) {
            if (like(num, QStringLiteral("*#.000")))
                num.remove(u'.');
            else
                num = NumberFunctions::shortestText(NumberFunctions::toDouble(num));
        }
        return scaleNumber(num, thousands);
    }
    return QString();
}

QString joinDigitGroups(const QString& text)
{
    // The same as removing the space found by likePos(text, "# #*") until it
    // finds none: a group that begins the text is never joined. A space goes
    // when a digit stands before it (at index 1 or later, counted in the text
    // as it is then) and a digit after it; removing one never changes what
    // stands around another (a space that goes has a digit after it, so the
    // character before a space is always the one of the text as given), so
    // one pass over the spaces does it.
    const qsizetype n = text.size();
    const char16_t* t = reinterpret_cast<const char16_t*>(text.constData());
    auto digit = [](char16_t c) { return c >= u'0' && c <= u'9'; };
    auto joined = [&](qsizetype q) { return digit(t[q - 1]) && digit(t[q + 1]); };
    qsizetype q = findEitherChar(t, 2, n - 1, u' ', u' ');
    while (q < n - 1 && !joined(q))
        q = findEitherChar(t, q + 1, n - 1, u' ', u' ');
    if (q >= n - 1)
        return text;
    QString r(n, Qt::Uninitialized);
    char16_t* o = reinterpret_cast<char16_t*>(r.data());
    qsizetype k = 0, from = 0;
    for (; q < n - 1; q = findEitherChar(t, q + 1, n - 1, u' ', u' ')) {
        if (!joined(q))
            continue;
        std::copy(t + from, t + q, o + k);
        k += q - from;
        from = q + 1;
    }
    std::copy(t + from, t + n, o + k);
    k += n - from;
    r.truncate(k);
    return r;
}

QString lastWord(const QString& text)
{
    for (qsizetype i = text.size() - 1; i >= 1; --i) {
        if (!isWordChar(text.at(i - 1), false))
            return text.mid(i);
    }
    return QString();
}

static bool isWordPart(QChar c)
{
    return isRussianLetter(c) || c == u'-';
}

QString wordAround(const QString& text, const QString& part)
{
    const qsizetype p = find(text, part, false, 0);
    if (p < 0)
        return QString();
    qsizetype start = -1; // index of the word's first character
    for (qsizetype i = p; i >= 0; --i) {
        if (!isWordPart(text.at(i))) {
            start = i + 1;
            break;
        }
    }
    if (start < 0)
        return QString();
    qsizetype end = p + part.size(); // exclusive
    const qsizetype n = text.size();
    while (end < n) {
        const QChar c = text.at(end);
        if (isWordPart(c) || (c == u'.' && end + 1 < n && text.at(end + 1) == u'-'))
            ++end;
        else
            break;
    }
    return text.mid(start, end - start);
}

} // namespace TextFunctions
