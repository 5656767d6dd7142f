// Condition and equipment of AdText.
#include "analysis/AdText.h"

#include "analysis/AdMarks.h"

#include "analysis/TextFunctions.h"
#include "analysis/PhraseSet.h"
#include "analysis/TextSketch.h"

using namespace TextFunctions;
using namespace Qt::Literals::StringLiterals;

namespace {

// Whether the up to n characters before position p, trimmed, are
// "не" in any letter case.
bool negatedBefore(const QString& text, qsizetype p, qsizetype n = 3)
{
    const qsizetype start = qMax<qsizetype>(0, p - n);
    return lower(trim(mid(text, start, p - start))) == u"не";
}

// Whether one of words occurs (case-insensitively) at a place that "не" or
// "без" right before it does not deny.
bool heldAnywhere(const QString& text, std::initializer_list<QStringView> words)
{
    for (QStringView word : words) {
        if (const TextSketch* sketch = TextSketch::of(text); sketch && !sketch->mayHold(word))
            continue;
        for (qsizetype p = find(QStringView(text), word, false, 0); p >= 0;
             p = find(QStringView(text), word, false, p + 1)) {
            if (!AdMarks::deniedBefore(text, p))
                return true;
        }
    }
    return false;
}

// Whether c, upper-cased, lies outside А-Я (what "[!а-я]" takes once both
// sides of a match are upper-cased).
// The first place from from on where one of parts stands (case-insensitively); -1 when none.
qsizetype posOfAnyFrom(const QString& text, const QStringList& parts, qsizetype from)
{
    qsizetype best = -1;
    for (const QString& part : parts) {
        const qsizetype p = find(text, part, false, from);
        if (p >= 0 && (best < 0 || p < best))
            best = p;
    }
    return best;
}

bool outsideRussian(QChar c)
{
    const char16_t u = upperChar(c.unicode());
    return u < u'А' || u > u'Я';
}

// Whether word occurs (case-insensitively) after a character outside А-Я,
// and with one such character after it when closed, at a place that "не" or
// "без" does not deny.
bool heldAfterNonLetter(const QString& text, const QString& word, bool closed = false)
{
    for (qsizetype p = find(text, word, false, 1); p >= 0; p = find(text, word, false, p + 1)) {
        const qsizetype end = p + word.size(); // just after the word
        if (!outsideRussian(text.at(p - 1)) || (closed && (end >= text.size() || !outsideRussian(text.at(end)))))
            continue;
        if (!AdMarks::deniedBefore(text, p))
            return true;
    }
    return false;
}

// The damage and repair the condition words do not name: an accident, a car
// that does not start, one that needs repair or money put in; empty when none.
QString damage(const QString& r)
{
    // Most texts lack the words every phrase of a group needs: the sketch tells.
    const TextSketch* sketch = TextSketch::of(r);
    auto may = [sketch](QStringView word) { return !sketch || sketch->mayHold(word); };
    auto held = [&r](QStringView phrase) { return AdMarks::wholeWordPos(r, phrase) >= 0; };
    if ((may(u"ДТП") && (held(u"после ДТП") || held(u"было ДТП"))) || (may(u"аварии") && held(u"после аварии")))
        return u"авар."_s;
    if (may(u"бит")) {
        for (QStringView word : {QStringView(u"битая"), QStringView(u"битый")}) {
            for (qsizetype p = AdMarks::wholeWordPos(r, word); p >= 0; p = AdMarks::wholeWordPos(r, word, p + 1)) {
                if (!AdMarks::deniedBefore(r, p))
                    return u"авар."_s;
            }
        }
    }
    if (may(u"заводится") && held(u"не заводится"))
        return u"не на ходу"_s;
    if (may(u"треб") && (held(u"требует ремонта") || held(u"треб. ремонта") || held(u"требует вложений")))
        return u"не рабочее"_s;
    return QString();
}

} // namespace

QString AdText::conditionWord(const QString& text)
{
    QString s = lower(text);
    static const QStringList words = {u"состояние"_s, u"сост."_s};
    s = removeParts(s, false, words);
    s = trim(s);
    static const std::pair<QString, QString> prefixes[] = {
        {u"идеал"_s, u"идеал."_s}, {u"отл"_s, u"отл."_s},  {u"хор"_s, u"хор."_s},     {u"норм"_s, u"норм."_s},
        {u"раб"_s, u"рабочее"_s},  {u"удовл"_s, u"уд."_s}, {u"прил"_s, u"прилич."_s}, {u"изумит"_s, u"изумит."_s},
    };
    for (const auto& [prefix, value] : prefixes) {
        if (s.startsWith(prefix))
            return value;
    }
    return QString();
}

