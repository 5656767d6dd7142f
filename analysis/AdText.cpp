#include "analysis/AdText.h"

#include "analysis/AdMarks.h"
#include "analysis/CharScan.h"

#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/NumberFunctions.h"
#include "analysis/TextFunctions.h"
#include "analysis/TextSketch.h"

#include <algorithm>

using namespace TextFunctions;
using namespace Qt::Literals::StringLiterals;

namespace {

const QString kChance = u"Шанс"_s;

// Removes the character at position p, if there is one.
void removeAt(QString& text, qsizetype p, qsizetype count = 1)
{
    if (p >= 0 && p < text.size())
        text.remove(p, count);
}

// The telephone marks " Т.(code) ##" lose the space after the code: the
// groups of one to five digits in turn, each as long as a mark with a
// capital "Т" of that group is left, its leftmost mark (either case, not at
// the very start) first. No removal makes or spoils another mark, so the
// marks are found once and the spaces dropped in one pass; a capital mark at
// the very start that no search would reach ends the work there.
QString joinAreaCodes(const QString& a)
{
    struct Mark
    {
        qsizetype space; // index of the space to drop
        bool capital;
    };
    std::vector<Mark> marks[5];
    bool capitalAtStart[5] = {};
    const qsizetype n = a.size();
    for (qsizetype i = 0; i + 4 < n; ++i) {
        if (a.at(i) != u' ' || (a.at(i + 1) != u'Т' && a.at(i + 1) != u'т') || a.at(i + 2) != u'.' ||
            a.at(i + 3) != u'(')
            continue;
        qsizetype j = i + 4;
        while (j < n && j - (i + 4) < 6 && isDigitChar(a.at(j)))
            ++j;
        const qsizetype digits = j - (i + 4);
        if (digits < 1 || digits > 5 || j + 3 >= n || a.at(j) != u')' || a.at(j + 1) != u' ' ||
            !isDigitChar(a.at(j + 2)) || !isDigitChar(a.at(j + 3)))
            continue;
        const bool capital = a.at(i + 1) == u'Т';
        if (i == 0)
            capitalAtStart[digits - 1] = capital;
        else
            marks[digits - 1].push_back({j + 1, capital});
    }
    std::vector<char> drop(static_cast<std::size_t>(n), 0);
    bool any = false;
    for (int d = 0; d < 5; ++d) {
        qsizetype last = -1; // the last mark to go
        for (std::size_t k = 0; k < marks[d].size(); ++k) {
            if (marks[d][k].capital || capitalAtStart[d])
                last = static_cast<qsizetype>(k);
        }
        if (!capitalAtStart[d] && last < 0)
            continue;
        for (qsizetype k = 0; k <= last; ++k) {
            drop[static_cast<std::size_t>(marks[d][static_cast<std::size_t>(k)].space)] = 1;
            any = true;
        }
        if (capitalAtStart[d])
            break;
    }
    if (!any)
        return a;
    QString r;
    r.reserve(n);
    for (qsizetype i = 0; i < n; ++i) {
        if (!drop[static_cast<std::size_t>(i)])
            r += a.at(i);
    }
    return r;
}

// Whether c is one of "(", "," or a digit.
bool opensFigure(char16_t c)
{
    return c == u'(' || c == u',' || (c >= u'0' && c <= u'9');
}

// A character other than a space right before "(".
struct BeforeParen
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        for (qsizetype q = findEitherChar(t, from + 1, n, u'(', u'('); q < n;
             q = findEitherChar(t, q + 1, n, u'(', u'(')) {
            if (t[q - 1] != u' ')
                return q - 1;
        }
        return n;
    }
};

// A ":" followed by anything but a space, a comma or a digit.
struct ColonBeforeWord
{
    qsizetype operator()(const char16_t* t, qsizetype n, qsizetype from) const
    {
        for (qsizetype q = findEitherChar(t, from, n - 1, u':', u':'); q < n - 1;
             q = findEitherChar(t, q + 1, n - 1, u':', u':')) {
            const char16_t c = t[q + 1];
            if (c != u' ' && c != u',' && !(c >= u'0' && c <= u'9'))
                return q;
        }
        return n;
    }
};

