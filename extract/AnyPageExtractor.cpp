/*
 * Reads car-sale ads off whatever page the browser shows and stores them. handlePage drives the
 * work by m_runState: an idle page is only counted and Start enabled, while in a run the page's
 * records are read, stored and counted, and then the next page is opened or the run finished. Each
 * page opened comes back through handlePage, so m_page, m_found, m_addedCount, m_repeats and
 * m_walk carry the run from page to page. Rows carry m_addTime, which has to be set before
 * anything is stored. Lines of a text file take a shorter path that needs no page.
 */
#include "extract/AnyPageExtractor.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/ExtractorHost.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"

#include <QUrl>
#include <QWebEnginePage>

// Serves findRecords as its test for a record. Line breaks are converted with withCrLf first, as
// adTextOf does, so the verdict and the stored text rest on the same form. If the analysis throws,
// the assignment is not reached and the answer stays false.
bool AnyPageExtractor::readsAsAd(const QString& text)
{
    bool ad = false;
    // A text the analysis cannot read counts as no ad.
    ignoringErrors([&] {
        AdText a;
        a.init(withCrLf(text), QString(), QString());
        ad = a.isAutoAd();
    });
    return ad;
}

namespace {

// "Куплю ...": a wanted ad, no sale.
bool startsWithWanted(const QString& text)
{
    // Only the opening word counts, whatever its case or leading blanks: "  КУПЛЮ ВАЗ" is a wanted
    // ad, "Продам или куплю" is not.
    return text.trimmed().startsWith(QStringLiteral("куплю"), Qt::CaseInsensitive);
}

QString currencyWord(const QString& currency)
{
    if (currency == QStringLiteral("руб"))
        return QStringLiteral("руб.");
    if (currency == QStringLiteral("евро"))
        return QStringLiteral("евро");
    // Other currencies go into the sentence as they came, so "$" stays "$".
    return currency;
}

} // namespace

AnyPageExtractor::AnyPageExtractor(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("URL")) {}

// Nothing is clicked or loaded here, because the ads are on the page already shown. beginRun has
// to come before documentComplete: handlePage chooses between counting and storing by m_runState.
void AnyPageExtractor::startExtraction()
{
    beginRun();
    documentComplete();
}

// Each text has its own ignoringErrors, so one that fails does not end the count. Length is not
// checked here, so a text that storeTexts skips as too long is still counted.
int AnyPageExtractor::countTexts(const QStringList& texts) const
{
    int n = 0;
    for (const QString& text : texts) {
        // A text the analysis cannot read counts as no ad.
        ignoringErrors([&] {
            AdText ad;
            ad.init(text, QString(), QString());
            if (ad.isAutoAd())
                ++n;
        });
    }
    return n;
}

QList<PageRecord> AnyPageExtractor::records(const PageSnapshot& doc)
{
    // findRecords gets two tests: readsAsAd for the ad as such, and a stricter one that wants a
    // model together with a year or a price.
    return findRecords(doc, readsAsAd, [](const QString& text) {
        bool car = false;
        ignoringErrors([&] {
            AdText a;
            a.init(withCrLf(text), QString(), QString());
            // The analysis may give a missing value as the word "NULL" as well as an empty string,
            // so both count as unknown.
            auto known = [](const QString& v) { return !v.isEmpty() && v != QLatin1String("NULL"); };
            // A make alone is a heading ("Марка Модель Год ..."); an offer names a year or a price.
            car = !startsWithWanted(text) && !a.model().isEmpty() && (known(a.year()) || known(a.price()));
        });
        return car;
    });
}

int AnyPageExtractor::countAds(const PageSnapshot& doc)
{
    const QList<PageRecord> found = records(doc);
    // PageRecord::element is an index into the elements of the snapshot it was found in, so it
    // must be looked up in this same doc. The first record's tag stands for the whole list.
    m_adTag = found.isEmpty() ? QStringLiteral("TD") : doc.elements.at(found.first().element).tag;
    return static_cast<int>(found.size());
}

