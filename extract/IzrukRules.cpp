// The page rules of IzrukExtractor: pure functions of a snapshot.
#include "extract/IzrukExtractor.h"

#include "analysis/TextFunctions.h"
#include "extract/ExtractDates.h"
#include "extract/PageFunctions.h"

#include <utility>

using namespace TextFunctions;

// Tells which page of the site is shown, as the number that state 0 of handlePage switches on. The
// first rule that fits wins, so the order matters: a page with both the "Автотранспорт" link and a
// "Показать" button gives 6, not 7, and Start is not enabled for it. A new number needs its own
// case there, or it is reported as an unfamiliar page, as 10 is.
int IzrukExtractor::pageRule(const PageSnapshot& doc)
{
    if (!doc.valid || doc.length() < 5)
        return 1;
    // Title and link are both needed; a page with the title alone goes on to the later rules.
    if (doc.title.contains(QStringLiteral("ИЗ РУК В РУКИ"), Qt::CaseInsensitive) &&
        findLink(doc, QStringLiteral("Барнаул")) >= 0)
        return 2;
    if (findLink(doc, QStringLiteral("ИЗ РУК В РУКИ ON-LINE")) >= 0)
        return 3;
    if (findInput(doc, QStringLiteral("Просмотр объявлений"), QStringLiteral("submit")) >= 0)
        return 4;
    if (findLink(doc, QStringLiteral("ПОЖАЛУЙСТА, ПОДОЖДИТЕ ...")) >= 0)
        return 5;
    if (findLink(doc, QStringLiteral("Автотранспорт")) >= 0)
        return 6;
    if (findInput(doc, QStringLiteral("Показать")) >= 0)
        return 7;
    if (doc.byName(QStringLiteral("GET_RF")) >= 0)
        return 8;
    // Leads to the same hint as rule 3, but the city code is not read again from the title.
    if (findImage(doc, QStringLiteral("irr_i.gif")) >= 0)
        return 9;
    return 10;
}

// The stars let the phrases stand anywhere in the body text. handlePage asks this before it looks
// at the state, so that an error page is not taken for an empty list.
bool IzrukExtractor::isServerProblem(const PageSnapshot& doc)
{
    return like(doc.bodyText, QStringLiteral("*The page cannot be displayed*")) ||
           like(doc.bodyText, QStringLiteral("*Невозможно отобразить страницу*")) ||
           like(doc.bodyText, QStringLiteral("*В связи с большим числом обращений *"));
}

// Gives one text for each non-empty LI element, in the order of the snapshot, each on a single
// line. Repeated texts are kept.
QStringList IzrukExtractor::adTexts(const PageSnapshot& doc)
{
    QStringList texts;
    for (const PageElement& e : doc.elements) {
        if (e.tag != QLatin1String("LI") || e.text.isEmpty())
            continue;
        QString text = e.text;
        // The pair goes first, so that "a\r\nb" becomes "a b"; replacing the line feed first would
        // leave the carriage return in the text.
        text.replace(QLatin1String("\r\n"), QLatin1String(" "));
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
        texts << text;
    }
    return texts;
}

// Reads the eight characters after the first note. From "05.11.03" it passes on "11", "05" and
// "03": the middle pair, the first, the last. An ad without the note gets a null QVariant, not a
// made-up date.
QVariant IzrukExtractor::pubDateFromText(const QString& ad)
{
    static const QString note = QStringLiteral(" Опубликовано: ");
    const qsizetype at = ad.indexOf(note);
    if (at < 0)
        return QVariant();
    const QString date = ad.mid(at + note.size(), 8);
    return dbDateFromTexts(date.mid(3, 2), date.mid(0, 2), date.right(2));
}

