// Colour recognition of AdText.
#include "analysis/AdText.h"

#include <QHash>

#include "analysis/AdMarks.h"
#include "analysis/CharScan.h"

#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/NumberFunctions.h"
#include "analysis/TextFunctions.h"
#include "analysis/PhraseSet.h"

using namespace TextFunctions;
using namespace Qt::Literals::StringLiterals;

namespace {

// Paint names: the search text, or the name it stands for.
const std::pair<QString, QString> kPaints[] = {
    {u"перламутр"_s, {}},
    {u"олива"_s, {}},
    {u"мальборо"_s, {}},
    {u"форель"_s, {}},
    {u"триумф"_s, {}},
    {u"кардинал"_s, {}},
    {u"коралл"_s, {}},
    {u"кармен"_s, {}},
    {u"виктория"_s, {}},
    {u"магия"_s, {}},
    {u"торнадо"_s, {}},
    {u"гранат"_s, {}},
    {u"такси"_s, {}},
    {u"айсберг"_s, {}},
    {u"миндаль"_s, {}},
    {u"мираж"_s, {}},
    {u"моцарт"_s, {}},
    {u"осока"_s, {}},
    {u"игуана"_s, {}},
    {u"оливин"_s, {}},
    {u"амулет"_s, {}},
    {u"мурена"_s, {}},
    {u"ниагар"_s, u"ниагара"_s},
    {u"изумруд"_s, {}},
    {u"папирус"_s, {}},
    {u"черои"_s, u"чароит"_s},
    {u"чарои"_s, u"чароит"_s},
    {u"балтика"_s, {}},
    {u"афалин"_s, u"афалина"_s},
    {u"атлантика"_s, {}},
    {u"рапсодия"_s, {}},
    {u"мулен-руж"_s, {}},
    {u"аквамарин"_s, u"аквамарин люкс"_s},
    {u"нептун"_s, {}},
    {u"авантюр"_s, u"авантюрин"_s},
    {u"адриатика"_s, {}},
    {u"аккорд"_s, {}},
    {u"аметист"_s, {}},
    {u"антилопа"_s, u"антилопа люкс"_s},
    {u"апатия"_s, {}},
    {u"валентин"_s, u"валентина"_s},
    {u"валюта"_s, {}},
    {u"жасмин"_s, {}},
    {u"ирис"_s, {}},
    {u"искра"_s, {}},
    {u"корица"_s, {}},
    {u"корсика"_s, {}},
    {u"кристалл"_s, {}},
    {u"лагуна"_s, {}},
    {u"лазурит"_s, {}},
    {u"лазурно-синий"_s, {}},
    {u"майя"_s, {}},
    {u"медео"_s, {}},
    {u"нарцисс"_s, {}},
    {u"пирано"_s, {}},
    {u"пицунда"_s, {}},
    {u"приз"_s, {}},
    {u"бриз"_s, {}},
    {u"примула"_s, {}},
    {u"рубин"_s, {}},
    {u"сандал"_s, u"сандаловый"_s},
    {u"сапфир"_s, {}},
    {u"сафари"_s, {}},
    {u"коррида"_s, {}},
    {u"слоновая кость"_s, {}},
    {u"дипломат"_s, {}},
    {u"лилия"_s, {}},
    {u"песочный"_s, {}},
    {u"кварц"_s, {}},
    {u"сочи"_s, {}},
    {u"хаки"_s, {}},
    {u"бальзам"_s, {}},
    {u"кориандр"_s, {}},
    {u"рислинг"_s, {}},
};

// The list order decides, not the place in the text: an ad with both "красный" and "белый" gives
// "белый". baseColour tries these before its other words, so a new entry here also takes
// precedence over the paint names.
const QStringList kPlainWords = {u"белый"_s, u"белая"_s, u"бело"_s,  u"желт"_s, u"серый"_s,
                                 u"серая"_s, u"серо"_s,  u"красн"_s, u"вишн"_s, u"корич"_s};
// Tried after the paint names, so they serve colours the earlier words do not cover, such as
// "темно зеленый".
const QStringList kShades = {u"ярко"_s, u"темно"_s, u"светло"_s};

// Whether word (as wordAround gives it) is a form of "красный": the stem with
// an adjective's ending, a point or a hyphen after it, or alone.
bool isRedForm(const QString& word)
{
    const QString w = lower(word);
    // A word that does not begin with the stem has something before it, as in "темно-красный", and
    // passes without a look at its ending.
    if (!w.startsWith(u"красн"))
        return true;
    // Skips the five letters of "красн": "красно-белый" leaves "о-белый" and passes at once, while
    // "краснодаре" leaves "одаре" and goes on to the endings.
    const QStringView rest = QStringView(w).mid(5);
    if (rest.isEmpty() || rest.startsWith(u'.') || rest.startsWith(u'-') || rest.startsWith(u"о-"))
        return true;
    // The whole rest must equal an ending. A test of its beginning would let "красногорск"
    // through, because "огорск" starts with "ого".
    for (QStringView ending : {u"ый", u"ая", u"ое", u"ого", u"ой", u"ую", u"ые", u"ых", u"ым", u"ому", u"ом"}) {
        if (rest == ending)
            return true;
    }
    return false;
}

// The English colour words of ads in Latin letters, as the Russian colour:
// the first of the Latin words that is one.
QString englishColour(const QString& t)
{
    static const std::pair<QStringView, QString> words[] = {
        {u"black", u"черный"_s}, {u"white", u"белый"_s}, {u"silver", u"серебристый"_s}, {u"grey", u"серый"_s},
        {u"gray", u"серый"_s},   {u"red", u"красный"_s}, {u"blue", u"синий"_s},         {u"green", u"зеленый"_s},
    };
    // A QChar holds one UTF-16 unit, so the text is read in place without a copy; c is good only
    // while t stays unchanged.
    const char16_t* c = reinterpret_cast<const char16_t*>(t.constData());
    const qsizetype n = t.size();
    // Jumps from one Latin run to the next and returns at the first table word, so here the order
    // in the text decides: "black/white" gives "черный".
    for (qsizetype i = findInRanges(c, 0, n, u'a', u'z', u'A', u'Z'); i < n;
         i = findInRanges(c, i + 1, n, u'a', u'z', u'A', u'Z')) {
        qsizetype e = i;
        while (e < n && isLatinLetter(t.at(e)))
            ++e;
        // A run glued to a Russian letter is part of a mixed word and is passed over; digits and
        // signs beside it do not matter.
        const bool alone = (i == 0 || !isRussianLetter(t.at(i - 1))) && (e >= n || !isRussianLetter(t.at(e)));
        // Three to six letters is the span from "red" to "silver". The upper bound also keeps the
        // copy inside buffer, so a longer table word needs both raised.
        if (alone && e - i >= 3 && e - i <= 6) {
            char16_t buffer[6];
            for (qsizetype k = i; k < e; ++k)
                buffer[k - i] = lowerChar(t.at(k).unicode());
            const QStringView w(buffer, e - i);
            for (const auto& [word, russian] : words) {
                if (w == word)
                    return russian;
            }
        }
        // The loop's step searches from e + 1, which skips nothing: the character at e, if there
        // is one, is not a Latin letter.
        i = e;
    }
    return QString();
}

// Every text stage 1 looks for without regard to case, found in one pass.
const PhraseSet& stageOneWords()
{
    // Built on the first call and kept, so the places that baseColour stores for its lists stay
    // valid.
    static const PhraseSet set = [] {
        QStringList all = kPlainWords + kShades;
        // A word that baseColour asks for through has must stand in this set, so a new search word
        // belongs here as well as in its branch there.
        all += {u"бордо"_s, u"баклаж"_s, u"бежев"_s, u"бирюз"_s, u"голуб"_s,  u"синий"_s, u"розов"_s,
                u"сине"_s,  u"фиолет"_s, u"сирен"_s, u"оранж"_s, u"серебр"_s, u"табак"_s, u"черн"_s};
        for (const auto& paint : kPaints)
            all.append(paint.first);
        return PhraseSet(all);
    }();
    return set;
}

// Stage 1: a base colour, a paint name or a shade named in the text. found is
// set when a search decided (even with an empty word).
QString baseColour(QString& t, bool& found)
{
    found = true;
    // One scan serves all the checks below. t changes only in the shade step, which returns at
    // once, so the hits never go stale.
    const PhraseSet::Hits hits = stageOneWords().scan(t);
    auto has = [&](const QString& part) { return hits.has(part); };
    // Reads t by reference, so after the shade step has joined two words it works on the new text.
    auto word = [&](const QString& part) { return wordAround(t, part); };

    // The lists' places in the set, found once.
    static const std::vector<int> plainAt = [] {
        // plainAt[k] belongs to kPlainWords[k], as paintAt[k] below does to kPaints[k]; the loops
        // rely on the two running in step.
        std::vector<int> v;
        for (const QString& w : kPlainWords)
            v.push_back(stageOneWords().indexOf(w));
        return v;
    }();
    static const std::vector<int> paintAt = [] {
        std::vector<int> v;
        for (const auto& paint : kPaints)
            v.push_back(stageOneWords().indexOf(paint.first));
        return v;
    }();
    for (std::size_t k = 0; k < plainAt.size(); ++k) {
        if (!hits.at(plainAt[k]))
            continue;
        QString w = word(kPlainWords.at(static_cast<qsizetype>(k)));
        // "красн" also begins other words ("в Краснодаре"): only a colour's
        // forms count.
        if (kPlainWords.at(static_cast<qsizetype>(k)) == u"красн" && !isRedForm(w))
            continue;
        return w;
    }
    // Some stems answer with one fixed name whatever the form, so "бордовый" gives "бордо"; others
    // return the ad's own word and leave its ending to color().
    if (has(u"бордо"_s))
        return u"бордо"_s;
    if (has(u"баклаж"_s))
        return u"баклажановый"_s;
    if (has(u"бежев"_s))
        return word(u"бежев"_s);
    if (has(u"бирюз"_s))
        return u"бирюзовый"_s;
    if (has(u"голуб"_s)) {
        const QString w = word(u"голуб"_s);
        // The ending rules of color() would turn "голубая" and "голубого" into "голубый", so both
        // are settled here.
        return (w == u"голубого" || w == u"голубая") ? u"голубой"_s : w;
    }
    if (has(u"синий"_s))
        return word(u"синий"_s);
    // "синяя" is not in the scanned set and needs its own search. It is also changed here, because
    // color() has no rule for the ending "яя".
    if (contains(t, u"синяя"_s, true))
        return replaceAll(word(u"синяя"_s), u"синяя"_s, u"синий"_s, true);
    if (has(u"розов"_s))
        return word(u"розов"_s);
    if (has(u"сине"_s))
        return word(u"сине"_s);
    // Neither "синий" nor "сине" occurs in "темно син.", so the abbreviation needs patterns of its
    // own.
    if (like(t, u"*темно син.*"_s) || like(t, u"*темно-син.*"_s))
        return u"темно-синий"_s;
    if (like(t, u"*[!а-я]син.-*"_s))
        return word(u"син.-"_s);
    for (const QString& w : {u"фиолет"_s, u"сирен"_s, u"оранж"_s}) {
        if (has(w))
            return word(w);
    }
    if (has(u"серебр"_s)) {
        // Comes before the single word, which would lose the second half of the name.
        if (like(t, u"*серебр*ива*"_s))
            return u"серебристая ива"_s;
        QString w = word(u"серебр"_s);
        if (w == u"серебро" || w == u"серебр")
            return u"серебряный"_s;
        if (w == u"серебрист")
            return u"серебристый"_s;
        return w;
    }
    if (has(u"табак"_s))
        return u"табак"_s;

    // A paint name counts where it begins a word, and not as the model after
    // the make ("Хонда Аккорд"), after "не" or "без" ("не такси"), or after
    // the telephone mark (a seller's name).
    qsizetype secondWord = -2;
    // -2 means not worked out yet, -1 none. Both positions are found at the first paint hit, so a
    // text without one does not pay for them.
    qsizetype phoneMark = -2;
    auto paintCounts = [&](const QString& search) {
        if (secondWord == -2) {
            secondWord = -1;
            // Steps over the sale words, then over the next word, taken as the make, then over
            // what separates it from the following one. In "Хонда Аккорд", starting from 0, i
            // moves to 5 and then to 6, which becomes secondWord.
            qsizetype i = AdMarks::saleWordsEnd(t);
            while (i < t.size() && isWordChar(t.at(i), true))
                ++i;
            while (i < t.size() && !isWordChar(t.at(i), true))
                ++i;
            if (i < t.size())
                secondWord = i;
            phoneMark = AdMarks::phoneMarkPos(t);
        }
        // One refused place does not rule the name out: in "Хонда Аккорд, цвет аккорд" the one at
        // 6 is secondWord, but the one at 19 counts.
        for (qsizetype p = find(t, search, false, 0); p >= 0; p = find(t, search, false, p + 1)) {
            const qsizetype i = p;
            // Without the phoneMark >= 0 test, a negative position would make i > phoneMark true
            // and refuse each place.
            if ((i > 0 && isWordChar(t.at(i - 1), false)) || i == secondWord || AdMarks::deniedBefore(t, i) ||
                (phoneMark >= 0 && i > phoneMark))
                continue;
            return true;
        }
        return false;
    };
    // The first row that counts wins, wherever its name stands in the text. An empty second text
    // means that the search text is itself the name; "чарои" gives "чароит".
    for (std::size_t k = 0; k < std::size(kPaints); ++k) {
        const auto& [search, result] = kPaints[k];
        if (hits.at(paintAt[k]) && paintCounts(search))
            return result.isEmpty() ? search : result;
    }

    for (const QString& shade : kShades) {
        if (has(shade)) {
            // Joins the shade to the colour after it so that word can return both: "темно зеленый"
            // becomes "темно-зеленый". t is the caller's string, so later stages see the change
            // too.
            t = replaceAll(t, shade + u" "_s, shade + u"-"_s, true);
            return word(shade);
        }
    }
    if (has(u"черн"_s)) {
        const QString w = word(u"черн"_s);
        return w == u"черн" ? u"черный"_s : w;
    }
    found = false;
    return QString();
}

// Stage 2: a paint name by its typical words, on the lower-cased text. A
// pattern cannot match where a word it holds is missing, so one pass for all
// those words first tells which patterns need trying at all.
QString paintName(const QString& t)
{
    // A word given to has below must be listed here and be part of what its pattern requires;
    // otherwise the check would hide a match.
    static const PhraseSet words =
        PhraseSet({u"асфальт"_s, u"асф"_s,         u"королева"_s, u"корол"_s,  u"волна"_s,      u"путь"_s,
                   u"полночь"_s, u"брызги шамп"_s, u"нива"_s,     u"золот"_s,  u"сад"_s,        u"зелен"_s,
                   u"зел"_s,     u"сини"_s,        u"люкс"_s,     u"фея"_s,    u"кофе с мол"_s, u"монте-карло"_s,
                   u"бел"_s,     u"сер"_s,         u"беж"_s,      u"син"_s,    u"бакл"_s,       u"опал"_s,
                   u"океан"_s,   u"оливк"_s,       u"сталь"_s,    u"малина"_s, u"графит"_s,     u"кр. мет"_s});
    const PhraseSet::Hits hits = words.scan(t);
    auto has = [&](const QString& w) { return hits.has(w); };
    // The patterns are in small letters and run on s. wordAround reads t in the ad's own letter
    // case, and color() lower-cases the result afterwards.
    const QString s = lower(t);
    auto matches = [&](const QString& p) { return like(s, p); };
    if ((has(u"асфальт"_s) && matches(u"* асфальт[!а-я]*"_s)) || (has(u"асф"_s) && matches(u"*мок*асф*"_s)))
        return u"мокрый асфальт"_s;
    // "корол" can guard both patterns because "королева" contains it.
    if (has(u"корол"_s) && (matches(u"*королева*"_s) || matches(u"*снеж*корол*"_s)))
        return u"снежная королева"_s;
    if (has(u"волна"_s) && matches(u"*морск*волна*"_s))
        return u"морская волна"_s;
    if (has(u"путь"_s) && matches(u"*млеч*путь*"_s))
        return u"млечный путь"_s;
    if (has(u"полночь"_s) && matches(u"*син*полночь*"_s))
        return u"синяя полночь"_s;
    if (has(u"брызги шамп"_s) && matches(u"*брызги шамп*"_s))
        return u"брызги шампанского"_s;
    // Has to precede the check for "золот" alone, which would answer with a single word. "зеленый
    // сад" stands before "зелен" for the same reason.
    if (has(u"нива"_s) && matches(u"*золот*нива*"_s))
        return u"золотая нива"_s;
    if (has(u"золот"_s)) {
        const QString w = wordAround(t, u"золот"_s);
        return (w == u"золото" || w == u"золот") ? u"золотой"_s : w;
    }
    if (has(u"сад"_s) && matches(u"*[!а-я]зел*[!а-я]сад[!а-я]*"_s))
        return u"зеленый сад"_s;
    if (has(u"зелен"_s)) {
        const QString w = wordAround(t, u"зелен"_s);
        return w == u"зелен" ? u"зеленый"_s : w;
    }
    // [!а-я] takes one character that is not a small Russian letter, so " зел." counts and "козел"
    // does not.
    if (has(u"зел"_s) && matches(u"*[!а-я]зел[!а-я]*"_s))
        return u"зеленый"_s;
    if (has(u"сини"_s) && matches(u"*[!а-я]сини[й,и][!а-я]*"_s))
        return u"синий"_s;
    if (has(u"люкс"_s) && matches(u"*антил*люкс*"_s))
        return u"антилопа люкс"_s;
    if (has(u"фея"_s) && (matches(u"*лесн*фея*"_s) || matches(u"*[!а-я]фея[!а-я]*"_s)))
        return u"лесная фея"_s;
    if (has(u"кофе с мол"_s) && matches(u"*[!а-я]кофе с мол*"_s))
        return u"кофе с молоком"_s;
    if (has(u"монте-карло"_s))
        return u"Монте-Карло"_s;
    struct Word
    {
        // A quick check only; the pattern makes the decision. "сервис" contains "сер" but fails
        // the pattern, because a Russian letter follows.
        QString needed;
        QString pattern;
        QString result;
    };
    static const Word plain[] = {
        {u"бел"_s, u"*[!а-я]бел[!а-я]*"_s, u"белый"_s},      {u"сер"_s, u"*[!а-я]сер[!а-я]*"_s, u"серый"_s},
        {u"беж"_s, u"*[!а-я]беж[!а-я]*"_s, u"бежевый"_s},    {u"син"_s, u"*[!а-я]син[!а-я]*"_s, u"синий"_s},
        {u"бакл"_s, u"*[!а-я]бакл[!а-я]*"_s, u"баклажан"_s}, {u"опал"_s, u"*[!а-я]опал[!а-я]*"_s, u"опал"_s},
        {u"океан"_s, u"*[!а-я]океан[!а-я]*"_s, u"океан"_s},  {u"оливк"_s, u"*оливк*"_s, u"оливковый"_s},
    };
    for (const Word& w : plain) {
        if (has(w.needed) && matches(w.pattern))
            return w.result;
    }
    // This branch answers either way: without the metallic mark its empty result ends paintName,
    // the patterns below are not tried, and color() goes on to englishColour.
    if (has(u"сталь"_s) && matches(u"*[!а-я]сталь*"_s)) {
        // Steel grey only when a metallic mark follows.
        const qsizetype p = likePos(s, u"[!а-я]сталь*"_s, false);
        return like(mid(s, p + 7, 10), u"*[!а-я]мет*"_s) ? u"сталь"_s : QString();
    }
    if (has(u"малина"_s) && matches(u"*[!а-я]малина[!а-я]*"_s))
        return u"малина"_s;
    if (has(u"графит"_s) && matches(u"*[!а-я]графит*"_s))
        return u"графитовый"_s;
    // The character after "мет" may be a point, a comma or "а", so both "кр. мет." and "кр.
    // металлик" match.
    if (has(u"кр. мет"_s) && matches(u"*[!а-я]кр. мет[.,а]*"_s))
        return u"красный"_s;
    return QString();
}

// set must end in a zero character, as a u"" literal does; an empty one gives false.
bool oneOf(QChar c, const char16_t* set)
{
    for (; *set; ++set) {
        if (c == QChar(*set))
            return true;
    }
    return false;
}

} // namespace