QString AdText::state()
{
    // Every qualifier holds "тех" or "внеш": without them there is nothing to remove.
    static const QStringList qualifiers = {u"техническое"_s, u"тех."_s,    u"техн."_s,
                                           u"технич."_s,     u"внешнее"_s, u"внешн."_s};
    const bool qualified = contains(m_ad, u"тех"_s, false) || contains(m_ad, u"внеш"_s, false);
    QString r = qualified ? removeParts(m_ad, false, qualifiers) : m_ad;
    r = replaceAll(r, u" и "_s, u" "_s, true);
    // Dropping " и " puts no two spaces side by side that were not already
    // (the space left has the characters around the three beside it); the
    // ad's own sketch tells whether it has any.
    if (qualified || find(m_ad, u"  "_s, true) >= 0) {
        r = replaceAll(r, u"   "_s, u" "_s, true);
        r = replaceAll(r, u"  "_s, u" "_s, true);
    }
    TextSketch::sketch(r, true);

    // The phrase rows in order; the first row with a phrase in the text decides.
    struct Row
    {
        QStringList phrases;
        QString result; // empty: a row that looks at what stands before the phrase
    };
    static const Row rows[] = {
        {{u"идеальное сост"_s, u"идеал. сост"_s, u"идеал.сост"_s, u"ид. сост"_s, u"ид.сост"_s, u"идеал"_s},
         u"идеал."_s},
        {{u"на ходу"_s}, QString()},
        {{u"отличное сост"_s, u"отличн. сост"_s, u"отличн.сост"_s, u"отлич. сост"_s, u"отлич.сост"_s, u"отл. сост"_s,
          u"отл.сост"_s},
         u"отл."_s},
        {{u"без проблем"_s}, u"без проблем"_s},
        {{u"очень хорошее сост"_s, u"очень хор. сост"_s, u"очень хор.сост"_s, u"очень хор сост"_s}, u"очень хор."_s},
        {{u"хорошее сост"_s, u"хор. сост"_s, u"хор.сост"_s, u"хор сост"_s}, u"хор."_s},
        {{u"нормальное сост"_s, u"норм. сост"_s, u"норм.сост"_s}, u"норм."_s},
        {{u"рабочее сост"_s, u"раб. сост"_s, u"раб.сост"_s}, QString()},
        {{u"состояние нового а"_s, u"сост. нового а"_s, u"сост. нов. а"_s, u"сост. нов"_s, u"сост.нов"_s}, u"нов."_s},
        {{u"удовлетворительное сост"_s, u"удовл. сост"_s, u"удовл.сост"_s, u"уд. сост"_s, u"уд.сост"_s}, u"уд."_s},
        {{u"авар. сост"_s, u"аварийн. сост"_s, u"аварийное сост"_s, u"аварийном сост"_s, u"аварийный"_s, u" авар."_s},
         u"авар."_s},
    };
    static const PhraseSet all = [] {
        QStringList phrases;
        for (const Row& row : rows)
            phrases += row.phrases;
        return PhraseSet(phrases);
    }();
    // Each row's phrases by their places in the set, found once.
    static const std::vector<std::vector<int>> rowAt = [] {
        std::vector<std::vector<int>> v;
        for (const Row& row : rows) {
            v.emplace_back();
            for (const QString& phrase : row.phrases)
                v.back().push_back(all.indexOf(phrase));
        }
        return v;
    }();
    const PhraseSet::Hits hits = all.scan(r);
    for (std::size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        bool present = false;
        for (int at : rowAt[k])
            present = present || hits.at(at);
        if (!present)
            continue;
        if (!row.result.isEmpty())
            return row.result;
        if (row.phrases.first() == u"на ходу") {
            const qsizetype p = find(r, u"на ходу"_s, false);
            return negatedBefore(r, p) ? u"не на ходу"_s : u"на ходу"_s;
        }
        const qsizetype p = posOfAny(r, false, row.phrases);
        return negatedBefore(r, p) ? u"не рабочее"_s : u"рабочее"_s;
    }

    qsizetype f = find(r, u"состояние"_s, false);
    if (f < 0)
        f = find(r, u"сост"_s, false);
    if (f >= 0) {
        QString after = conditionWord(trim(mid(r, f)));
        if (!after.isEmpty())
            return after;
        if (QString before = conditionWord(lastWord(trim(left(r, f)))); !before.isEmpty())
            return before;
    }
    return damage(r);
}