// Each telephone mark " т. " (either case) or " т." (small letter) right
// before "(", "," or a digit, from the second character on, left to right,
// becomes " Т.".
void markTelephones(QString& a)
{
    // The marks are found by their points.
    auto next = [&a](qsizetype from, qsizetype after) {
        const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
        return findEitherChar(t, from, a.size() - after, u'.', u'.');
    };
    for (qsizetype q = next(3, 2); q + 2 < a.size(); q = next(q + 1, 2)) {
        const qsizetype i = q - 2;
        if (a.at(i) == u' ' && (a.at(i + 1) == u'т' || a.at(i + 1) == u'Т') && a.at(q + 1) == u' ' &&
            opensFigure(a.at(q + 2).unicode())) {
            a.replace(i + 1, 3, u"Т."_s);
            q = i + 2; // the next mark starts after this one's space
        }
    }
    for (qsizetype q = next(3, 1); q + 1 < a.size(); q = next(q + 1, 1)) {
        const qsizetype i = q - 2;
        if (a.at(i) == u' ' && a.at(i + 1) == u'т' && opensFigure(a.at(q + 1).unicode()))
            a.replace(i + 1, 2, u"Т."_s);
    }
}

bool isDigit16(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

bool isSmallRussian(char16_t c)
{
    return c >= u'\u0430' && c <= u'\u044F';
}

// Whether "у. е." stands somewhere between two characters that are not small
// Russian letters.
bool hasSpacedCurrency(const QString& a)
{
    for (qsizetype p = find(a, u"у. е."_s, true); p >= 0; p = find(a, u"у. е."_s, true, p + 1)) {
        const qsizetype i = p;
        if (i >= 1 && i + 5 < a.size() && !isSmallRussian(a.at(i - 1).unicode()) &&
            !isSmallRussian(a.at(i + 5).unicode()))
            return true;
    }
    return false;
}

// Whether an engine volume written "2, 5 л" stands somewhere after two
// characters that are not digits.
bool hasSpacedVolume(const QString& a)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
    const qsizetype n = a.size();
    for (qsizetype q = findEitherChar(t, 7, n, u'л', u'л'); q < n; q = findEitherChar(t, q + 1, n, u'л', u'л')) {
        if (t[q - 1] == u' ' && isDigit16(t[q - 2]) && t[q - 3] == u' ' && t[q - 4] == u',' && isDigit16(t[q - 5]) &&
            !isDigit16(t[q - 6]) && !isDigit16(t[q - 7]))
            return true;
    }
    return false;
}

// Whether ", #, # " (a figure, a comma, a space and a figure after a comma)
// stands somewhere.
bool hasSpacedFraction(const QString& a)
{
    const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
    const qsizetype n = a.size();
    for (qsizetype q = findEitherChar(t, 3, n - 3, u',', u','); q < n - 3;
         q = findEitherChar(t, q + 1, n - 3, u',', u',')) {
        if (t[q - 3] == u',' && t[q - 2] == u' ' && isDigit16(t[q - 1]) && t[q + 1] == u' ' && isDigit16(t[q + 2]) &&
            t[q + 3] == u' ')
            return true;
    }
    return false;
}

bool isWordLetter(QChar c)
{
    return isRussianLetter(c) || isLatinLetter(c);
}

// Whether the word at i (case-insensitively, whole) is one of words.
bool wordIsOneOf(const QString& text, qsizetype i, std::initializer_list<QStringView> words)
{
    for (QStringView w : words) {
        if (AdMarks::wordAt(text, i, w, true))
            return true;
    }
    return false;
}

