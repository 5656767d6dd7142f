/*
 * Picks the ads out of a page snapshot and finds the control or address that leads to more of
 * them. findRecords groups siblings built alike, composes a text for each and keeps those the
 * caller's isAd accepts; when no list comes out of that, it tries the page as one ad and then lone
 * cells or paragraphs. Each record from a list or a one-ad page is completed with a link, a title,
 * a city code and facts from microdata or JSON-LD. The searches for the way on read the same kind
 * of snapshot and press nothing themselves. Everything relies on elements standing in document
 * order, each parent before its children.
 */
#include "extract/PageRecords.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>

namespace {

// A block longer than this is a part of the page, not one ad.
constexpr qsizetype kMaxRecordText = 6000;

using Children = QList<QList<int>>;

// Elements are visited in index order, so each list of children is in document order too. An
// element whose parent is out of range is treated as a root and appears in no list.
Children childrenOf(const PageSnapshot& doc)
{
    Children children(doc.elements.size());
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const int p = doc.elements.at(i).parent;
        if (p >= 0 && p < doc.elements.size())
            children[p] << static_cast<int>(i);
    }
    return children;
}

bool isSkippedTag(const QString& tag)
{
    // Tag names compare exactly. SVG is listed in both cases because an svg element inside an HTML
    // page reports its name in lower case, unlike HTML elements.
    static const QSet<QString> tags{QStringLiteral("SCRIPT"),   QStringLiteral("STYLE"),  QStringLiteral("NOSCRIPT"),
                                    QStringLiteral("TEMPLATE"), QStringLiteral("BUTTON"), QStringLiteral("SELECT"),
                                    QStringLiteral("OPTION"),   QStringLiteral("INPUT"),  QStringLiteral("TEXTAREA"),
                                    QStringLiteral("IFRAME"),   QStringLiteral("HEAD"),   QStringLiteral("TITLE"),
                                    QStringLiteral("SVG"),      QStringLiteral("svg"),    QStringLiteral("DIALOG")};
    return tags.contains(tag);
}

// Page furniture that a single ad's main block leaves out.
bool isFurnitureTag(const PageElement& e)
{
    // Either the tag or the ARIA role is enough, so a plain DIV with the role "navigation" counts
    // like a NAV.
    static const QSet<QString> tags{QStringLiteral("NAV"), QStringLiteral("HEADER"), QStringLiteral("FOOTER"),
                                    QStringLiteral("ASIDE"), QStringLiteral("FORM")};
    static const QSet<QString> roles{QStringLiteral("navigation"), QStringLiteral("banner"),
                                     QStringLiteral("contentinfo"), QStringLiteral("complementary")};
    return tags.contains(e.tag) || roles.contains(e.role);
}

bool isHeading(const QString& tag)
{
    // The digit range keeps out other two-letter tags with an H, such as HR.
    return tag.size() == 2 && tag.at(0) == QLatin1Char('H') && tag.at(1) >= QLatin1Char('1') &&
           tag.at(1) <= QLatin1Char('6');
}