// Analyses the card by itself first and changes the text only where the result contradicts the
// page's structured facts. A record without facts, or one that agrees with them, keeps its card
// text unchanged.
QString AnyPageExtractor::adTextOf(const PageRecord& record, const QString& source)
{
    QString text = withCrLf(record.text);
    const AdFacts& f = record.facts;
    if (f.isEmpty())
        return text;
    AdText ad;
    ad.init(text, source, record.cityCode);
    ad.prepareAd();
    const QString price = ad.price();
    const QString currency = ad.priceCurrency();
    // A fact the page does not give cannot disagree. With only a year of 2005 known, the year
    // alone is compared. The currency is compared only when there is a price for it to belong to.
    const bool agrees = (f.price.isEmpty() || price == f.price) &&
                        (f.currency.isEmpty() || f.price.isEmpty() || currency == f.currency) &&
                        (f.year.isEmpty() || ad.year() == f.year) && (f.km.isEmpty() || ad.distance() == f.km);
    if (agrees)
        return text;
    // The facts right after the title, in the form the analysis reads before
    // anything later in the card.
    QStringList facts;
    // Year 2005, 90000 km and a price of 9000 in "$" become "2005 г.в., пробег 90000 км, цена 9000
    // $."; a price without a currency is taken as roubles.
    if (!f.year.isEmpty())
        facts << f.year + QStringLiteral(" г.в.");
    if (!f.km.isEmpty())
        facts << QStringLiteral("пробег ") + f.km + QStringLiteral(" км");
    if (!f.price.isEmpty())
        facts << QStringLiteral("цена ") + f.price + QLatin1Char(' ') +
                     currencyWord(f.currency.isEmpty() ? QStringLiteral("руб") : f.currency);
    // The list cannot be empty here: with price, year and mileage all missing, agrees would have
    // been true.
    const QString sentence = facts.join(QStringLiteral(", ")) + QLatin1Char('.');
    // Converted like the text, since otherwise a title with a line break in it would not match the
    // start of the card. Where it does not match, the sentence goes at the end.
    const QString title = withCrLf(record.title);
    if (title.isEmpty() || !text.startsWith(title))
        return text + QLatin1Char(' ') + sentence;
    // The title's own ". " is dropped because a separator is put back below. Title "ВАЗ 2109" with
    // text "ВАЗ 2109. Синий" and a mileage fact gives "ВАЗ 2109. пробег 90000 км. Синий".
    QString rest = text.mid(title.size());
    if (rest.startsWith(QLatin1String(". ")))
        rest.remove(0, 2);
    const QChar last = title.back();
    return title + (QStringLiteral(".,;:!?…").contains(last) ? QStringLiteral(" ") : QStringLiteral(". ")) + sentence +
           QLatin1Char(' ') + rest.trimmed();
}

// Settles the source name and link for the whole page, then analyses and stores each record.
// m_lastRepeats is overwritten by each call, so a caller that sums repeats must read it before the
// next one.
int AnyPageExtractor::storeRecords(const PageSnapshot& doc, const QList<PageRecord>& found)
{
    // The window's address box holds the page's address and, for a converted
    // file, the file's path; without a window the page and the caller tell.
    QString address = host() ? host()->addressText(tab()) : QString();
    if (address.isEmpty())
        address = doc.url;
    QString textFile = host() ? host()->urlTextFile() : QString();
    if (textFile.isEmpty())
        textFile = m_textFilePath;
    // Where the ads were read: the page, or for a converted file the file
    // (or the plain-text web page) itself.
    // The address box shows the file itself once its page has loaded.
    const bool converted = !textFile.isEmpty() && (address.endsWith(tempHtmlName(), Qt::CaseInsensitive) ||
                                                   doc.url.endsWith(tempHtmlName(), Qt::CaseInsensitive));
    const bool webText = converted && textFile.contains(QLatin1String("://"));
    const QString source =
        webText ? sourceName(textFile, QString()) : sourceName(converted ? doc.url : address, textFile);
    const QString pageUrl = !converted ? doc.url : webText ? textFile : QUrl::fromLocalFile(textFile).toString();
    int offered = 0;
    const int stored = storeEach(found, [&](const PageRecord& r) {
        const QString text = adTextOf(r, source);
        if (text.trimmed().isEmpty() || skipsLongText(text))
            return false;
        AdText ad;
        ad.init(text, source, r.cityCode);
        // Counted only after the empty and overlong texts have been turned away, so that those do
        // not pass for repeats.
        ++offered;
        const QString prepared = ad.prepareAd();
        // A record's own link is used only on a page that was not converted; ads of a converted
        // file all point to that file or its address.
        const QString link = !converted && !r.link.isEmpty() ? r.link : pageUrl;
        // An unset city code is passed as an empty string that is not null, since Qt treats a null
        // QString as SQL NULL when it is bound.
        return storeAd(prepared, {{QStringLiteral("Newspaper"), source},
                                  {QStringLiteral("Phone1"), ad.phone1()},
                                  {QStringLiteral("Phone2"), ad.phone2()},
                                  {QStringLiteral("AddTime"), m_addTime},
                                  {QStringLiteral("CityCode"), r.cityCode.isEmpty() ? QStringLiteral("") : r.cityCode},
                                  {QStringLiteral("SourceUrl"), link}});
    });
    // With 10 records, one of them too long, 9 are offered; if 6 are stored, 3 count as repeats.
    m_lastRepeats = offered - stored;
    return stored;
}