// Whether the ad offers something that is not a car for sale: tyres, wheels,
// parts, number plates or a garage sold (named in the first words after the
// sale words), or, with no sale word in it, a rent, a service, wrecking, an
// exchange alone or a car given away. A sale word for a car wins over the
// rest: "Продаю или меняю ВАЗ 2109" is a sale, and so is a car sold whole
// "на запчасти".
bool offersNoCarForSale(const QString& ad)
{
    const qsizetype start = AdMarks::saleWordsEnd(ad);
    // The goods: the first word, or after a sale word one of the first three
    // words of the first clause.
    qsizetype i = start;
    const int words = start > 0 && find(QStringView(ad).left(start), u"срочно", false) < 0 ? 3 : 1;
    for (int word = 0; word < words && i < ad.size(); ++word) {
        while (i < ad.size() && ad.at(i) == u' ')
            ++i;
        if (i >= ad.size() || !isWordLetter(ad.at(i)))
            break;
        // Every word of the goods begins with one of these.
        const char16_t first = lowerChar(ad.at(i).unicode());
        const bool candidate = first == u'ш' || first == u'р' || first == u'п' || first == u'к' || first == u'д' ||
                               first == u'з' || first == u'н' || first == u'г';
        if (candidate &&
            wordIsOneOf(ad, i,
                        {u"шины", u"шину", u"резину", u"резина", u"резины", u"покрышки", u"колеса", u"колёса", u"диски",
                         u"запчасти", u"запчасть", u"номер", u"номера", u"госномер", u"гараж", u"гаражный", u"гаражи"}))
            return true;
        while (i < ad.size() && isWordLetter(ad.at(i)))
            ++i;
    }
    // The sale words and the words of a rent or a service, each found by its
    // stem (the ad's sketch rules most out at once) and taken as a whole word.
    auto held = [&ad](QStringView stem, std::initializer_list<QStringView> forms) {
        for (qsizetype p = find(QStringView(ad), stem, false, 0); p >= 0;
             p = find(QStringView(ad), stem, false, p + 1)) {
            if ((p == 0 || !isWordLetter(ad.at(p - 1))) && wordIsOneOf(ad, p, forms))
                return true;
        }
        return false;
    };
    const TextSketch* sketch = TextSketch::of(ad);
    auto may = [sketch](QStringView stem) { return !sketch || sketch->mayHold(stem); };
    // The Latin ones from each "p" and "s" that begins a word.
    const char16_t* t = reinterpret_cast<const char16_t*>(ad.constData());
    auto latinHeld = [&](char16_t small, char16_t capital, std::initializer_list<QStringView> forms) {
        // Most ads hold none of the words: the sketch tells so without a scan.
        if (std::none_of(forms.begin(), forms.end(), may))
            return false;
        for (qsizetype p = findEitherChar(t, 0, ad.size(), small, capital); p < ad.size();
             p = findEitherChar(t, p + 1, ad.size(), small, capital)) {
            if ((p == 0 || !isWordLetter(ad.at(p - 1))) && wordIsOneOf(ad, p, forms))
                return true;
        }
        return false;
    };
    const bool sale = (may(u"прод") && held(u"прод", {u"продам", u"продаю", u"продается", u"продаётся", u"прод",
                                                      u"продаем", u"продаём"})) ||
                      (may(u"прда") && held(u"прда", {u"прдам", u"прдаю"})) || latinHeld(u'p', u'P', {u"prodam"}) ||
                      latinHeld(u's', u'S', {u"sell", u"sale"});
    if (sale)
        return false;
    // An exchange, wrecking or a giveaway opens the ad; a rent or a service may stand anywhere.
    if (wordIsOneOf(ad, start, {u"меняю", u"обменяю", u"обмен", u"отдам", u"разбор", u"разборка", u"запчасти"}))
        return true;
    return (may(u"сда") && held(u"сда", {u"сдам", u"сдаю"})) ||
           (may(u"аренд") && held(u"аренд", {u"аренда", u"аренду", u"аренды"})) ||
           (may(u"прокат") && held(u"прокат", {u"прокат", u"проката"})) ||
           (may(u"услуг") && held(u"услуг", {u"услуги"})) ||
           (may(u"эвакуатор") && held(u"эвакуатор", {u"эвакуатор"})) ||
           (may(u"выкуп") && held(u"выкуп", {u"выкуп", u"выкупим", u"выкупаем"})) ||
           (may(u"автосервис") && held(u"автосервис", {u"автосервис"}));
}

} // namespace

AdText::AdText(const ColorTable* colors) : m_colors(colors) {}

void AdText::init(const QString& ad, const QString& newspaper, const QString& defaultCityCode)
{
    setAd(ad);
    m_newspaper = newspaper;
    m_defaultCityCode = defaultCityCode;
}

void AdText::setAd(const QString& ad)
{
    // The embedded browser's page-failed text is no ad; keep what we had.
    if (ad == u"Click the Refresh button, or try again later.")
        return;
    // Texts are at most 32,767 characters long: a longer one is cut there.
    m_ad = ad.size() > kMaxAdLength ? ad.left(kMaxAdLength) : ad;
    // Spaces copied from web pages read as plain spaces everywhere.
    AdMarks::plainSpaces(m_ad);
    // Every property searches the text for words and shapes, mostly absent.
    TextSketch::sketch(m_ad);
}