// The record's own controls: "Показать телефон", "В избранное", "Написать", ...
bool isControlText(const QString& text)
{
    // The pattern only looks at how the text begins, so the length limit is what keeps a sentence
    // of a description that opens with "Смотреть" or "Добавить" from being taken for a button.
    if (text.size() > 40)
        return false;
    static const QRegularExpression control(
        QStringLiteral("^(показать|скрыть|добавить|в избранн|избранное|написать|поднять|позвонить|сравнить|"
                       "пожаловаться|поделиться|ответить|цитировать|подробнее|продвинуть|выделить|связаться|"
                       "удалить|редактировать|запросить|узнать|смотреть|перейти|ещё|еще)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return control.match(text.trimmed()).hasMatch();
}

// A heading that opens a block of other ads beside the one a page shows.
bool isSimilarHeading(const QString& text)
{
    // As with control texts, only the beginning is matched, and the limit spares longer prose that
    // happens to open with the same words.
    if (text.size() > 60)
        return false;
    static const QRegularExpression similar(
        QStringLiteral("^(похожие|другие объявления|смотрите также|вам может|рекомендуем|ещё объявления|"
                       "еще объявления|недавно просмотренные|вы смотрели)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return similar.match(text.trimmed()).hasMatch();
}

// When the ad was put up: "сегодня в 14:05", "12 мая", "03.01.2027", "3 дня назад".
bool isDateStamp(const QString& text)
{
    // The pattern must cover the whole text: "сегодня, 14:05" is a stamp, "12 мая продам" is not.
    // A piece that carries a date along with other words therefore stays where it is.
    if (text.size() > 30)
        return false;
    static const QRegularExpression date(
        QStringLiteral("^(сегодня|вчера|позавчера|\\d{1,2}\\s+(января|февраля|марта|апреля|мая|июня|июля|августа|"
                       "сентября|октября|ноября|декабря)(\\s+\\d{4})?|\\d{1,2}\\.\\d{1,2}\\.\\d{2,4})"
                       "(,?\\s*(в\\s*)?\\d{1,2}:\\d{2})?$|^\\d+\\s+\\w+\\s+назад$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return date.match(text.trimmed()).hasMatch();
}

// Turns an element's subtree into one line of text: collect gathers the visible pieces in document
// order, compose joins them. It holds references only, so the snapshot, the children lists and the
// set behind left must outlive it. With mainBlock set it also drops furniture, links outside
// headings and blocks of other ads, which in a list card would be part of the ad.
struct Composer
{
    const PageSnapshot& doc;
    const Children& children;
    bool mainBlock = false;
    const QSet<int>* left = nullptr; // main block: elements left out (blocks of other ads)

    bool hasText(const PageElement& e) const
    {
        for (const QChar c : e.text)
            if (!c.isSpace())
                return true;
        return false;
    }
    bool isControl(int i) const
    {
        // A link or a clickable element counts as a control only when its caption reads like one,
        // since a card's title is usually a link as well.
        const PageElement& e = doc.elements.at(i);
        return e.tag == QLatin1String("BUTTON") || e.tag == QLatin1String("INPUT") ||
               e.tag == QLatin1String("SELECT") || e.role == QLatin1String("button") ||
               ((e.tag == QLatin1String("A") || e.onClick) && isControlText(e.text));
    }
    // The text of an element with text of its own, its controls' captions taken out.
    QString ownPiece(int i) const
    {
        // The element's text includes that of its children, so a control inside it has to be cut
        // out by its caption: "Продам Ладу Показать телефон" with a child button "Показать
        // телефон" leaves "Продам Ладу".
        QString text = doc.elements.at(i).text;
        for (const int c : children.at(i))
            if (isControl(c) || !doc.elements.at(c).rendered) {
                const QString caption = doc.elements.at(c).text.trimmed();
                if (!caption.isEmpty())
                    text.replace(caption, QString());
            }
        return text.trimmed();
    }
    // Walks depth first and adds at most one piece for each element it stops at. inLink and
    // inHeading pass down, so text nested deep in a link is still known to be link text.
    void collect(int i, QStringList& out, bool inLink, bool inHeading) const
    {
        const PageElement& e = doc.elements.at(i);
        if (!e.rendered || isSkippedTag(e.tag) || e.role == QLatin1String("button") || !hasText(e))
            return;
        if (mainBlock && (isFurnitureTag(e) || (left && left->contains(i))))
            return;
        inLink = inLink || e.tag == QLatin1String("A");
        inHeading = inHeading || isHeading(e.tag);
        bool textChild = false;
        for (const int c : children.at(i))
            if (hasText(doc.elements.at(c))) {
                textChild = true;
                break;
            }
        // An element with text of its own is taken whole and its children are not visited, so a
        // sentence with a bold word in it stays one piece and no text is added twice. The same
        // goes for the innermost element that holds text.
        if (e.ownText || !textChild) {
            const QString piece = ownPiece(i);
            if (piece.isEmpty() || isControlText(piece))
                return;
            // A single ad's page: links outside its heading lead elsewhere (paths, menus, "back").
            if (mainBlock && inLink && !inHeading)
                return;
            if (mainBlock && isSimilarHeading(piece))
                return;
            out << piece;
            return;
        }
        if (mainBlock) {
            // A block opened by "Похожие объявления" holds other ads.
            for (const int c : children.at(i)) {
                const PageElement& ce = doc.elements.at(c);
                if (!hasText(ce))
                    continue;
                if (isSimilarHeading(ce.text.trimmed()) && ce.text.trimmed().size() < 60) {
                    // The heading is the block's first part: the whole block is left out.
                    return;
                }
                // Only the first child with text decides about the whole block. A heading of
                // similar ads further down is met when collect reaches it and drops just its own
                // part.
                break;
            }
        }
        for (const int c : children.at(i))
            collect(c, out, inLink, inHeading);
    }
    // Pieces are joined into sentences. "вчера", "Лада Веста", "1 150 000", "₽" become "Лада
    // Веста. 1 150 000 ₽. вчера": the date moves to the end, the unit follows its number after a
    // space, the others after a full stop. Without any piece the result is empty.
    QString compose(int i) const
    {
        QStringList pieces;
        collect(i, pieces, false, false);
        if (pieces.size() == 1)
            return pieces.first();
        // A date that leads the card goes to its end: the ad opens with its title.
        qsizetype dates = 0;
        // Stopping before the last piece leaves at least one in front when all of them are dates.
        // The sizes are signed, so with no pieces the bound is -1 and the loop does not start.
        while (dates < pieces.size() - 1 && isDateStamp(pieces.at(dates)))
            ++dates;
        if (dates > 0)
            pieces = pieces.mid(dates) + pieces.mid(0, dates);
        // A currency or unit of its own ("1 150 000" "₽") stays with its number.
        static const QRegularExpression unit(
            QStringLiteral("^(₽|руб\\.?|р\\.|\\$|€|у\\.\\s?е\\.|км|тыс\\.?(\\s*(км|руб\\.?))?)$"),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        QString out;
        for (const QString& p : std::as_const(pieces)) {
            if (!out.isEmpty()) {
                const QChar last = out.back();
                static const QString stops = QStringLiteral(".,;:!?…");
                // A dollar sign may also stand before its amount, so whatever follows one is
                // joined with a space. A piece that already ends in punctuation gets no second
                // mark.
                const bool joined = unit.match(p).hasMatch() || last == QLatin1Char('$');
                out += joined || stops.contains(last) ? QStringLiteral(" ") : QStringLiteral(". ");
            }
            out += p;
        }
        return out;
    }
    // The pieces alone: the place of a record is one of its short parts.
    QStringList pieces(int i) const
    {
        // Unlike compose, this keeps leading dates in their place, so the first piece is not
        // always the start of the composed text; findRecords checks that before using it as a
        // title.
        QStringList out;
        collect(i, out, false, false);
        return out;
    }
};

// Needs an absolute address: a relative one has no scheme and is refused, as are javascript: and
// mailto: links.
bool usableLink(const QString& href, const QString& pageUrl)
{
    if (href.isEmpty())
        return false;
    const QUrl url(href);
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file"))
        return false;
    // An anchor on the page itself is no page of the ad.
    const QUrl page(pageUrl);
    // Both sides lose their fragment first, so on the page /list a link to /list#top is refused
    // while /list?id=5 is accepted.
    return url.adjusted(QUrl::RemoveFragment) != page.adjusted(QUrl::RemoveFragment);
}

// Candidates in order of trust: a link that is the record itself or its direct parent, a link
// under a heading, the first link whose caption is not a control's, and the first usable link of
// any kind. Empty when the record has none.
QString recordLink(const PageSnapshot& doc, const Children& children, int record)
{
    // The link that wraps the card.
    for (int p = record, up = 0; p >= 0 && up < 2; p = doc.elements.at(p).parent, ++up)
        if (doc.elements.at(p).tag == QLatin1String("A") && usableLink(doc.elements.at(p).href, doc.url))
            return doc.elements.at(p).href;
    // The title's link, else the first link with a caption, else the first link.
    int captioned = -1;
    int first = -1;
    QList<int> order;
    // Document order of the record's subtree: indexes ascend in the snapshot.
    for (int i = record + 1; i < doc.elements.size(); ++i) {
        // Climbs until the index is no longer above the record's. Landing on the record means i is
        // inside it; anything else means the subtree is over, since descendants stand together in
        // document order.
        int p = doc.elements.at(i).parent;
        while (p >= 0 && p > record)
            p = doc.elements.at(p).parent;
        if (p != record)
            break;
        order << i;
    }
    (void)children;
    for (const int i : std::as_const(order)) {
        const PageElement& e = doc.elements.at(i);
        if (e.tag != QLatin1String("A") || !e.rendered || !usableLink(e.href, doc.url))
            continue;
        // A title link wins as soon as it is met, even when an ordinary captioned link came
        // earlier, so the fallbacks are used only after the whole subtree has been searched.
        for (int p = e.parent; p > record; p = doc.elements.at(p).parent)
            if (isHeading(doc.elements.at(p).tag))
                return e.href;
        if (first < 0)
            first = i;
        if (captioned < 0 && !e.text.trimmed().isEmpty() && !isControlText(e.text))
            captioned = i;
    }
    if (captioned >= 0)
        return doc.elements.at(captioned).href;
    return first >= 0 ? doc.elements.at(first).href : QString();
}

// The last element of the subtree of i (its descendants follow it in document order).
int subtreeEnd(const PageSnapshot& doc, int i)
{
    // Starts at i itself, so an element without descendants gives i and the range from i to the
    // result is never empty. The climb depends on each parent having a lower index than its
    // children.
    int end = i;
    for (int j = i + 1; j < doc.elements.size(); ++j) {
        int p = doc.elements.at(j).parent;
        while (p > i)
            p = doc.elements.at(p).parent;
        if (p != i)
            break;
        end = j;
    }
    return end;
}

// ---- structured data

QString digitsOf(const QString& text)
{
    // Reads the whole part of a number and skips what groups its digits: "1 150 000,50 руб" gives
    // "1150000". Leading zeros go, but a lone "0" stays.
    QString out;
    for (const QChar c : text) {
        if (c.isDigit())
            out += c;
        else if (c == QLatin1Char('.') || c == QLatin1Char(','))
            break; // the fraction of a price
    }
    while (out.size() > 1 && out.startsWith(QLatin1Char('0')))
        out.remove(0, 1);
    return out;
}

// Accepts codes and signs in either letter case and returns the wording used in the facts. An
// unknown currency gives an empty string, which leaves the fact unset.
QString currencyName(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    if (c == QLatin1String("RUB") || c == QLatin1String("RUR") || c == QStringLiteral("₽"))
        return QStringLiteral("руб");
    if (c == QLatin1String("USD") || c == QLatin1String("$"))
        return QStringLiteral("$");
    if (c == QLatin1String("EUR") || c == QStringLiteral("€"))
        return QStringLiteral("евро");
    return {};
}

QString yearOf(const QString& text)
{
    // Takes the first year from 1930 to 2099 found in the text, so a full date such as
    // "2015-03-01" gives "2015".
    static const QRegularExpression year(QStringLiteral("(19[3-9]\\d|20\\d\\d)"));
    const QRegularExpressionMatch m = year.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

// JSON-LD writes the same value as a number, a string or an object around it, and this flattens
// all three. A number loses its fraction (1150000.5 gives "1150000"). For an object, "value" is
// preferred and "price" is read when it is absent; anything else gives an empty string.
QString valueText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(static_cast<qint64>(v.toDouble()));
    if (v.isString())
        return v.toString();
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        return valueText(o.value(QLatin1String("value")).isUndefined() ? o.value(QLatin1String("price"))
                                                                       : o.value(QLatin1String("value")));
    }
    return {};
}

// A mileage given in miles is turned into kilometres.
QString kmOf(const QJsonValue& v)
{
    QString unit;
    if (v.isObject())
        unit = v.toObject().value(QLatin1String("unitCode")).toString().toUpper();
    QString n = digitsOf(valueText(v));
    if (n.isEmpty())
        return {};
    // The conversion rounds to the nearest kilometre: 60000 miles are 96560.64 km and give
    // "96561". A value without a unit code is taken as kilometres already.
    if (unit == QLatin1String("SMI"))
        return QString::number(qRound64(n.toDouble() * 1.609344));
    return n;
}

// One offer or vehicle found in JSON-LD. url and name serve only to tie it to a record in
// structuredFacts; facts is what the record receives.
struct LdItem
{
    QString url;
    QString name;
    AdFacts facts;
};

// Of several offers only the first is read. The price is looked for in "price", then in the
// "lowPrice" of a range, then in "priceSpecification". When offers is neither an array nor an
// object, toObject gives an empty one and f stays unchanged.
void readOffer(const QJsonValue& offers, AdFacts& f)
{
    if (offers.isArray()) {
        const QJsonArray list = offers.toArray();
        if (!list.isEmpty())
            readOffer(list.first(), f);
        return;
    }
    const QJsonObject o = offers.toObject();
    QJsonValue price = o.value(QLatin1String("price"));
    if (price.isUndefined())
        price = o.value(QLatin1String("lowPrice"));
    if (price.isUndefined() && o.value(QLatin1String("priceSpecification")).isObject())
        price = o.value(QLatin1String("priceSpecification")).toObject().value(QLatin1String("price"));
    if (!price.isUndefined())
        f.price = digitsOf(valueText(price));
    QString currency = o.value(QLatin1String("priceCurrency")).toString();
    if (currency.isEmpty() && o.value(QLatin1String("priceSpecification")).isObject())
        currency =
            o.value(QLatin1String("priceSpecification")).toObject().value(QLatin1String("priceCurrency")).toString();
    if (!currency.isEmpty())
        f.currency = currencyName(currency);
}

// Goes through arrays and the containers "@graph", "itemListElement" and "item", adding to out in
// the order met. A container is also examined itself, because an object may both wrap others and
// carry an offer.
void readItems(const QJsonValue& v, QList<LdItem>& out, int depth)
{
    // The data comes from the page, so the nesting followed is bounded; whatever lies deeper is
    // ignored.
    if (depth > 8)
        return;
    if (v.isArray()) {
        const QJsonArray list = v.toArray();
        for (const auto& x : list)
            readItems(x, out, depth + 1);
        return;
    }
    if (!v.isObject())
        return;
    const QJsonObject o = v.toObject();
    if (o.contains(QLatin1String("@graph")))
        readItems(o.value(QLatin1String("@graph")), out, depth + 1);
    if (o.contains(QLatin1String("itemListElement")))
        readItems(o.value(QLatin1String("itemListElement")), out, depth + 1);
    if (o.value(QLatin1String("item")).isObject())
        readItems(o.value(QLatin1String("item")), out, depth + 1);
    const bool hasOffer = o.contains(QLatin1String("offers"));
    const bool hasCarFacts = o.contains(QLatin1String("mileageFromOdometer")) ||
                             o.contains(QLatin1String("vehicleModelDate")) || o.contains(QLatin1String("modelDate"));
    // Objects without an offer, car facts or additional properties, such as breadcrumbs or the
    // site's organisation, are passed over. This keeps the item count meaningful for the one-item
    // case in structuredFacts.
    if (!hasOffer && !hasCarFacts && !o.contains(QLatin1String("additionalProperty")))
        return;
    LdItem item;
    item.url = o.value(QLatin1String("url")).toString();
    item.name = o.value(QLatin1String("name")).toString();
    if (hasOffer)
        readOffer(o.value(QLatin1String("offers")), item.facts);
    if (o.contains(QLatin1String("mileageFromOdometer")))
        item.facts.km = kmOf(o.value(QLatin1String("mileageFromOdometer")));
    // The keys are tried in this order and the first that yields a year wins, so the model year
    // takes precedence over the dates of production and first registration.
    for (const char* key : {"vehicleModelDate", "modelDate", "productionDate", "dateVehicleFirstRegistered"})
        if (item.facts.year.isEmpty() && o.contains(QLatin1String(key)))
            item.facts.year = yearOf(valueText(o.value(QLatin1String(key))));
    const QJsonArray properties = o.value(QLatin1String("additionalProperty")).toArray();
    for (const auto& p : properties) {
        const QJsonObject po = p.toObject();
        const QString name = po.value(QLatin1String("name")).toString().toLower();
        const QString value = valueText(po.value(QLatin1String("value")));
        // The properties only fill what the dedicated fields left empty. Names are lowered and
        // matched by their beginning, so "Год выпуска" and "Пробег, км" are both recognised.
        if (name.startsWith(QStringLiteral("год")) && item.facts.year.isEmpty())
            item.facts.year = yearOf(value);
        else if (name.startsWith(QStringLiteral("пробег")) && item.facts.km.isEmpty())
            item.facts.km = kmOf(po.value(QLatin1String("value")));
    }
    out << item;
}

// Dropping white space and letter case lets a JSON-LD name be found in a record's text although
// the page breaks or spaces it differently.
QString normalised(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            out += c.toLower();
    return out;
}

// Brings two forms of one address together: /ad/5/ and /ad/5#photo both end as /ad/5. Both sides
// of a comparison must pass through here.
QString withoutSlash(QString url)
{
    url = QUrl(url).adjusted(QUrl::RemoveFragment | QUrl::StripTrailingSlash).toString();
    return url;
}

// ---- groups

struct Group
{
    int parent = -1;
    QString signature;
    QList<int> members;
    QList<int> ads; // members whose text is an ad
    // Filled in only for groups that reach the kept list in findRecords. For the others it stays
    // false, which is why later steps also ask isSimilarBlock.
    bool similar = false;
};

QString normalClass(QString token)
{
    // CSS modules and their kin: "Card_root__x7Yq2", "item-root-_lk9K".
    static const QRegularExpression hashed(QStringLiteral("[-_]+[A-Za-z0-9]*\\d[A-Za-z0-9]*$"));
    // Takes off up to three trailing parts that contain a digit, one a round: "item-2-3" becomes
    // "item-2", then "item". "Card_root__x7Yq2" stops at "Card_root", as "_root" has no digit. A
    // match at the very start is left alone so that the name is not emptied.
    for (int k = 0; k < 3; ++k) {
        const QRegularExpressionMatch m = hashed.match(token);
        if (!m.hasMatch() || m.capturedStart() == 0)
            break;
        token.truncate(m.capturedStart());
    }
    // Digits that follow no dash or underscore go as well, so "card1" and "card2" give the same
    // name.
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    token.remove(digits);
    return token;
}

QSet<QString> classesOf(const PageElement& e)
{
    QSet<QString> out;
    for (const QString& token : e.className.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        out.insert(normalClass(token));
    return out;
}

// Looser than comparing signatures, which use the first class only: "vip card" and "card" differ
// in signature but share a class. An element with classes is not alike one without any.
bool builtAlike(const PageElement& a, const PageElement& b)
{
    if (a.tag != b.tag)
        return false;
    const QSet<QString> ca = classesOf(a);
    const QSet<QString> cb = classesOf(b);
    return (ca.isEmpty() && cb.isEmpty()) || ca.intersects(cb);
}

bool isSimilarBlock(const PageSnapshot& doc, const Children& children, int parent)
{
    // The block of the group, or one of its two ancestors, opens with a heading
    // such as "Похожие объявления".
    int branch = -1;
    // Climbs through the parent and two ancestors. branch remembers the child the climb came from,
    // and only the children before it are searched, so a heading that follows the group does not
    // count. On the first round branch is -1 and all children are looked at. The step sets branch
    // before a moves on; the other order would lose it.
    for (int a = parent, up = 0; a >= 0 && up < 3; branch = a, a = doc.elements.at(a).parent, ++up) {
        for (const int c : children.at(a)) {
            if (c == branch)
                break;
            const QString t = doc.elements.at(c).text.trimmed();
            if (!t.isEmpty() && doc.elements.at(c).rendered && isSimilarHeading(t))
                return true;
        }
    }
    return false;
}

// A page that holds its ads in cells or paragraphs of no set: the innermost
// table cells, failing those the paragraphs, that read as ads, outside the
// page's furniture.
QList<PageRecord> lonePieces(const PageSnapshot& doc, const AdTest& isAd)
{
    QList<PageRecord> out;
    // Paragraphs are tried only when no cell read as an ad, so one ad cannot come back both as a
    // cell and as the paragraph inside it.
    for (const QString& tag : {QStringLiteral("TD"), QStringLiteral("P")}) {
        for (qsizetype i = 0; i < doc.elements.size(); ++i) {
            const PageElement& e = doc.elements.at(i);
            if (e.tag != tag || e.hasTable || !e.rendered || e.text.size() < 30 || e.text.contains(QStringLiteral("©")))
                continue;
            bool furniture = false;
            // A FORM above the cell does not disqualify it, unlike the other furniture, so a page
            // wrapped entirely in one form still gives its ads.
            for (int p = e.parent; p >= 0 && !furniture; p = doc.elements.at(p).parent)
                furniture = isFurnitureTag(doc.elements.at(p)) && doc.elements.at(p).tag != QLatin1String("FORM");
            const QString text = e.text.trimmed();
            if (furniture || !isAd(text))
                continue;
            PageRecord r;
            r.element = static_cast<int>(i);
            r.text = text;
            out << r;
        }
        if (!out.isEmpty())
            break;
    }
    return out;
}

} // namespace

// The key by which siblings are grouped: the tag and the first class without its generated part,
// so a DIV of class "Card_root__x7Yq2 wide" gives "DIV.Card_root". Changing it changes which
// elements count as one list.
QString elementSignature(const PageElement& e)
{
    const QString first = e.className.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    return first.isEmpty() ? e.tag : e.tag + QLatin1Char('.') + normalClass(first);
}

QString cityCodeOf(const QString& text)
{
    struct City
    {
        const char16_t* pattern;
        const char16_t* code;
    };
    // Moscow and St Petersburg with their suburbs, then the regional centres.
    static const City cities[] = {
        {u"Санкт-Петербург|С\\.-Петербург|Петербург|СПб|Пушкин|Колпино|Петергоф|Кронштадт|Сестрорецк|Павловск|"
         u"Зеленогорск|Ломоносов|Красное Село|Шушары|Парголово|Кудрово|Мурино",
         u"812"},
        {u"Москв[аеуы]|Зеленоград|Химки|Мытищи|Люберцы|Балашиха|Королёв|Королев|Реутов|Долгопрудный|Одинцово|"
         u"Красногорск|Котельники|Видное|Лыткарино|Дзержинский|Щербинка|Троицк|Подольск",
         u"495"},
        {u"Екатеринбург", u"343"},
        {u"Новосибирск", u"383"},
        {u"Казан[ьи]", u"843"},
        {u"Нижн\\w+ Новгород\\w*", u"831"},
        {u"Самар[аеы]", u"846"},
        {u"Омск", u"3812"},
        {u"Челябинск", u"351"},
        {u"Ростов-на-Дону", u"863"},
        {u"Уф[аеы]", u"347"},
        {u"Красноярск", u"391"},
        {u"Перм[ьи]", u"342"},
        {u"Воронеж", u"473"},
        {u"Волгоград", u"8442"},
        {u"Краснодар", u"861"},
        {u"Саратов", u"8452"},
        {u"Тюмен[ьи]", u"3452"},
        {u"Тольятти", u"8482"},
        {u"Ижевск", u"3412"},
        {u"Барнаул", u"3852"},
        {u"Ульяновск", u"8422"},
        {u"Иркутск", u"3952"},
        {u"Хабаровск", u"4212"},
        {u"Ярославл[ьи]", u"4852"},
        {u"Владивосток", u"423"},
        {u"Махачкал[аеы]", u"8722"},
        {u"Томск", u"3822"},
        {u"Оренбург", u"3532"},
        {u"Кемерово", u"3842"},
        {u"Новокузнецк", u"3843"},
        {u"Рязан[ьи]", u"4912"},
        {u"Астрахан[ьи]", u"8512"},
        {u"Пенз[аеы]", u"8412"},
        {u"Липецк", u"4742"},
        {u"Киров", u"8332"},
        {u"Чебоксар\\w*", u"8352"},
        {u"Тул[аеы]", u"4872"},
        {u"Калининград", u"4012"},
        {u"Курск", u"4712"},
        {u"Ставропол[ьи]", u"8652"},
        {u"Твер[ьи]", u"4822"},
        {u"Брянск", u"4832"},
        {u"Иваново", u"4932"},
        {u"Белгород", u"4722"},
        {u"Сочи", u"862"},
        {u"Владимир", u"4922"},
        {u"Архангельск", u"8182"},
        {u"Смоленск", u"4812"},
        {u"Калуг[аеы]", u"4842"},
        {u"Мурманск", u"8152"},
        {u"Вологд[аеы]", u"8172"},
        {u"Саранск", u"8342"},
        {u"Тамбов", u"4752"},
        {u"Костром[аеы]", u"4942"},
        {u"Петрозаводск", u"8142"},
        {u"Псков", u"8112"},
        {u"Великий Новгород", u"8162"},
        {u"Сургут", u"3462"},
        {u"Магнитогорск", u"3519"},
        {u"Набережные Челны", u"8552"},
        {u"Улан-Удэ", u"3012"},
        {u"Якутск", u"4112"},
        {u"Курган", u"3522"},
        {u"Чит[аеы]", u"3022"},
        {u"Орёл|Орел", u"4862"},
        {u"Стерлитамак", u"3473"},
        {u"Йошкар-Ол[аеы]", u"8362"},
    };
    // The patterns are compiled once, on the first call. The bounds on both sides refuse letters,
    // digits and hyphens, so "Киров" is not found in "Кировский". Letter case matters, because
    // many of these names are also the beginnings or forms of ordinary words.
    static const QList<std::pair<QRegularExpression, QString>> table = [] {
        QList<std::pair<QRegularExpression, QString>> out;
        for (const City& c : cities)
            out << std::pair{QRegularExpression(QStringLiteral("(?<![\\w-])(") + QString::fromUtf16(c.pattern) +
                                                    QStringLiteral(")(?![\\w-])"),
                                                QRegularExpression::UseUnicodePropertiesOption),
                             QString::fromUtf16(c.code)};
        return out;
    }();
    // The name that stands earliest in the text wins, not the first row of the table: "Тула,
    // доставка в Москву" gives 4872 although Moscow comes first in the table. Without a known city
    // the code stays empty.
    qsizetype best = -1;
    QString code;
    for (const auto& [re, c] : table) {
        const QRegularExpressionMatch m = re.match(text);
        if (m.hasMatch() && (best < 0 || m.capturedStart() < best)) {
            best = m.capturedStart();
            code = c;
        }
    }
    return code;
}

// Microdata inside the element comes first, and any fact found there ends the search, so the two
// sources are never mixed in one record. Otherwise a JSON-LD item is matched by address or name. A
// negative element means the page as a whole: it skips the microdata and allows a single item to
// be taken without a match.
AdFacts structuredFacts(const PageSnapshot& doc, int element, const QString& link, const QString& text)
{
    AdFacts facts;
    // Microdata inside the record.
    if (element >= 0) {
        const int end = subtreeEnd(doc, element);
        for (int i = element; i <= end; ++i) {
            const PageElement& e = doc.elements.at(i);
            if (e.itemProp.isEmpty())
                continue;
            // The content attribute holds the value in its machine form, so it is preferred to the
            // text shown.
            const QString value = e.content.isEmpty() ? e.text.trimmed() : e.content;
            const QString prop = e.itemProp;
            // A field already set is not overwritten, so the first value in document order stays.
            // The mileage is taken either from the property itself or, when that is a scope of its
            // own, from its "value" child, because the text of the whole scope would bring in
            // other properties.
            if (prop == QLatin1String("price") && facts.price.isEmpty())
                facts.price = digitsOf(value);
            else if (prop == QLatin1String("priceCurrency") && facts.currency.isEmpty())
                facts.currency = currencyName(value);
            else if ((prop == QLatin1String("vehicleModelDate") || prop == QLatin1String("modelDate") ||
                      prop == QLatin1String("productionDate")) &&
                     facts.year.isEmpty())
                facts.year = yearOf(value);
            else if (facts.km.isEmpty() &&
                     ((prop == QLatin1String("mileageFromOdometer") && !e.itemScope) ||
                      (prop == QLatin1String("value") && e.parent >= 0 &&
                       doc.elements.at(e.parent).itemProp == QLatin1String("mileageFromOdometer"))))
                facts.km = digitsOf(value);
        }
        if (!facts.isEmpty())
            return facts;
    }
    if (doc.jsonLd.isEmpty())
        return facts;
    QList<LdItem> items;
    for (const QString& ld : doc.jsonLd) {
        // Text that is not valid JSON gives a document that is neither object nor array, so a
        // broken block is skipped and the others are still read.
        const QJsonDocument json = QJsonDocument::fromJson(ld.toUtf8());
        if (json.isObject())
            readItems(json.object(), items, 0);
        else if (json.isArray())
            readItems(json.array(), items, 0);
    }
    const QString key = link.isEmpty() ? QString() : withoutSlash(link);
    const QString body = normalised(text);
    for (const LdItem& item : std::as_const(items)) {
        // The item's address may be relative, so it is resolved against the page before the
        // comparison.
        const bool byUrl = !key.isEmpty() && !item.url.isEmpty() &&
                           withoutSlash(QUrl(doc.url).resolved(QUrl(item.url)).toString()) == key;
        // The name is a fallback for items without an address. An item whose address belongs to
        // another ad must not be matched through a similar name.
        const bool byName = item.url.isEmpty() && !item.name.isEmpty() && body.contains(normalised(item.name));
        if (byUrl || byName)
            return item.facts;
    }
    // A page of one ad with one item.
    if (items.size() == 1 && element < 0)
        return items.first().facts;
    return facts;
}

// Works in stages: group siblings by signature, mark the members that read as ads, keep the
// innermost groups, choose the main list with what belongs to it, and build the records. Each
// later fallback runs only when the stage before chose nothing. isAd judges composed text; isCar
// is optional and only widens groups that already hold two ads.
QList<PageRecord> findRecords(const PageSnapshot& doc, const AdTest& isAd, const AdTest& isCar)
{
    QList<PageRecord> records;
    if (!doc.valid || doc.elements.isEmpty())
        return records;
    const Children children = childrenOf(doc);
    const Composer composer{doc, children};
    QHash<int, QString> texts; // composed texts of the members looked at
    // Returns a reference into the hash, which the next insertion may invalidate. Callers use or
    // copy it before asking for another element's text.
    auto textOf = [&](int i) -> const QString& {
        auto it = texts.find(i);
        if (it == texts.end())
            it = texts.insert(i, composer.compose(i));
        return *it;
    };
    QHash<int, bool> adCache;
    auto holdsAd = [&](int i) {
        auto it = adCache.find(i);
        if (it != adCache.end())
            return *it;
        const PageElement& e = doc.elements.at(i);
        bool ad = false;
        // The raw text's length is tested first, as composing walks the whole subtree. The
        // composed text is measured again, because removing controls can leave too little of it.
        if (e.rendered && e.text.size() >= 30 && e.text.size() <= kMaxRecordText && !isSkippedTag(e.tag)) {
            const QString& t = textOf(i);
            ad = t.size() >= 30 && isAd(t);
        }
        adCache.insert(i, ad);
        return ad;
    };

    // Sibling groups of the same signature.
    QList<Group> groups;
    for (qsizetype p = 0; p < doc.elements.size(); ++p) {
        const QList<int>& kids = children.at(p);
        if (kids.size() < 2)
            continue;
        QHash<QString, int> bySig;
        QList<Group> local;
        for (const int c : kids) {
            const PageElement& e = doc.elements.at(c);
            if (!e.rendered || e.text.size() < 2)
                continue;
            const QString sig = elementSignature(e);
            auto it = bySig.find(sig);
            if (it == bySig.end()) {
                // The hash stores a position in local rather than a pointer, since appending to
                // the list may move its elements.
                it = bySig.insert(sig, static_cast<int>(local.size()));
                local << Group{static_cast<int>(p), sig, {}, {}, false};
            }
            local[*it].members << c;
        }
        for (Group& g : local)
            if (g.members.size() >= 2)
                groups << g;
    }
    for (Group& g : groups)
        for (const int m : std::as_const(g.members))
            if (holdsAd(m))
                g.ads << m;
    // In a group of ads, a member built alike that offers a car without a
    // telephone ("пишите в сообщения") is one of them too.
    if (isCar)
        for (Group& g : groups) {
            if (g.ads.size() < 2 || g.ads.size() == g.members.size())
                continue;
            // Rebuilt from members rather than appended to, so the ads stay in document order. The
            // cache is updated with it, otherwise holdsAd would go on denying the members added
            // here.
            QList<int> ads;
            for (const int m : std::as_const(g.members)) {
                const PageElement& e = doc.elements.at(m);
                if (g.ads.contains(m) ||
                    (e.rendered && e.text.size() >= 30 && e.text.size() <= kMaxRecordText && isCar(textOf(m)))) {
                    ads << m;
                    adCache.insert(m, true);
                }
            }
            g.ads = ads;
        }

    // Accepted groups: two ads or more. The elements of their ads, and the
    // ancestors of each (an ancestor holds more than one ad).
    QSet<int> adElements;
    QList<int> accepted;
    for (int k = 0; k < groups.size(); ++k)
        if (groups.at(k).ads.size() >= 2) {
            accepted << k;
            for (const int a : std::as_const(groups.at(k).ads))
                adElements.insert(a);
        }
    // Marks all ancestors of the ads. The climb stops at an element already marked, since
    // everything above that one has been marked too.
    QSet<int> hasAdBelow;
    for (const int a : std::as_const(adElements))
        for (int p = doc.elements.at(a).parent; p >= 0 && !hasAdBelow.contains(p); p = doc.elements.at(p).parent)
            hasAdBelow.insert(p);
    struct Kept
    {
        int group;
        QList<int> ads;
    };
    QList<Kept> kept;
    // A wrapper around several ads often reads as an ad itself. Dropping the elements with an ad
    // below them leaves the innermost ones, so no text is given both alone and within its
    // container.
    for (const int k : std::as_const(accepted)) {
        Kept keep{k, {}};
        for (const int a : std::as_const(groups.at(k).ads))
            if (!hasAdBelow.contains(a))
                keep.ads << a;
        if (!keep.ads.isEmpty()) {
            groups[k].similar = isSimilarBlock(doc, children, groups.at(k).parent);
            kept << keep;
        }
    }
    // Other ads beside a page's own: blocks of similar ads are left out, and
    // so are groups far smaller than the page's main one unless they are built alike.
    int best = -1;
    // The main list is the group with the most ads among those not under a heading of similar ads;
    // on a tie the first in the page stays.
    for (int k = 0; k < kept.size(); ++k)
        if (!groups.at(kept.at(k).group).similar && (best < 0 || kept.at(k).ads.size() > kept.at(best).ads.size()))
            best = k;
    QSet<int> chosen;
    QSet<QString> keys; // parent signature + signature of the groups kept
    if (best >= 0) {
        const Group& main = groups.at(kept.at(best).group);
        for (const Kept& k : std::as_const(kept)) {
            // A group is passed over when its signature and its parent both differ from the main
            // one's and it has fewer than three ads. Beside a list of 20 cards, a block of two
            // promoted ads elsewhere is left out, while one with three would be kept.
            const Group& g = groups.at(k.group);
            if (g.similar)
                continue;
            // Records of the same list (cards marked otherwise among the others) count
            // too; a pair of blocks elsewhere built unlike the main ones does not.
            if (&g != &main && g.signature != main.signature && g.parent != main.parent && k.ads.size() < 3)
                continue;
            for (const int a : k.ads)
                chosen.insert(a);
            // A card of the same list marked otherwise (a paid one) is one of them:
            // the same tag and a class in common.
            const PageElement& model = doc.elements.at(g.members.first());
            // Siblings with another first class fell into another group or none at all, so they
            // are looked at again here. They still have to read as ads, which keeps out banners
            // that borrow the card's class.
            for (const int c : children.at(g.parent))
                if (!chosen.contains(c) && !hasAdBelow.contains(c) && builtAlike(doc.elements.at(c), model) &&
                    holdsAd(c))
                    chosen.insert(c);
            // Records where such cards live, for example "DIV.row>DIV.card", so that the next loop
            // can recognise one under a different parent.
            keys.insert(elementSignature(doc.elements.at(g.parent)) + QLatin1Char('>') + g.signature);
        }
        // A record alone in its row (the last row of a grid) built like the others.
        for (qsizetype i = 0; i < doc.elements.size(); ++i) {
            const PageElement& e = doc.elements.at(i);
            if (chosen.contains(static_cast<int>(i)) || e.parent < 0 || hasAdBelow.contains(static_cast<int>(i)))
                continue;
            if (e.text.size() < 30)
                continue;
            // Such a card has no sibling of its kind, so it formed no group. With three cards a
            // row and seven ads, the seventh stands alone under its "DIV.row" and is found by this
            // key.
            const QString key = elementSignature(doc.elements.at(e.parent)) + QLatin1Char('>') + elementSignature(e);
            if (keys.contains(key) && holdsAd(static_cast<int>(i)))
                chosen.insert(static_cast<int>(i));
        }
    } else {
        // A thread: one sale among posts alike.
        for (const Group& g : std::as_const(groups)) {
            // Needs at least three members averaging 80 characters or more, which separates posts
            // from menus: lengths of 50, 400 and 120 give 570 / 3 = 190 and pass. The first group
            // that qualifies ends the search, so a thread gives one record.
            if (g.ads.size() != 1 || g.members.size() < 3 || g.similar)
                continue;
            qsizetype total = 0;
            for (const int m : g.members)
                total += doc.elements.at(m).text.size();
            if (total / g.members.size() >= 80 && !isSimilarBlock(doc, children, g.parent)) {
                chosen.insert(g.ads.first());
                break;
            }
        }
    }
    if (chosen.isEmpty()) {
        // A page of one ad: the smallest block around its heading that reads as an ad,
        // without the page's furniture and the other ads beside it.
        int h1 = -1;
        for (qsizetype i = 0; i < doc.elements.size(); ++i)
            if (doc.elements.at(i).tag == QLatin1String("H1") && doc.elements.at(i).rendered &&
                !doc.elements.at(i).text.trimmed().isEmpty()) {
                h1 = static_cast<int>(i);
                break;
            }
        // Any group kept at this point is one of similar ads, as a main group would have filled
        // chosen. Their ads, and the parents of groups under such a heading, are hidden from the
        // composer below.
        QSet<int> left;
        for (const Kept& k : std::as_const(kept))
            for (const int a : k.ads)
                left.insert(a);
        for (const Group& g : std::as_const(groups))
            if (g.similar || isSimilarBlock(doc, children, g.parent))
                left.insert(g.parent);
        const Composer main{doc, children, true, &left};
        // Climbs outward from the heading's parent, so the first block accepted is the smallest.
        // Without a heading the climb does not start and the lone cells and paragraphs are tried.
        // The text must be composed again at each level, because it grows with the block.
        for (int a = h1 >= 0 ? doc.elements.at(h1).parent : -1; a >= 0; a = doc.elements.at(a).parent) {
            const QString text = main.compose(a);
            if (text.size() >= 30 && text.size() <= kMaxRecordText && isAd(text)) {
                PageRecord r;
                r.element = a;
                r.text = text;
                r.link = doc.url;
                const QStringList pieces = main.pieces(a);
                if (pieces.size() > 1 && text.startsWith(pieces.first()))
                    r.title = pieces.first();
                // The first short piece that names a known city decides. Longer pieces are
                // skipped, since a description may mention towns the car is not in.
                for (const QString& p : pieces)
                    if (p.size() <= 60 && r.cityCode.isEmpty())
                        r.cityCode = cityCodeOf(p);
                // The first attempt passes no link, so JSON-LD items are matched by name alone.
                // The second speaks for the whole page: it matches the page's address and accepts
                // a lone item.
                r.facts = structuredFacts(doc, a, QString(), text);
                if (r.facts.isEmpty())
                    r.facts = structuredFacts(doc, -1, doc.url, text);
                records << r;
                break;
            }
        }
        if (records.isEmpty())
            records = lonePieces(doc, isAd);
        return records;
    }
    // A QSet has no order of its own; sorting the indexes restores that of the page.
    QList<int> order(chosen.begin(), chosen.end());
    std::sort(order.begin(), order.end());
    for (const int i : std::as_const(order)) {
        PageRecord r;
        r.element = i;
        r.text = textOf(i);
        r.link = recordLink(doc, children, i);
        const QStringList pieces = composer.pieces(i);
        // A single piece is the whole text and makes no title. When the card opens with a date,
        // compose has moved that to the end, the check fails and the title stays unset.
        if (pieces.size() > 1 && r.text.startsWith(pieces.first()))
            r.title = pieces.first();
        for (const QString& p : pieces)
            if (p.size() <= 60 && r.cityCode.isEmpty())
                r.cityCode = cityCodeOf(p);
        r.facts = structuredFacts(doc, i, r.link, r.text);
        records << r;
    }
    return records;
}

// ---- the way on

namespace {

// Falls back from the inner text to the value of an input or button and then to the title
// attribute, which may be all that an icon has. White space is collapsed so that the caption
// patterns match captions broken over lines.
QString captionOf(const PageElement& e)
{
    QString t = e.text.trimmed();
    if (t.isEmpty() && (e.tag == QLatin1String("INPUT") || e.tag == QLatin1String("BUTTON")))
        t = e.value.trimmed();
    if (t.isEmpty())
        t = e.title.trimmed();
    return t.simplified();
}

bool isNextCaption(const QString& caption)
{
    static const QRegularExpression next(
        QStringLiteral("^(следующая( страница)?|следующие(\\s+\\d+)?(\\s+\\S+)?|след\\.?|далее|вперёд|вперед|дальше|"
                       "next)\\s*[›»>→]*$|^[›»→]$|^>>?$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // Leading left arrows are stripped before matching. A back control showing only "«" becomes
    // empty and does not match, while "Следующая →" keeps its arrow, which the pattern allows.
    QString c = caption;
    static const QRegularExpression arrows(QStringLiteral("^[‹«←<\\s]+|\\s+$"));
    c.remove(arrows);
    return next.match(c).hasMatch();
}

bool isNumberCaption(const QString& caption, int n)
{
    // The caption must consist of the number, with or without a word for "page": for n = 3 both
    // "3" and "Страница 3" match, "3 из 10" does not.
    static const QRegularExpression numbered(QStringLiteral("^(?:страница|стр\\.?|page)?\\s*(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption |
                                                 QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = numbered.match(caption);
    return m.hasMatch() && m.captured(1).toInt() == n;
}

bool isClickable(const PageElement& e)
{
    return e.tag == QLatin1String("A") || e.tag == QLatin1String("BUTTON") ||
           (e.tag == QLatin1String("INPUT") &&
            (e.type == QLatin1String("submit") || e.type == QLatin1String("button") ||
             e.type == QLatin1String("image"))) ||
           e.onClick || e.role == QLatin1String("button") || e.role == QLatin1String("link");
}

// Keeps out pagination links that point at the page already shown. A link with an empty,
// javascript: or same-page address counts only if it has a click handler; elements other than
// links are taken to act when pressed.
bool leadsSomewhere(const PageSnapshot& doc, const PageElement& e)
{
    if (e.tag != QLatin1String("A"))
        return true;
    if (!e.href.isEmpty() && !e.href.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
        const QUrl to(e.href);
        const QUrl here(doc.url);
        if (to.adjusted(QUrl::RemoveFragment) != here.adjusted(QUrl::RemoveFragment))
            return true;
    }
    return e.onClick;
}

} // namespace

// page is the number of the page shown, and the search is for page + 1. A rel="next" address is
// loaded directly and ends the search; otherwise a control to click is returned. The default
// NextPage means there is no way on.
NextPage findNextPage(const PageSnapshot& doc, int page)
{
    NextPage none;
    if (!doc.valid)
        return none;
    // rel="next" on a link of the page or of its head.
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        // rel is a list of words, so "nofollow next" counts as well. No element index is returned
        // because a LINK in the head cannot be clicked.
        if ((e.tag == QLatin1String("A") || e.tag == QLatin1String("LINK")) &&
            e.rel.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("next"), Qt::CaseInsensitive) &&
            usableLink(e.href, doc.url))
            return NextPage{NextPage::Kind::Load, -1, e.href};
    }
    int captioned = -1;
    int numbered = -1;
    int byQuery = -1;
    int formButton = -1;
    const QUrl here(doc.url);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        const PageElement& e = doc.elements.at(i);
        if (!e.rendered || !isClickable(e))
            continue;
        // A link to this address with its page parameter one up ("?page=2"), captioned or not.
        if (byQuery < 0 && e.tag == QLatin1String("A") && !e.href.isEmpty()) {
            // Host and path must equal the current ones, so only a page parameter of this same
            // listing counts: with page 2 shown, "?page=3" fits and a link to another section with
            // "?page=3" does not.
            const QUrl to(e.href);
            if (to.host() == here.host() && to.path() == here.path()) {
                const QUrlQuery q(to);
                static const QRegularExpression pageKey(
                    QStringLiteral("^(page|p|pg|pagen\\w*|pagenum|page_num|paged|pn)$"),
                    QRegularExpression::CaseInsensitiveOption);
                for (const auto& [key, value] : q.queryItems())
                    if (pageKey.match(key).hasMatch() && value.toInt() == page + 1)
                        byQuery = static_cast<int>(i);
            }
        }
        const QString caption = captionOf(e);
        if (caption.isEmpty() || caption.size() > 40)
            continue;
        const bool button = e.tag != QLatin1String("A");
        if (captioned < 0 && isNextCaption(caption) && leadsSomewhere(doc, e)) {
            // A button inside a form submits that form, which may be a search or a filter, so it
            // is remembered apart and used only if no captioned or numbered control exists.
            if (button && e.form >= 0)
                formButton = formButton < 0 ? static_cast<int>(i) : formButton;
            else
                captioned = static_cast<int>(i);
        }
        if (numbered < 0 && isNumberCaption(caption, page + 1) && leadsSomewhere(doc, e))
            numbered = static_cast<int>(i);
    }
    // The order is the order of preference: a "next" caption, the number of the next page, a
    // form's button, and last the address alone.
    for (const int i : {captioned, numbered, formButton, byQuery})
        if (i >= 0)
            return NextPage{NextPage::Kind::Click, i, doc.elements.at(i).href};
    return none;
}

int findMoreButton(const PageSnapshot& doc)
{
    // "Показать ещё", "Загрузить ещё 20", "Ещё 20 объявлений": not a card's own "ещё".
    static const QRegularExpression more(
        QStringLiteral("^((показать|загрузить|смотреть)\\s+(ещё|еще|больше)(\\s+\\d+)?(\\s+\\S+)?|"
                       "(ещё|еще|больше)\\s+(\\d+\\s+)?(объявлени\\w*|предложени\\w*|машин\\w*|автомобил\\w*))$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    for (qsizetype i = 0; i < doc.elements.size(); ++i) {
        // The first match in document order is returned, as an index for a click. The pattern is
        // anchored at both ends, so a longer caption that merely contains "показать ещё" is passed
        // over.
        const PageElement& e = doc.elements.at(i);
        if (!e.rendered || !isClickable(e))
            continue;
        const QString caption = captionOf(e);
        if (caption.size() > 40 || !more.match(caption).hasMatch())
            continue;
        return static_cast<int>(i);
    }
    return -1;
}
