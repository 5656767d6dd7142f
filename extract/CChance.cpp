/*
 * Runs a search on the newspaper's site and stores its result rows. HandlePage recognises the form
 * while idle and enables Start; StartExtraction presses the form's button, and each result page
 * then comes back to HandlePage, which stores its rows and clicks the link to the next number
 * until there is none. m_page and m_addedCount last through the run and are cleared on the next
 * idle page.
 */
#include "extract/CChance.h"

#include "analysis/CAd.h"
#include "analysis/MStrings.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/MHtml.h"
#include "extract/WebDocument.h"

#include <QDate>

using namespace MStrings;

CChance::CChance(ExtractorHost* host, const QString& sRoot)
    : ExtractorBase(host, QStringLiteral("Chance")), m_host(HostOf(sRoot))
{
}

void CChance::StartExtraction()
{
    // A new snapshot is taken because the user has been filling in the form since the page loaded.
    // Without the button no run begins. BeginRun precedes the click so that the answer is handled
    // as a result page.
    const PageSnapshot doc = TakeSnapshot(Page());
    const int button = FindInput(doc, QStringLiteral("Найти объявления"));
    if (button < 0)
        return;
    BeginRun();
    showStatus(QStringLiteral("Переходим..."));
    Click(button);
}

void CChance::HandlePage(const PageSnapshot& doc, bool tabWasClicked)
{
    if (m_runState == 0) {
        m_addTime.clear();
        m_page = 1;
        m_addedCount = 0;
        if (!doc.valid || doc.length() <= 4) {
            showStatus(QStringLiteral("Нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true, true);
            return;
        }
        const bool formTitle = IsFormTitle(doc.title, m_host);
        const int button = FindInput(doc, QStringLiteral("Найти объявления"));
        if (formTitle && button >= 0) {
            const QString prompt = QStringLiteral("Заполните форму на странице и нажмите кнопку \"Старт\" программы");
            // The prompt is not repeated when it already stands on the status line, unless the
            // user has just switched to this tab.
            if (tabWasClicked ||
                !userIo().statusText().startsWith(QStringLiteral("Заполните форму"), Qt::CaseInsensitive))
                showStatus(prompt, 1, true, true);
            EnableStart();
            QList<PageAction> actions{
                PageAction{PageAction::Kind::SetTitle, button, QStringLiteral("Karvista: Эту кнопку не нажимать")}};
            // The field is optional; a form without it only has its button's title set.
            const int show = doc.byName(QStringLiteral("SHOW"));
            if (show >= 0)
                actions << PageAction{PageAction::Kind::SetValue, show, QStringLiteral("100")};
            Act(actions);
            return;
        }
        // The site's title with ten or more check boxes, but no usable search button, is taken for
        // a result list. Nine fall through to the unknown page message.
        if (formTitle && CountCheckBoxes(doc) >= 10) {
            showStatus(NewStartHint(), 2);
            return;
        }
        showStatus(QStringLiteral("Незнакомая страница. Если Вы попали сюда случайно, выберите \"Назад\" из "
                                  "контекстного меню по правому клику на странице."),
                   2);
        return;
    }
    if (m_runState != 1)
        return;
    showStatus(QStringLiteral("Страница загружена."), 1);
    if (Like(doc.bodyText, QStringLiteral("*не найдено ни одного объявления*"))) {
        showStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из контекстного "
                                  "меню по правому клику на странице."),
                   2);
        EndExtraction();
        return;
    }
    // Comes before StoreAds, which writes m_addTime into each row.
    StampRun();
    m_addedCount += StoreAds(doc);
    // The link is sought by its text: on page 1 that is "2". Finding none means the last page, and
    // the run finishes.
    const int next = FindLink(doc, QString::number(m_page + 1));
    if (next >= 0) {
        showStatus(QStringLiteral("Переходим к слеюующей странице с объявлениями..."), 1);
        ++m_page;
        Click(next);
        return;
    }
    FinishRun(true, 1, 1, NewStartHint(), 2);
}

void CChance::EndRunAfterFailedLoad()
{
    FinishRun(true, 1, 1, NewStartHint(), 2);
}

int CChance::StoreAds(const PageSnapshot& doc)
{
    const QDate today = now().date();
    return StoreEach(Rows(doc), [&](const Row& row) {
        CAd ad;
        ad.Init(row.adText, QStringLiteral("Шанс"), QStringLiteral("812"));
        // The rewritten text is put back into the ad before its price and phones are read, so
        // those come from the text without the heading and notes.
        ad.setAd(RewriteAd(ad.PrepareAd()));
        const QVariant pubDate = PubDateFromCell(row.adCell, today);
        QVariant price = PriceFromCell(row.priceCell);
        QString currency = QStringLiteral("$");
        // The price cell wins, in dollars. Otherwise the ad's own price and currency are used:
        // "4500" is stored as 4500, while "NULL" or an empty string becomes a null value.
        if (price.isNull()) {
            const QString own = ad.Price();
            price = own == QLatin1String("NULL") || own.isEmpty() ? QVariant() : QVariant(own.toDouble());
            currency = ad.PriceCurrency();
        }
        const QString phone1 = ad.Phone1();
        const QString phone2 = ad.Phone2();
        // Shortening comes last, after the phones have been read from the full text.
        const QString shrunk = ad.ShrinkAd();
        return InsertRow(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, Price, PriceCurrency, "
                                        "Phone1, Phone2, AddTime, CityCode, SourceUrl) "
                                        "VALUES (?, 'Шанс', ?, ?, ?, ?, ?, ?, '812', ?)"),
                         {shrunk, pubDate, price, currency, phone1, phone2, m_addTime, doc.url});
    });
}
