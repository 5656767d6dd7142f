/*
 * Finds car ads on whatever page the tab shows, without rules for one site's layout. While idle,
 * HandlePage has CountAds try the candidate texts and enables Start when some pass as ads.
 * CountAds also leaves the tag that worked in m_adTag, and StoreAds reads its candidates under
 * that tag, so a page must be counted before it is stored. During a run, a handled page is stored
 * under one shared time stamp, then the link named by the next page number is clicked, until there
 * is none or the user declines the walk.
 */
#include "extract/CUrl.h"

#include "analysis/CAd.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/ExtractorHost.h"
#include "extract/MHtml.h"
#include "extract/WebDocument.h"

#include <QUrl>

CUrl::CUrl(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("URL")) {}

// The page is already loaded, so state 1 is set first and the same page is handled a second time,
// now to be stored instead of counted.
void CUrl::StartExtraction()
{
    BeginRun();
    DocumentComplete();
}

int CUrl::CountAds(const PageSnapshot& doc)
{
    auto count = [&](const QString& tag) {
        int n = 0;
        for (const QString& text : Candidates(doc, tag)) {
            // A text whose analysis throws counts as no ad, and the count goes on.
            try {
                CAd ad;
                ad.Init(text, QString(), QString());
                if (ad.IsAutoAd())
                    ++n;
            } catch (const std::exception&) {
            }
        }
        return n;
    };
    m_adTag = QStringLiteral("TD");
    const int cells = count(m_adTag);
    if (cells > 0)
        return cells;
    // Paragraphs are tried only when no cell qualifies. With 0 cells and 3 paragraphs m_adTag
    // becomes P and 3 is returned; with neither it stays TD.
    const int paragraphs = count(QStringLiteral("P"));
    if (paragraphs > 0)
        m_adTag = QStringLiteral("P");
    return paragraphs;
}

int CUrl::StoreAds(const PageSnapshot& doc)
{
    // The window's address box holds the page's address and, for a converted
    // file, the file's path; without a window the page and the caller tell.
    QString address = Host() ? Host()->AddressText(Tab()) : QString();
    if (address.isEmpty())
        address = doc.url;
    QString textFile = Host() ? Host()->UrlTextFile() : QString();
    if (textFile.isEmpty())
        textFile = m_textFilePath;
    // Where the ads were read: the page, or for a converted file the file
    // (or the plain-text web page) itself.
    const bool converted = !textFile.isEmpty() && address.endsWith(TempHtmlName(), Qt::CaseInsensitive);
    // A text path containing "://" is a web address rather than a disk path, so it names the
    // source itself and goes into SourceUrl unchanged.
    const bool webText = converted && textFile.contains(QLatin1String("://"));
    const QString source = webText ? SourceName(textFile, QString()) : SourceName(address, textFile);
    const QString sourceUrl =
        !converted ? doc.url : webText ? textFile : QUrl::fromLocalFile(textFile).toString();
    return StoreEach(Candidates(doc, m_adTag), [&](const QString& text) {
        CAd ad;
        ad.Init(text, source, QString());
        if (!ad.IsAutoAd())
            return false;
        ad.PrepareAd();
        const QString phone1 = ad.Phone1();
        const QString phone2 = ad.Phone2();
        const QString shrunk = ad.ShrinkAd();
        // The six values bind to the question marks in order; CityCode is not among them, being a
        // literal empty text.
        return InsertRow(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, Phone1, Phone2, AddTime, CityCode, "
                                        "SourceUrl) VALUES (?, ?, ?, ?, ?, '', ?)"),
                         {shrunk, source, phone1, phone2, m_addTime, sourceUrl});
    });
}

void CUrl::EndRunAfterFailedLoad()
{
    FinishRun(m_page > 1, 1, 0, UrlNewStartHint(), 0);
    ExtractionComplete = true;
}

void CUrl::HandlePage(const PageSnapshot& doc, bool)
{
    if (m_runState == 0) {
        m_addTime.clear();
        m_page = 1;
        m_addedCount = 0;
        if (!doc.valid || doc.length() <= 4) {
            showStatus(QStringLiteral("Введите адрес и нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true,
                       true);
            return;
        }
        // Once a run has finished, its last page is not offered for extraction again until the
        // flag is cleared.
        if (ExtractionComplete) {
            showStatus(UrlNewStartHint());
            return;
        }
        showStatus(QStringLiteral("Страница загружена."), 1);
        showStatus(QStringLiteral("Пытаемся найти объявление(я) о продаже авто..."), 2);
        const int n = CountAds(doc);
        if (n > 0) {
            showStatus(QStringLiteral("На данной HTML странице обнаружено объявлений: ") + QString::number(n) +
                           QStringLiteral(". Если это так, нажмите кнопку \"Старт\" чтобы извлечь."),
                       1);
            EnableStart();
            return;
        }
        showStatus(QStringLiteral("Не удалось найти ни одного объявления на данной странице."), 1);
        return;
    }
    if (m_runState != 1)
        return;
    if (m_page > 1)
        showStatus(QStringLiteral("Страница загружена."), 1);
    StampRun();
    m_addedCount += StoreAds(doc);
    int next = FindLink(doc, QString::number(m_page + 1));
    // Asked on page 1 only, so one answer covers the whole walk. A refusal turns next into -1 and
    // the run finishes below with this page's ads.
    if (next >= 0 && m_page == 1 &&
        !userIo().ask(QStringLiteral("Обнаружено, что объявления разбиты на несколько страниц. Пройтись по всем "
                                     "страницам, извлекая все объявления?"),
                      true))
        next = -1;
    if (next >= 0) {
        showStatus(QStringLiteral("Переходим к слеюующей странице с объявлениями..."), 1);
        ++m_page;
        Click(next);
        return;
    }
    FinishRun(m_page > 1, 1, 0, UrlNewStartHint(), 0);
    ExtractionComplete = true;
}
