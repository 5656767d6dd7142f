#include "extract/AnyPageExtractor.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/ExtractorHost.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"

#include <QUrl>

AnyPageExtractor::AnyPageExtractor(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("URL")) {}

void AnyPageExtractor::startExtraction()
{
    beginRun();
    documentComplete();
}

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

int AnyPageExtractor::countAds(const PageSnapshot& doc)
{
    auto count = [&](const QString& tag) { return countTexts(candidates(doc, tag)); };
    m_adTag = QStringLiteral("TD");
    const int cells = count(m_adTag);
    if (cells > 0)
        return cells;
    const int paragraphs = count(QStringLiteral("P"));
    if (paragraphs > 0)
        m_adTag = QStringLiteral("P");
    return paragraphs;
}

int AnyPageExtractor::storeAds(const PageSnapshot& doc)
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
    const QString sourceUrl = !converted ? doc.url : webText ? textFile : QUrl::fromLocalFile(textFile).toString();
    return storeTexts(candidates(doc, m_adTag), source, sourceUrl);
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
    finishRun(m_page > 1, 1, 0, urlNewStartHint(), 0);
    extractionComplete = true;
}

void AnyPageExtractor::handlePage(const PageSnapshot& doc, bool)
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
        if (extractionComplete) {
            showStatus(urlNewStartHint());
            return;
        }
        showStatus(QStringLiteral("Страница загружена."), 1);
        showStatus(QStringLiteral("Пытаемся найти объявление(я) о продаже авто..."), 2);
        const int n = countAds(doc);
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
    if (m_page > 1)
        showStatus(QStringLiteral("Страница загружена."), 1);
    stampRun();
    m_addedCount += storeAds(doc);
    int next = findLink(doc, QString::number(m_page + 1));
    if (next >= 0 && m_page == 1 &&
        !userIo().ask(QStringLiteral("Обнаружено, что объявления разбиты на несколько страниц. Пройтись по всем "
                                     "страницам, извлекая все объявления?"),
                      true))
        next = -1;
    if (next >= 0) {
        showStatus(QStringLiteral("Переходим к следующей странице с объявлениями..."), 1);
        ++m_page;
        click(next);
        return;
    }
    finishRun(m_page > 1, 1, 0, urlNewStartHint(), 0);
    extractionComplete = true;
}