// Finds the dialling code of the city that the title names; empty when no pattern fits. The codes
// are texts because some begin with a zero ("095") that a number would lose.
QString IzrukExtractor::cityCodeFromTitle(const QString& pageTitle)
{
    // In the order they are tried: "ТОМСК" before "ОМСК", which a title naming Tomsk also holds.
    static const std::pair<const char16_t*, const char16_t*> table[] = {
        {u"*БАРНАУЛ*", u"3852"},
        {u"*ВЕЛИКИЙ НОВГОРОД*", u"8162"},
        {u"*ВЛАДИВОСТОК*", u"4232"},
        {u"*ВЛАДИМИР*", u"0922"},
        {u"*ВОЛГОГРАД*", u"8442"},
        {u"*ВОЛОГДА*", u"8172"},
        {u"*ЕКАТЕРИНБУРГ*", u"3432"},
        {u"*ИВАНОВО*", u"093"},
        {u"*ИЖЕВСК*", u"3412"},
        {u"*ИРКУТСК*", u"3952"},
        {u"*ЙОШКАР-ОЛА*", u"8362"},
        {u"*КАВ*МИН*ВОДЫ*", u"87922"},
        {u"*КАЗАНЬ*", u"8432"},
        {u"*КАЛИНИНГРАД*", u"0112"},
        {u"*КИРОВ*", u"8332"},
        {u"*КОМСОМОЛЬСК-НА-АМУРЕ*", u"42172"},
        {u"*КОСТРОМА*", u"0942"},
        {u"*КРАСНОДАР*", u"8612"},
        {u"*МАГНИТОГОРСК*", u"3511"},
        {u"*МОСКВА*", u"095"},
        {u"*НАБЕРЕЖНЫЕ ЧЕЛНЫ*", u"???"},
        {u"*НАЛЬЧИК*", u"8662"},
        {u"*НИЖНИЙ НОВГОРОД*", u"8312"},
        {u"*НОВОКУЗНЕЦК*", u"3843"},
        {u"*НОВОСИБИРСК*", u"3832"},
        {u"*ТОМСК*", u"3822"},
        {u"*ОМСК*", u"3812"},
        {u"*ОРЕНБУРГ*", u"3532"},
        {u"*ОРЁЛ*", u"0862"},
        {u"*ПЕНЗА*", u"0862"},
        {u"*ПЕРМЬ*", u"3422"},
        {u"*ПЕТРОЗАВОДСК*", u"8142"},
        {u"*ПСКОВ*", u"8112"},
        {u"*РОСТОВ-НА-ДОНУ*", u"8632"},
        {u"*РЯЗАНЬ*", u"0912"},
        {u"*САМАРА*", u"8462"},
        {u"*САНКТ-ПЕТЕРБУРГ*", u"812"},
        {u"*САРАНСК*", u"8342"},
        {u"*САРАТОВ*", u"8452"},
        {u"*СТАВРОПОЛЬ*", u"8652"},
        {u"*СТЕРЛИТАМАК*", u"3473"},
        {u"*ТАМБОВ*", u"0752"},
        {u"*ТВЕРЬ*", u"0822"},
        {u"*ТОЛЬЯТТИ*", u"8482"},
        {u"*ТУЛА*", u"0872"},
        {u"*ТЮМЕНЬ*", u"3452"},
        {u"*УЛЬЯНОВСК*", u"8422"},
        {u"*УФА*", u"3472"},
        {u"*УЛАН-УДЭ*", u"3012"},
        {u"*ХАБАРОВСК*", u"4212"},
        {u"*ЧЕБОКСАРЫ*", u"8352"},
        {u"*ЧЕЛЯБИНСК*", u"3512"},
        {u"*ЯРОСЛАВЛЬ*", u"0852"},
        {u"*МИНСК*", u"17"},
        {u"*БРЕСТ*", u"16"},
        {u"*ВИТЕБСК*", u"21"},
        {u"*ГОМЕЛЬ*", u"23"},
        {u"*ГРОДНО*", u"15"},
        {u"*МОГИЛЕВ*", u"22"},
        {u"*АСТАНА*", u"317"},
        {u"*АЛМАТЫ*", u"327"},
        {u"*КИЕВ*", u"44"},
        {u"*ОДЕССА*", u"48"},
        {u"*ХАРЬКОВ*", u"57"},
        {u"*ХЕРСОН*", u"55"},
        {u"*ЧЕРКАССЫ*", u"47"},
    };
    // The patterns are in capitals, so the title is brought to capitals before it is compared.
    const QString title = upper(pageTitle);
    for (const auto& [pattern, code] : table)
        if (like(title, QString::fromUtf16(pattern)))
            return QString::fromUtf16(code);
    return {};
}