// Expands abbreviated colours part by part. The lookup is exact and in small letters, so color()
// lower-cases first. "сер.-зел." loses its points and becomes "серо-зеленый"; a part without a
// row, such as "темно", stays as it is.
QString AdText::expandColourParts(const QString& name)
{
    struct Abbreviation
    {
        QStringList parts;
        QString full;
        // The form for the first part of a hyphenated name; later parts take full.
        QString combining;
    };
    static const Abbreviation table[] = {
        {{u"крас"_s, u"красн"_s}, u"красный"_s, u"красно"_s},
        {{u"син"_s}, u"синий"_s, u"сине"_s},
        {{u"зел"_s, u"зелен"_s}, u"зеленый"_s, u"зелено"_s},
        {{u"вишн"_s, u"вишнев"_s}, u"вишневый"_s, u"вишнево"_s},
        {{u"жел"_s, u"желт"_s}, u"желтый"_s, u"желто"_s},
        {{u"беж"_s, u"бежев"_s}, u"бежевый"_s, u"бежево"_s},
        {{u"кор"_s, u"корич"_s, u"коричн"_s}, u"коричневый"_s, u"коричнево"_s},
        {{u"сер"_s}, u"серый"_s, u"серо"_s},
        {{u"бел"_s}, u"белый"_s, u"бело"_s},
        {{u"фиол"_s, u"фиолет"_s}, u"фиолетовый"_s, u"фиолетово"_s},
        {{u"сереб"_s, u"серебр"_s, u"серебрист"_s}, u"серебристый"_s, u"серебристо"_s},
        {{u"сирен"_s, u"сирень"_s, u"сиренев"_s}, u"сиреневый"_s, u"сиренево"_s},
        {{u"чер"_s, u"черн"_s}, u"черный"_s, u"черно"_s},
        {{u"борд"_s}, u"бордовый"_s, u"бордово"_s},
        {{u"перл"_s, u"перлам"_s, u"перламут"_s}, u"перламутровый"_s, u"перламутрово"_s},
        {{u"золот"_s, u"золотист"_s}, u"золотистый"_s, u"золотисто"_s},
        {{u"розов"_s}, u"розовый"_s, u"розово"_s},
        {{u"гол"_s, u"голуб"_s}, u"голубой"_s, u"голубой"_s},
        {{u"белоснеж"_s}, u"белоснежный"_s, u"белоснежный"_s},
    };
    // Each abbreviation to the first row that lists it.
    static const QHash<QString, const Abbreviation*> byPart = [] {
        // Points into table, which is static too and never changes, so the pointers remain valid.
        QHash<QString, const Abbreviation*> h;
        for (const Abbreviation& a : table) {
            for (const QString& part : a.parts) {
                if (!h.contains(part))
                    h.insert(part, &a);
            }
        }
        return h;
    }();
    if (!name.contains(u'-')) {
        // One part: no split and join.
        QString part = name;
        part.remove(u'.');
        if (const Abbreviation* a = byPart.value(part))
            return a->full;
        return part;
    }
    QStringList parts = name.split(u'-');
    // Rewrites the parts in place. An empty part beside a stray hyphen matches no row and stays
    // empty, so join restores the hyphen.
    for (qsizetype i = 0; i < parts.size(); ++i) {
        QString& part = parts[i];
        part.remove(u'.');
        if (const Abbreviation* a = byPart.value(part))
            part = (i == 0 && parts.size() > 1) ? a->combining : a->full;
    }
    return parts.join(u'-');
}