QString AdText::defaultCityCode()
{
    if (m_newspaper == kChance && m_defaultCityCode.isEmpty())
        m_defaultCityCode = u"812"_s;
    return m_defaultCityCode;
}

bool AdText::isAutoAd()
{
    if (m_ad.size() < 30)
        return false;
    // A wanted ad is no sale.
    qsizetype first = 0;
    while (first < m_ad.size() && m_ad.at(first).isSpace())
        ++first;
    if (first < m_ad.size() && lowerChar(m_ad.at(first).unicode()) == u'к' && startsWith(trim(m_ad), u"куплю"_s, false))
        return false;
    if (offersNoCarForSale(m_ad))
        return false;
    if (model().isEmpty())
        return false;
    return !phone1().isEmpty();
}

QString AdText::prepareAd()
{
    QString a = m_ad;
    if (a.contains(u'\r'))
        a.remove(u"\r\n"_s);
    a.replace(u'ё', u'е');
    a = tidyPunctuation(a, 1);

    // A "(" glued to what stands before it near the start gets a space
    // before it, wherever it stands; so does the word after a colon.
    {
        const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
        const qsizetype head = qMin<qsizetype>(a.size(), 25);
        if (BeforeParen()(t, head, 0) < head)
            AdMarks::spaceAfterEach(a, BeforeParen());
    }
    if (const char16_t* t = reinterpret_cast<const char16_t*>(a.constData());
        ColonBeforeWord()(t, a.size(), 0) < a.size())
        AdMarks::spaceAfterEach(a, ColonBeforeWord());
    if (hasSpacedCurrency(a))
        a = replaceAll(a, u"у. е."_s, u"у.е."_s, true);
    a = AdMarks::dropCountryCode(a);
    // A replacement makes no mark before the place it wrote, so each search
    // goes on from there.
    markTelephones(a);

    a = joinAreaCodes(a);

    for (qsizetype p = likePos(a, u"##.; #"_s, false); p >= 0; p = likePos(a, u"##.; #"_s, false))
        a = left(a, p + 2) + u","_s + mid(a, p + 4);
    if (hasSpacedVolume(a)) {
        for (qsizetype p = likePos(a, u"[!0-9][!0-9]#, # л*"_s, false); p >= 0;
             p = likePos(a, u"[!0-9][!0-9]#, # л*"_s, false))
            removeAt(a, p + 4);
    }
    if (hasSpacedFraction(a)) {
        for (qsizetype p = likePos(a, u", #, # *"_s, false); p >= 0; p = likePos(a, u", #, # *"_s, false))
            removeAt(a, p + 4);
    }
    a = tidyPunctuation(a, 1);
    m_ad = a;
    return m_ad;
}