int AnyPageExtractor::countLineAds(const QStringList& texts) const
{
    return countTexts(texts);
}

int AnyPageExtractor::storeLineAds(const QStringList& texts, const QString& origin)
{
    // As storeAds names the ads of a converted page.
    const bool webText = origin.contains(QLatin1String("://"));
    const QString source = webText ? sourceName(origin, QString()) : origin;
    const QString sourceUrl = webText ? origin : QUrl::fromLocalFile(origin).toString();
    return storeTexts(texts, source, sourceUrl);
}

// Unlike storeRecords, this tests isAutoAd itself, because the lines have not been through
// records(). It leaves m_lastRepeats alone.
int AnyPageExtractor::storeTexts(const QStringList& texts, const QString& source, const QString& sourceUrl)
{
    return storeEach(texts, [&](const QString& text) {
        if (skipsLongText(text))
            return false;
        AdText ad;
        ad.init(text, source, QString());
        if (!ad.isAutoAd())
            return false;
        const QString prepared = ad.prepareAd();
        return storeAd(prepared, {{QStringLiteral("Newspaper"), source},
                                  {QStringLiteral("Phone1"), ad.phone1()},
                                  {QStringLiteral("Phone2"), ad.phone2()},
                                  {QStringLiteral("AddTime"), m_addTime},
                                  {QStringLiteral("CityCode"), QStringLiteral("")},
                                  {QStringLiteral("SourceUrl"), sourceUrl}});
    });
}

void AnyPageExtractor::endRunAfterFailedLoad()
{
    finish();
}

void AnyPageExtractor::finish()
{
    // A first page without ads has already had its own message, so the totals are left out there.
    if (m_page > 1 || m_found > 0)
        showStatus(QStringLiteral("Объявлений ") + readingCountsText(m_found, m_addedCount, m_repeats, m_page) +
                       QLatin1Char('.'),
                   1);
    finishRun(m_page > 1, 1, 0, urlNewStartHint(), 0);
    // Makes handlePage answer the next idle call on this page with the closing hint instead of
    // counting the ads again and offering Start.
    extractionComplete = true;
}