// Tries the three searches in turn, brings the word to the colour table's spelling and looks it
// up. The row's data goes into members that colorExample() and metallic() read, so this has to run
// before them.
QString AdText::color()
{
    // Gives "темн-" the spelling that the shade search knows, so "темн-зеленый" is found as
    // "темно-зеленый".
    QString t = replaceAll(m_ad, u"темн-"_s, u"темно-"_s, true);
    bool found = false;
    QString n = baseColour(t, found);
    // baseColour may have changed t by now, and paintName gets that version. An empty word counts
    // as no answer, even when a search had decided.
    if (!found || n.isEmpty())
        n = paintName(t);
    if (n.isEmpty())
        n = englishColour(t);

    n = lower(n);
    // "цвет" may be glued to the colour: "цвет-белый" becomes "-белый" here, and the next step
    // takes off the hyphen.
    n = replaceAll(n, u"цвет"_s, QString(), true);
    if (!n.isEmpty() && oneOf(n.front(), u".,-"))
        n.remove(0, 1);
    // Tested for empty again, because removing the front character may have left nothing and
    // back() needs at least one character.
    if (!n.isEmpty() && oneOf(n.back(), u".,-"))
        n.chop(1);
    // Names of several words are already as the colour table spells them
    // ("брызги шампанского" must stay as it is).
    if (!n.contains(u' ')) {
        // Feminine and genitive endings become the masculine form: "белая" loses two letters and
        // "белого" three, and both end as "белый".
        if (n.endsWith(u"ая"))
            n = n.left(n.size() - 2) + u"ый"_s;
        else if (n.endsWith(u"ого"))
            n = n.left(n.size() - 3) + u"ый"_s;
    }
    // 4, 5 and 6 are the lengths of the shades, counted from the front of n: "яркокрасный" is cut
    // after "ярко" and becomes "ярко-красный".
    if (contains(n, u"ярко"_s, true) && mid(n, 4, 1) != u"-")
        n = u"ярко-"_s + mid(n, 4);
    else if (contains(n, u"темно"_s, true) && mid(n, 5, 1) != u"-")
        n = u"темно-"_s + mid(n, 5);
    else if (contains(n, u"светло"_s, true) && mid(n, 6, 1) != u"-")
        n = u"светло-"_s + mid(n, 6);
    // Must follow the hyphen step, since parts are told apart by hyphens: "темносин" is first
    // "темно-син", then "темно-синий".
    n = expandColourParts(n);

    // Without a table, or without a row for n, the members keep their values and the name is still
    // returned.
    if (m_colors) {
        if (const std::optional<ColorRow> row = m_colors->lookup(n)) {
            m_colorDesc = row->colorDesc;
            if (!row->colorExample.isEmpty())
                m_colorExample = row->colorExample;
            // Only ever switches the mark on; a row that is not metallic leaves an earlier true in
            // place.
            if (row->metallic)
                m_metallic = true;
        }
    }
    return n;
}

