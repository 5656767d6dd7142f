/*
 * Runs a search on one site and stores its result rows. While idle, handlePage recognises the
 * search form, prepares it and enables Start; startExtraction then sets state 1 and presses the
 * form's button, so the page that loads next is handled as results. Each results page is stored
 * through storeEach, and the link named by the next number is clicked until none is found, when
 * finishRun closes the run. The stamp, page number and count are reset in the idle branch, not at
 * Start.
 */
#include "extract/ChanceExtractor.h"

#include "analysis/AdText.h"
#include "analysis/TextFunctions.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"

#include <QDate>

using namespace TextFunctions;

ChanceExtractor::ChanceExtractor(ExtractorHost* host, const QString& root)
    : ExtractorBase(host, QStringLiteral("Chance")), m_host(hostOf(root))
{
}

void ChanceExtractor::startExtraction()
{
    // Elements are addressed by their index in a snapshot, so the button is looked up afresh. If
    // it is gone, no run begins and the state stays 0.
    const PageSnapshot doc = takeSnapshot(page());
    const int button = findInput(doc, QStringLiteral("Найти объявления"));
    if (button < 0)
        return;
    beginRun();
    showStatus(QStringLiteral("Переходим..."));
    click(button);
}

void ChanceExtractor::handlePage(const PageSnapshot& doc, bool tabWasClicked)
{
    if (m_runState == 0) {
        m_addTime.clear();
        m_page = 1;
        m_addedCount = 0;
        if (!doc.valid || doc.length() <= 4) {
            showStatus(QStringLiteral("Нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true, true);
            return;
        }
        const bool formTitle = isFormTitle(doc.title, m_host);
        const int button = findInput(doc, QStringLiteral("Найти объявления"));
        if (formTitle && button >= 0) {
            const QString prompt = QStringLiteral("Заполните форму на странице и нажмите кнопку \"Старт\" программы");
            // The prompt is shown again only when the user has just switched to the tab or the
            // status line says something else.
            if (tabWasClicked ||
                !userIo().statusText().startsWith(QStringLiteral("Заполните форму"), Qt::CaseInsensitive))
                showStatus(prompt, 1, true, true);
            enableStart();
            QList<PageAction> actions{
                PageAction{PageAction::Kind::SetTitle, button, QStringLiteral("Karvista: Эту кнопку не нажимать")}};
            // A form without a SHOW field still gets the button's title; the second action is
            // simply not added.
            const int show = doc.byName(QStringLiteral("SHOW"));
            if (show >= 0)
                actions << PageAction{PageAction::Kind::SetValue, show, QStringLiteral("100")};
            act(actions);
            return;
        }
        // The form's title without its button, but with ten or more checkboxes, is treated as a
        // list opened outside a run: nothing is stored, only the hint is shown.
        if (formTitle && countCheckBoxes(doc) >= 10) {
            showStatus(newStartHint(), 2);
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
    if (like(doc.bodyText, QStringLiteral("*не найдено ни одного объявления*"))) {
        showStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из контекстного "
                                  "меню по правому клику на странице."),
                   2);
        // Ends the run without finishRun, so no rows are filled and no count is announced.
        endExtraction();
        return;
    }
    // Must come before storeAds, whose rows carry m_addTime; later pages keep the stamp of the
    // first.
    stampRun();
    m_addedCount += storeAds(doc);
    const int next = findLink(doc, QString::number(m_page + 1));
    if (next >= 0) {
        showStatus(QStringLiteral("Переходим к следующей странице с объявлениями..."), 1);
        ++m_page;
        click(next);
        return;
    }
    finishRun(true, 1, 1, newStartHint(), 2);
}

void ChanceExtractor::endRunAfterFailedLoad()
{
    finishRun(true, 1, 1, newStartHint(), 2);
}

int ChanceExtractor::storeAds(const PageSnapshot& doc)
{
    // Read once, so all rows of the page are dated against the same day even if midnight passes
    // meanwhile.
    const QDate today = now().date();
    return storeEach(rows(doc), [&](const Row& row) {
        if (skipsLongText(row.adText))
            return false;
        AdText ad;
        ad.init(row.adText, QStringLiteral("Шанс"), QStringLiteral("812"));
        // The rewritten text is put back before the phones, and the price if needed, are read from
        // ad.
        ad.setAd(rewriteAd(ad.prepareAd()));
        const QVariant pubDate = pubDateFromCell(row.adCell, today);
        QVariant price = priceFromCell(row.priceCell);
        QString currency = QStringLiteral("$");
        // The price cell wins and is taken as dollars. Only when it gives no number do both price
        // and currency come from the ad's own text, where "NULL" or an empty text is stored as a
        // null value.
        if (price.isNull()) {
            const QString own = ad.price();
            price = own == QLatin1String("NULL") || own.isEmpty() ? QVariant() : QVariant(own.toDouble());
            currency = ad.priceCurrency();
        }
        return storeAd(ad.ad(), {{QStringLiteral("Newspaper"), QStringLiteral("Шанс")},
                                 {QStringLiteral("PubDate"), pubDate},
                                 {QStringLiteral("Price"), price},
                                 {QStringLiteral("PriceCurrency"), currency},
                                 {QStringLiteral("Phone1"), ad.phone1()},
                                 {QStringLiteral("Phone2"), ad.phone2()},
                                 {QStringLiteral("AddTime"), m_addTime},
                                 {QStringLiteral("CityCode"), QStringLiteral("812")},
                                 {QStringLiteral("SourceUrl"), doc.url}});
    });
}