void AnyPageExtractor::handlePage(const PageSnapshot& shown, bool)
{
    PageSnapshot doc = shown;
    // Lets readListing notice that the run was ended while it was still reading.
    auto stopped = [this] { return runEnded(); };
    // Idle: the counters of the previous run are cleared before anything else, even when the page
    // turns out to be blank.
    if (m_runState == 0) {
        m_addTime.clear();
        m_page = 1;
        m_addedCount = 0;
        m_found = 0;
        m_repeats = 0;
        if (!doc.valid || doc.length() <= 4) {
            showStatus(QStringLiteral("Введите адрес и нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true,
                       true);
            return;
        }
        if (extractionComplete) {
            showStatus(urlNewStartHint());
            return;
        }
        showStatus(QStringLiteral("Страница загружена."), 1);
        showStatus(QStringLiteral("Пытаемся найти объявление(я) о продаже авто..."), 2);
        // A list that the page's scripts build is counted once it has settled.
        const QList<PageRecord> found = readListing(page(), doc, records, false, false, maxListingAds(), stopped);
        m_adTag = found.isEmpty() ? QStringLiteral("TD") : doc.elements.at(found.first().element).tag;
        const int n = static_cast<int>(found.size());
        if (n > 0) {
            showStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: ") + QString::number(n) +
                           QStringLiteral(". Если это так, нажмите кнопку \"Старт\" чтобы извлечь."),
                       1);
            enableStart();
            return;
        }
        showStatus(QStringLiteral("Не удалось найти ни одного объявления на данной странице."), 1);
        return;
    }
    if (m_runState != 1)
        return;
    // The walk and the user's answer start afresh on the first page only; resetting them later
    // would lose the record of pages already read.
    if (m_page == 1) {
        m_walk = ListingWalk();
        m_walkAll = false;
    } else {
        showStatus(QStringLiteral("Страница загружена."), 1);
    }
    // Must precede storeRecords, which writes m_addTime into every row.
    stampRun();
    // "Показать ещё" and an endless list are read to their end first; scrolling is
    // tried only on a page that offers no other way on.
    const bool scroll = findNextPage(doc, m_page).kind == NextPage::Kind::None;
    // What is left of the limit for the whole run: with a limit of 500 and 480 found, 20. It can
    // reach zero or less, hence the qMax below.
    const int room = maxListingAds() - m_found;
    const QList<PageRecord> read = readListing(page(), doc, records, room > 0, scroll, qMax(room, 0), stopped);
    continueRun();
    // Only the records that notePage hands back are counted and stored, not everything read.
    const QList<PageRecord> fresh = m_walk.notePage(doc.url, read);
    m_found += static_cast<int>(fresh.size());
    const int storedHere = storeRecords(doc, fresh);
    m_addedCount += storedHere;
    m_repeats += m_lastRepeats;
    showStatus(QStringLiteral("Страница ") + QString::number(m_page) + QStringLiteral(": объявлений ") +
                   readingCountsText(static_cast<int>(fresh.size()), storedHere, m_lastRepeats, m_page),
               1);
    if (fresh.isEmpty() && m_page == 1)
        showStatus(QStringLiteral("Не удалось найти ни одного объявления на данной странице."), 1);
    NextPage next = findNextPage(doc, m_page);
    if (next.kind != NextPage::Kind::None && !m_walk.mayGoTo(next.url)) {
        if (m_walk.atBound())
            showStatus(pageBoundText(m_walk.maxPages()), 2);
        next = NextPage();
    }
    // At the limit the walk ends before the user is asked about further pages.
    if (m_found >= maxListingAds())
        next = NextPage();
    // Asked once, on page one; later pages are reached only after a yes.
    if (next.kind != NextPage::Kind::None && m_page == 1 && !m_walkAll) {
        if (userIo().ask(QStringLiteral("Обнаружено, что объявления разбиты на несколько страниц. Пройтись по всем "
                                        "страницам, извлекая все объявления?"),
                         true))
            m_walkAll = true;
        else
            next = NextPage();
    }
    if (next.kind != NextPage::Kind::None) {
        showStatus(QStringLiteral("Переходим к следующей странице с объявлениями..."), 1);
        // Raised before the navigation, so that the page it brings is handled as a later one and
        // keeps m_walk.
        ++m_page;
        if (next.kind == NextPage::Kind::Load) {
            continueRun();
            if (QWebEnginePage* view = page())
                view->load(QUrl(next.url));
        } else {
            click(next.element);
        }
        return;
    }
    finish();
}

QString readingCountsText(int found, int stored, int repeats, int pages)
{
    // For example "найдено 12, сохранено 9, повторов 3, страниц 2".
    return QStringLiteral("найдено ") + QString::number(found) + QStringLiteral(", сохранено ") +
           QString::number(stored) + QStringLiteral(", повторов ") + QString::number(repeats) +
           QStringLiteral(", страниц ") + QString::number(pages);
}
