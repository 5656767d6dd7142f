// Arbitrary text through the ad object and every property, and arbitrary
// patterns through the matcher, checked against a plain reference.
#include "analysis/AdText.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/MakeTable.h"
#include "analysis/TextFunctions.h"
#include "analysis/WildcardPattern.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// A colour table with fixed makes and computed colour answers, so that the same fuzz input takes
// the same path on each run without a data file.
class FuzzColors : public ColorTable
{
public:
    // Makes of every kind the table holds: short Russian ones, several words,
    // a hyphen, case forms, models that name their make.
    FuzzColors()
    {
        m_makes.add(QStringLiteral("ваз"), QStringLiteral("ВАЗ"));
        m_makes.add(QStringLiteral("газ"), QStringLiteral("ГАЗ"));
        m_makes.add(QStringLiteral("лада"), QStringLiteral("ЛАДА"));
        m_makes.add(QStringLiteral("ладу"), QStringLiteral("ЛАДА"));
        m_makes.add(QStringLiteral("land rover"), QStringLiteral("LAND-ROVER"));
        m_makes.add(QStringLiteral("mercedes-benz"), QStringLiteral("MERCEDES-BENZ"));
        m_makes.add(QStringLiteral("toyota"), QStringLiteral("TOYOTA"));
        m_makes.add(QStringLiteral("ока"), QStringLiteral("ВАЗ"), QStringLiteral("ОКА"));
        m_makes.add(QStringLiteral("нива"), QStringLiteral("ВАЗ"), QStringLiteral("НИВА"));
        m_makes.add(QStringLiteral("камри"), QStringLiteral("TOYOTA"), QStringLiteral("КАМРИ"));
    }
    // The pointer is to a member, so it holds only while this object lives; analyse keeps its
    // instance static for that reason.
    const MakeTable* makes() const override { return &m_makes; }
    std::optional<ColorRow> lookup(const QString& name) const override
    {
        // The answer depends on the length of the name alone, which lets inputs reach both found
        // and missing colours. Length 3 finds nothing, length 2 gives a row with an empty second
        // field and false, length 5 gives "255" and true.
        if (name.isEmpty() || name.size() % 3 == 0)
            return std::nullopt;
        return ColorRow{name, name.size() % 2 ? QStringLiteral("255") : QString(), name.size() % 5 == 0};
    }

private:
    MakeTable m_makes;
};

// Aborts instead of using assert, so the checks also work in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void check(bool ok)
{
    if (!ok)
        std::abort();
}

// Uses three separate objects on the same text, so that preparing and shortening, the car test and
// the properties each start from a fresh init and cannot hide each other's errors.
void analyse(const QString& text, const QString& newspaper, const QString& city)
{
    static const FuzzColors colors;
    AdText prepared(&colors);
    prepared.init(text, newspaper, city);
    prepared.prepareAd();
    check(prepared.shrinkAd().size() <= 255);

    AdText test(&colors);
    test.init(text, newspaper, city);
    // The result is not compared with anything; the call is here to show crashes and sanitizer
    // reports.
    test.isAutoAd();

    AdText ad(&colors);
    ad.init(text, newspaper, city);
    for (const char* column :
         {"Model",     "Price",        "PriceCurrency", "Year",      "Distance", "State",   "Color",
          "ColorDesc", "ColorExample", "Metallic",      "Corrosion", "Injector", "Automat", "Farkop",
          "MulTLock",  "CenterLock",   "Tonic",         "AntiNoise", "Phone1",   "Phone2"}) {
        check(ad.property(QString::fromLatin1(column)).isValid());
    }
    // Each of the three is either the whole word NULL or made of digits and hyphens: "2005" and
    // "10-12" pass, "12 000" aborts at the space. An empty string has no characters to test and
    // passes.
    for (const QString& number : {ad.price(), ad.year(), ad.distance()}) {
        for (QChar c : number)
            check(number == u"NULL" || (c >= u'0' && c <= u'9') || c == u'-');
    }
    // The properties never change the text; setting it cuts it to the
    // longest length read and makes the web pages' spaces plain.
    QString expected = text.left(AdText::kMaxAdLength);
    for (QChar& c : expected) {
        if (c == QChar(0x00A0) || c == QChar(0x2007) || c == QChar(0x202F))
            c = u' ';
    }
    check(ad.ad() == expected);
}