QString AdText::shrinkAd()
{
    enum class Step { Word, Stem };
    struct Abbreviation
    {
        Step kind;
        QString from;
        QString to;
    };
    static const Abbreviation chain[] = {
        {Step::Word, u"шумоизоляция"_s, u"шумоиз."_s},
        {Step::Word, u"магнитофон"_s, u"магнит."_s},
        {Step::Word, u"карбюратор"_s, u"карб."_s},
        {Step::Word, u"инжектор"_s, u"инж."_s},
        {Step::Stem, u"отлич"_s, u"отл."_s},
        {Step::Stem, u"состоян"_s, u"сост."_s},
        {Step::Word, u"тонировка"_s, u"тонир."_s},
        {Step::Word, u"центральный"_s, u"центр."_s},
        {Step::Word, u"глушитель"_s, u"глуш."_s},
        {Step::Word, u"генератор"_s, u"генер."_s},
        {Step::Word, u"новая"_s, u"нов."_s},
        {Step::Stem, u"резин"_s, u"рез."_s},
        {Step::Stem, u"корр"_s, u"корр."_s},
        {Step::Stem, u"короз"_s, u"корр."_s},
        {Step::Word, u"зимняя"_s, u"зим."_s},
        {Step::Word, u"иммобилайзер"_s, u"иммоб."_s},
        {Step::Word, u"бортовой"_s, u"борт."_s},
        {Step::Word, u"компьютер"_s, u"комп."_s},
        {Step::Word, u"эксплуатация"_s, u"экспл."_s},
        {Step::Word, u"гаражный"_s, u"гаражн."_s},
        {Step::Word, u"страховка"_s, u"страх."_s},
        {Step::Word, u"ходовая"_s, u"ход."_s},
        {Step::Word, u"разумный"_s, u"разум."_s},
        {Step::Stem, u" проб"_s, u" проб."_s},
        {Step::Word, u"мультилок"_s, u"мульт."_s},
        {Step::Stem, u"сигнализ"_s, u"сигн."_s},
        {Step::Stem, u"стеклопод"_s, u"стеклоп."_s},
        {Step::Stem, u"комплект"_s, u"компл."_s},
        {Step::Stem, u"небит"_s, u"небит"_s},
        {Step::Stem, u"некраш"_s, u"некр."_s},
        {Step::Stem, u"заводск"_s, u"зав."_s},
        {Step::Stem, u"амортиз"_s, u"аморт."_s},
        {Step::Stem, u"музыка"_s, u"муз."_s},
        {Step::Stem, u"капрем"_s, u"капрем."_s},
        {Step::Stem, u"усилит"_s, u"усилит."_s},
        {Step::Stem, u"проигрыв"_s, u"проигр."_s},
        {Step::Stem, u"хозя"_s, u"хоз."_s},
        {Step::Stem, u"метал"_s, u"мет."_s},
        {Step::Stem, u"двига"_s, u"двиг."_s},
        {Step::Stem, u"ремо"_s, u"рем."_s},
        {Step::Stem, u"подогре"_s, u"подогр."_s},
        {Step::Stem, u"высок"_s, u"выс."_s},
        {Step::Stem, u"хорош"_s, u"хор."_s},
        {Step::Stem, u"техн"_s, u"тех."_s},
        {Step::Stem, u"внешн"_s, u"внеш."_s},
        {Step::Stem, u"сцепл"_s, u"сцеп."_s},
        {Step::Stem, u"иммобил"_s, u"иммоб."_s},
        {Step::Stem, u"противотум"_s, u"противот."_s},
        {Step::Stem, u"проигрыв"_s, u"проигр."_s},
        {Step::Stem, u"договор"_s, u"дог."_s},
        {Step::Stem, u" подкр"_s, u" подкр."_s},
        {Step::Stem, u" спорт"_s, u" спорт."_s},
        {Step::Stem, u" прилич"_s, u" прилич."_s},
        {Step::Stem, u"кенгурят"_s, u"кенг."_s},
        {Step::Stem, u"декоратив"_s, u"декор."_s},
        {Step::Stem, u"автомоб"_s, u"авто"_s},
        {Step::Stem, u"реактив"_s, u"реакт."_s},
        {Step::Stem, u"повреж"_s, u"повр."_s},
    };
    constexpr qsizetype kMax = 255;
    QString a = m_ad;
    bool fits = a.size() <= kMax;
    for (const auto& step : chain) {
        if (fits)
            break;
        if (step.kind == Step::Word) {
            a = replaceAll(a, step.from, step.to, false);
        } else {
            const QString word = wordAround(a, step.from);
            if (!word.isEmpty())
                a = replaceAll(a, word, step.to, false);
        }
        fits = a.size() <= kMax;
    }
    if (!fits) {
        a = replaceAll(a, u"продается"_s, QString(), true);
        a = replaceAll(a, u"продаю"_s, QString(), true);
        fits = a.size() <= kMax;
    }
    if (!fits && like(a, u"*Опубликовано*история*"_s))
        a = trim(textBefore(a, u"Опубликовано"_s, false));

    a = tidyPunctuation(a, 1);
    if (a.size() > kMax) {
        for (qsizetype i = a.size() - 1; i >= 0; --i) {
            if (isDigitChar(a.at(i))) {
                a.truncate(i + 1);
                break;
            }
        }
    }
    if (a.size() > kMax) {
        static const QStringList hours = {u" с ##:## до ##:##"_s, u" с ## до ##"_s, u" с ##-##"_s, u" с ## - ##"_s};
        a = removeLike(a, hours);
    }
    if (a.size() > kMax) {
        a = replaceAll(a, u", "_s, u","_s, true);
        a = replaceAll(a, u". "_s, u"."_s, true);
    }
    m_ad = a.left(kMax);
    return m_ad;
}