bool AdText::corrosion()
{
    if (contains(m_ad, u"жучки"_s, false))
        return true;
    // The first corrosion word decides: "без", "не" right before it (also
    // glued: "нержавеющий"), or "нет" after it in the same clause, deny it.
    auto denied = [&](qsizetype p, qsizetype length) {
        const QString head = trim(left(m_ad, p));
        return endsWith(head, u"без"_s, false) || endsWith(head, u"не"_s, false) ||
               AdMarks::deniedAfter(m_ad, p + length);
    };
    static const QStringList corrosion = {u"корроз"_s, u"короз"_s};
    static const QStringList rust = {u"ржав"_s, u"рыжик"_s};
    // Rustproofing ("антикоррозийная обработка") is no corrosion.
    qsizetype c = posOfAny(m_ad, false, corrosion);
    while (c >= 4 && AdMarks::wordAt(m_ad, c - 4, u"анти"))
        c = posOfAnyFrom(m_ad, corrosion, c + 1);
    if (c >= 0)
        return !denied(c, 5);
    if (const qsizetype p = find(m_ad, u"гнил"_s, false); p >= 0)
        return !denied(p, 4);
    if (const qsizetype p = posOfAny(m_ad, false, rust); p >= 0)
        return !denied(p, 4);
    return false;
}

// The equipment words are matched with both sides upper-cased, so a capital
// letter at the start of a sentence counts; [!а-я] then still asks for a
// character other than a Russian letter before the word. "без" or "не" as a
// word right before one denies it ("без фаркопа").
bool AdText::injector()
{
    return heldAfterNonLetter(m_ad, u"инж"_s);
}

bool AdText::automat()
{
    if (heldAnywhere(m_ad, {u"АКПП", u"КПП-автомат", u"КПП-авт", u"вариатор", u"робот", u"DSG", u"CVT", u"PowerShift",
                            u"типтроник", u"Tiptronic", u"automatic", u"AKPP", u"S tronic", u"S-tronic"}))
        return true;
    // "AT" as a word of its own ("1.6 AT"), the Latin one in capitals only (not
    // the English "at").
    for (const auto& [word, caseSensitive] :
         {std::pair{QStringView(u"AT"), true}, std::pair{QStringView(u"АТ"), false}}) {
        for (qsizetype p = AdMarks::wholeWordPos(m_ad, word, 0, caseSensitive); p >= 0;
             p = AdMarks::wholeWordPos(m_ad, word, p + 1, caseSensitive)) {
            if (!AdMarks::deniedBefore(m_ad, p))
                return true;
        }
    }
    for (qsizetype p = find(m_ad, u"автомат"_s, false, 0); p >= 0; p = find(m_ad, u"автомат"_s, false, p + 1)) {
        QString s = left(m_ad, p);
        static const QStringList hyphens = {u".-"_s, u"-"_s};
        s = cutSuffix(s, hyphens);
        // A carburettor "автомат" is no gearbox.
        if (endsWith(s, u"карбюратор"_s, false) || endsWith(s, u"карб"_s, false))
            return false;
        if (!AdMarks::deniedBefore(m_ad, p))
            return true;
    }
    return false;
}

bool AdText::farkop()
{
    return heldAnywhere(m_ad, {u"фаркоп"});
}

bool AdText::mulTLock()
{
    return heldAnywhere(m_ad, {u"Mul-T-Lock", u"MulTLock", u"мультилок", u"мульт."});
}

bool AdText::centerLock()
{
    return heldAnywhere(m_ad, {u"ц.з.", u"ц. з.", u"ц/з", u"центр.зам", u"центр. зам", u"центральный замок"}) ||
           heldAfterNonLetter(m_ad, u"цз"_s, true);
}

bool AdText::tonic()
{
    return heldAfterNonLetter(m_ad, u"тонир"_s);
}

bool AdText::antiNoise()
{
    return heldAfterNonLetter(m_ad, u"шумоиз"_s);
}