// A plain reference for the pattern language: parse the pattern element by
// element and match by dynamic programming over (pattern element, text position).
struct RefElement
{
    // refParse sets kind before it stores an element. ch matters only for Char, negate and ranges
    // only for List; a single listed character is a range with equal ends.
    enum { Char, Any, Digit, List, Star } kind;
    char16_t ch = 0;
    bool negate = false;
    std::vector<std::pair<char16_t, char16_t>> ranges;
};

// Returns false for the patterns WildcardPattern must reject: a "[" without a later "]", and a
// range whose end is below its start. "a[1-3]*" gives Char, List and Star.
bool refParse(const QString& pattern, bool fold, std::vector<RefElement>& out)
{
    // Folding comes before parsing, so the order of a range is judged on the folded ends: "[a-Z]"
    // is reversed as written (97 > 90) but in order once both ends are upper case.
    const QString p = fold ? TextFunctions::upper(pattern) : pattern;
    for (qsizetype i = 0; i < p.size(); ++i) {
        const char16_t c = p.at(i).unicode();
        RefElement e;
        if (c == u'*') {
            e.kind = RefElement::Star;
        } else if (c == u'?') {
            e.kind = RefElement::Any;
        } else if (c == u'#') {
            e.kind = RefElement::Digit;
        } else if (c == u'[') {
            // The first "]" closes the list, so a list cannot contain one: "[]a]" is an empty list
            // followed by the plain characters "a" and "]".
            const qsizetype close = p.indexOf(u']', i + 1);
            if (close < 0)
                return false;
            QString body = p.mid(i + 1, close - i - 1);
            i = close;
            if (body.startsWith(u'!')) {
                e.negate = true;
                body.remove(0, 1);
            }
            // "[]" adds no element and so matches the empty text. "[!]" is kept with no ranges,
            // and negation makes it take any one character.
            if (body.isEmpty() && !e.negate)
                continue;
            for (qsizetype j = 0; j < body.size();) {
                // A hyphen makes a range only with a character on both sides. In "a-c-e" the range
                // a-c is taken first, then "-" and "e" stand for themselves; in "a-" the hyphen is
                // also plain.
                if (j + 2 < body.size() && body.at(j + 1) == u'-') {
                    if (body.at(j + 2) < body.at(j))
                        return false;
                    e.ranges.emplace_back(body.at(j).unicode(), body.at(j + 2).unicode());
                    j += 3;
                } else {
                    e.ranges.emplace_back(body.at(j).unicode(), body.at(j).unicode());
                    ++j;
                }
            }
            e.kind = RefElement::List;
        } else {
            e.kind = RefElement::Char;
            e.ch = c;
        }
        out.push_back(e);
    }
    return true;
}

bool refTakes(const RefElement& e, char16_t c)
{
    switch (e.kind) {
    case RefElement::Char:
        return e.ch == c;
    case RefElement::Any:
        return true;
    case RefElement::Digit:
        return c >= u'0' && c <= u'9';
    case RefElement::List: {
        bool in = false;
        for (const auto& r : e.ranges)
            in = in || (c >= r.first && c <= r.second);
        // The comparison flips the answer for a negated list: a character outside all ranges gives
        // false != true, which is a match.
        return in != e.negate;
    }
    // refMatches handles Star itself, because a star may take any number of characters and this
    // function judges just one.
    case RefElement::Star:
        break;
    }
    return false;
}