QString AdText::colorExample() const
{
    if (m_colorExample.isEmpty())
        return u"NULL"_s;
    // A whole number as the colour table stores it reads back as itself.
    const qsizetype n = m_colorExample.size();
    // Up to 15 digits a double holds a whole number exactly, so the text can be returned
    // unconverted. A leading zero needs the conversion, except in "0" itself: "007" is read as 7.
    bool digits = n <= 15 && (n == 1 || m_colorExample.front() != u'0');
    for (qsizetype i = 0; digits && i < n; ++i)
        digits = isDigitChar(m_colorExample.at(i));
    if (digits)
        return m_colorExample;
    bool ok = false;
    const double v = m_colorExample.trimmed().toDouble(&ok); // as stored: "." and maybe an exponent
    if (ok)
        return NumberFunctions::shortestTextC(v);
    try {
        // Second attempt, for text the plain reading refused; if this one throws a KvError, the
        // answer is the same "NULL" as for an empty example.
        return NumberFunctions::shortestTextC(NumberFunctions::toDouble(m_colorExample));
    } catch (const KvError&) {
        return u"NULL"_s;
    }
}

bool AdText::metallic()
{
    // "неметаллик", and "не металлик" written apart.
    auto negated = [this](qsizetype p) {
        // The limits keep start and length inside the text when p is below 3: for "неметаллик" at
        // the start, p is 2 and both pieces are "не".
        const QString before3 = mid(m_ad, qMax<qsizetype>(0, p - 3), qMin<qsizetype>(3, p));
        const QString before2 = mid(m_ad, qMax<qsizetype>(0, p - 2), qMin<qsizetype>(2, p));
        return lower(before3) == u" не" || lower(before2) == u"не" || AdMarks::deniedBefore(m_ad, p);
    };
    // Scrap metal and an all-metal body are no paint: "металлолом",
    // "цельнометаллический" (the word begins before "метал", and not with "не").
    auto other = [this, &negated](qsizetype p) {
        // Ten characters are exactly the length of "металлолом", so a result of 0 means that word
        // begins at p. The negated test keeps "неметаллик" from being skipped as a longer word, so
        // it can still deny the paint.
        return find(QStringView(m_ad).mid(p, 10), u"металлолом", false) == 0 ||
               (p > 0 && isRussianLetter(m_ad.at(p - 1)) && !negated(p));
    };
    // Stops at the first mention that is about paint, and that one alone decides; p is negative
    // when there is none.
    qsizetype p = find(m_ad, u"метал"_s, false);
    while (p >= 0 && other(p))
        p = find(m_ad, u"метал"_s, false, p + 1);
    // "серебристый (не металлик)": the ad's word wins over the colour table's.
    if (p >= 0 && negated(p))
        return false;
    if (m_metallic)
        return true;
    // With no full word left, the abbreviation "мет." counts if no Russian letter stands before
    // it.
    if (p < 0)
        return likeNoCase(m_ad, u"*[!а-я]мет.*"_s);
    return true;
}
