/*
 * Walks an ad site's result lists and stores the ads, one loaded page at a time, as a state
 * machine on m_runState. Outside a run (state 0) handlePage turns pageRule's number into a hint on
 * the next step, and startExtraction begins a run by clicking the page's own button. State 1 ticks
 * the ads of a list and asks for their full text, state 2 stores them and returns to the first
 * list, state 3 sends that list's form for the next ten or ends the run. Each state sets the next
 * one before loading, because the page that arrives is judged by it.
 */
#include "extract/IzrukExtractor.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "interaction/UserIo.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"

#include <QUrl>
#include <QWebEnginePage>

namespace {

const QString kLoaded = QStringLiteral("Страница загружена.");

} // namespace

IzrukExtractor::IzrukExtractor(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("Izruk")) {}

// Takes a fresh snapshot, since the button's index holds only for the page as it is now. Without
// the button no run begins.
void IzrukExtractor::startExtraction()
{
    const PageSnapshot doc = takeSnapshot(page());
    const int button = findInput(doc, QStringLiteral("Показать"));
    if (button < 0)
        return;
    // Comes before the click, so that the page it brings is handled as part of the run.
    beginRun();
    click(button);
}

void IzrukExtractor::handlePage(const PageSnapshot& doc, bool)
{
    // An error page ends a run in whichever of its states it comes; outside a run the same page
    // only gets a hint by pageRule.
    if (m_runState >= 1 && m_runState <= 3 && isServerProblem(doc)) {
        endExtraction();
        showStatus(QStringLiteral("Проблемы с сервером."));
        return;
    }
    switch (m_runState) {
    case 0: {
        // Clears what an earlier run left. m_cityCode is kept: it is read from a page shown before
        // the form, and the ads stored later need it.
        m_firstListUrl.clear();
        m_addTime.clear();
        m_startPos = 0;
        m_addedCount = 0;
        const QString online = QStringLiteral("Выберите \"ИЗ РУК В РУКИ ON-LINE\"");
        switch (pageRule(doc)) {
        case 1:
            showStatus(QStringLiteral("Нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true, true);
            break;
        case 2:
            showStatus(QStringLiteral("Выберите город"), 1, true, true);
            break;
        case 3:
            // A title that names no city of the table makes the code empty, replacing the one
            // before.
            m_cityCode = cityCodeFromTitle(doc.title);
            showStatus(online, 1, true, true);
            break;
        case 4:
            showStatus(QStringLiteral("Нажмите кнопку \"Просмотр объявлений\" на странице"), 1, true, true);
            break;
        case 5:
            showStatus(QStringLiteral("Переходим..."));
            break;
        case 6:
            showStatus(QStringLiteral("Выберите рубрику \"Автотранспорт\""), 1, true, true);
            break;
        case 7:
            showStatus(QStringLiteral("Заполните форму на странице и нажмите кнопку \"Старт\" программы"), 1, true,
                       true);
            enableStart();
            // The program's Start has to do this click: pressed by hand, the button would bring
            // the list while the state is still 0. The index is not negative, as rule 7 rests on
            // the same findInput.
            act({PageAction{PageAction::Kind::SetTitle, findInput(doc, QStringLiteral("Показать")),
                            QStringLiteral("Karvista: Эту кнопку не нажимать")}});
            break;
        case 8:
            showStatus(newStartHint());
            break;
        case 9:
            showStatus(online, 1, true, true);
            break;
        default:
            showStatus(QStringLiteral("Незнакомая страница. Если Вы попали сюда случайно, выберите \"Назад\" из "
                                      "контекстного меню по правому клику на странице."));
            break;
        }
        return;
    }
    case 1: {
        showStatus(kLoaded, 1);
        if (m_startPos == 0)
            m_firstListUrl = doc.url;
        const int getRf = doc.byName(QStringLiteral("GET_RF"));
        if (getRf < 0) {
            showStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из "
                                      "контекстного меню по правому клику на странице."));
            endExtraction();
            return;
        }
        showStatus(QStringLiteral("Выставляем галочки..."), 1);
        checkAllBoxes(page(), doc);
        showStatus(QStringLiteral("Переходим на страницу с полным текстом объявлений..."), 1);
        // The offset of the next list. With 25 ads it becomes 10, 20 and 30 in turn, and state 3
        // goes on for 25 > 10 and 25 > 20, then ends at 30.
        m_startPos += 10;
        m_runState = 2;
        click(getRf);
        return;
    }
    case 2: {
        showStatus(kLoaded, 1);
        stampRun();
        m_addedCount += storeAds(doc);
        showStatus(QStringLiteral("Переходим к первой странице с объявлениями..."), 1);
        m_runState = 3;
        continueRun();
        if (QWebEnginePage* view = page())
            view->load(QUrl(m_firstListUrl));
        return;
    }
    case 3: {
        showStatus(kLoaded, 1);
        const int startPos = doc.byName(QStringLiteral("START_POS"));
        if (startPos < 0)
            return;
        const int total = doc.byName(QStringLiteral("N_TOTAL"));
        if (total < 0)
            throw KvError(QStringLiteral("На странице нет поля N_TOTAL"));
        bool ok = false;
        const long long siteTotal = doc.elements.at(total).value.trimmed().toLongLong(&ok);
        // The failed conversion leaves 0, which would pass below for a finished run, so it is
        // thrown instead.
        if (!ok)
            throw KvError(QStringLiteral("Поле N_TOTAL не содержит числа: ") + doc.elements.at(total).value);
        // Strictly greater: with 20 ads and an offset of 20 the last list has already been read.
        if (siteTotal > m_startPos) {
            showStatus(QStringLiteral("Переходим к следующей странице с объявлениями..."), 1);
            m_runState = 1;
            act({PageAction{PageAction::Kind::SetValue, startPos, QString::number(m_startPos)},
                 PageAction{PageAction::Kind::SubmitForm, startPos, {}}});
            return;
        }
        finishRun(true, 1, 0, newStartHint(), 0);
        return;
    }
    default:
        return;
    }
}

void IzrukExtractor::endRunAfterFailedLoad()
{
    // As the server's own problem page ends it, and told as cut short.
    endExtraction();
    showStatus(QStringLiteral("Проблемы с сервером."));
    userIo().notify(cutShortNotice(false));
}

int IzrukExtractor::storeAds(const PageSnapshot& doc)
{
    // The callback tells for each text whether it was stored; one that skipsLongText picks out is
    // not.
    return storeEach(adTexts(doc), [&](const QString& text) {
        if (skipsLongText(text))
            return false;
        AdText ad;
        ad.init(text, QStringLiteral("Изрук"), m_cityCode);
        const QString prepared = ad.prepareAd();
        return storeAd(prepared, {{QStringLiteral("Newspaper"), QStringLiteral("Изрук")},
                                  {QStringLiteral("PubDate"), pubDateFromText(prepared)},
                                  {QStringLiteral("Phone1"), ad.phone1()},
                                  {QStringLiteral("Phone2"), ad.phone2()},
                                  {QStringLiteral("AddTime"), m_addTime},
                                  {QStringLiteral("CityCode"), m_cityCode},
                                  {QStringLiteral("SourceUrl"), doc.url}});
    });
}