bool refMatches(const std::vector<RefElement>& els, QStringView text, bool fold)
{
    const std::size_t m = els.size();
    const auto n = static_cast<std::size_t>(text.size());
    // ok[k][i]: elements k.. match text from i to the end.
    std::vector<std::vector<char>> ok(m + 1, std::vector<char>(n + 1, 0));
    // With no elements left, only the empty rest of the text matches.
    ok[m][n] = 1;
    for (std::size_t k = m; k-- > 0;) {
        // Both loops run backwards because a cell needs the row k + 1, and a star also needs the
        // cell i + 1 of its own row. For "a*" on "ab" the star row becomes all true from the end,
        // then "a" takes the first character and ok[0][0] is true.
        for (std::size_t i = n + 1; i-- > 0;) {
            if (els[k].kind == RefElement::Star) {
                // The star either ends here, leaving the rest to the next element, or takes one
                // more character and stays.
                ok[k][i] = ok[k + 1][i] || (i < n && ok[k][i + 1]);
            } else if (i < n) {
                const char16_t c = fold ? TextFunctions::upperChar(text[static_cast<qsizetype>(i)].unicode())
                                        : text[static_cast<qsizetype>(i)].unicode();
                ok[k][i] = refTakes(els[k], c) && ok[k + 1][i + 1];
            }
        }
    }
    return ok[0][0];
}

void matchPatterns(const QString& pattern, const QString& text)
{
    for (bool fold : {false, true}) {
        std::vector<RefElement> ref;
        const bool valid = refParse(pattern, fold, ref);
        try {
            const WildcardPattern p(pattern, fold);
            // Together with the check in the handler this compares both ways: a pattern that is
            // accepted must be valid for the reference, and one that is refused must be invalid.
            check(valid);
            const bool whole = p.matches(text);
            // The reference fills a table of elements times characters, so long texts skip the
            // comparison to keep a run fast.
            if (text.size() <= 200)
                check(whole == refMatches(ref, text, fold));
            const qsizetype first = p.findPrefixMatch(text, 0);
            // The first start must really match, and no earlier one may
            // (checked by whole-text matches on short texts).
            if (text.size() <= 48) {
                // A match that begins at i and may end anywhere equals a whole match of the rest
                // with a star added. For "b" in "abc" the rest "bc" matches "b*", so 1 is
                // expected. An empty text offers no start, so -1 is expected even for "*".
                const WildcardPattern withStar(pattern + QLatin1Char('*'), fold);
                qsizetype naive = -1;
                for (qsizetype i = 0; i < text.size(); ++i) {
                    if (withStar.matches(QStringView(text).mid(i))) {
                        naive = i;
                        break;
                    }
                }
                check(naive == first);
            }
            (void)whole;
        } catch (const KvError& e) {
            check(e.kind() == KvError::Kind::InvalidPattern);
            check(!valid);
        }
    }
    // Only the kind of error is checked here. A KvError of another kind aborts, and an exception
    // of another type leaves the function uncaught.
    try {
        TextFunctions::likePos(text, pattern, false);
        TextFunctions::likePos(text, pattern, true);
        TextFunctions::removeLike(text.left(200), {pattern});
    } catch (const KvError& e) {
        check(e.kind() == KvError::Kind::InvalidPattern);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // The first byte picks the route and the rest is the payload: 0 is UTF-8 text and 1 UTF-16
    // units for analyse, 2 a pattern and a text for matchPatterns.
    const std::uint8_t mode = data[0] % 3;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    const auto n = static_cast<qsizetype>(size - 1);
    if (mode == 0 || mode == 1) {
        // UTF-8 text, or raw UTF-16 units (lone surrogates and all).
        const QString text = mode == 0 ? QString::fromUtf8(bytes, n)
                                       : QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes), n / 2);
        static const QString papers[] = {QString(), QStringLiteral("Шанс"), QStringLiteral("Изрук")};
        // Newspaper and city follow from the input's size, so an input replays identically: size 7
        // gives the second paper and an empty city.
        analyse(text, papers[size % 3], size % 2 ? QString() : QStringLiteral("812"));
    } else {
        const QString all = QString::fromUtf8(bytes, n);
        const qsizetype cut = all.indexOf(QChar(0));
        // The first NUL separates pattern and text; without one, the first 64 characters are the
        // pattern and the rest the text. The limit of 64 keeps matching short, and what a longer
        // pattern has before the NUL is dropped.
        const QString pattern = cut < 0 ? all.left(64) : all.left(cut).left(64);
        const QString text = cut < 0 ? all.mid(64) : all.mid(cut + 1);
        matchPatterns(pattern, text);
    }
    return 0;
}
