/*
 * Gathers ads from a site that shows a list first and the full texts on another page. While idle,
 * HandlePage guides the user to the search form. A run then cycles through three states: in 1 the
 * list's boxes are ticked and the full texts requested, in 2 the texts are stored and the first
 * list is loaded again, and in 3 that list's form is sent with the next start position. m_startPos
 * and m_firstListUrl tie the rounds together, and m_cityCode, read while the user is still
 * choosing, goes into every row.
 */
#include "extract/CIzruk.h"

#include "analysis/CAd.h"
#include "analysis/KvError.h"
#include "interaction/StatusLine.h"
#include "extract/MHtml.h"
#include "extract/WebDocument.h"

#include <QUrl>
#include <QWebEnginePage>

namespace {

const QString kLoaded = QStringLiteral("Страница загружена.");

} // namespace

CIzruk::CIzruk(ExtractorHost* host) : ExtractorBase(host, QStringLiteral("Izruk")) {}

void CIzruk::StartExtraction()
{
    // Taken anew, since the form may have changed after it loaded. Without its button no run
    // begins, and the state stays as it was.
    const PageSnapshot doc = TakeSnapshot(Page());
    const int button = FindInput(doc, QStringLiteral("Показать"));
    if (button < 0)
        return;
    BeginRun();
    Click(button);
}

void CIzruk::HandlePage(const PageSnapshot& doc, bool)
{
    // Checked ahead of the states because any step of a run may meet such a page. While idle it is
    // left to PageRule.
    if (m_runState >= 1 && m_runState <= 3 && IsServerProblem(doc)) {
        EndExtraction();
        showStatus(QStringLiteral("Проблемы с сервером."));
        return;
    }
    switch (m_runState) {
    case 0: {
        m_firstListUrl.clear();
        m_addTime.clear();
        m_startPos = 0;
        m_addedCount = 0;
        const QString online = QStringLiteral("Выберите \"ИЗ РУК В РУКИ ON-LINE\"");
        switch (PageRule(doc)) {
        case 1:
            showStatus(QStringLiteral("Нажмите кнопку \"Переход\" чтобы перейти на страницу"), 1, true, true);
            break;
        case 2:
            showStatus(QStringLiteral("Выберите город"), 1, true, true);
            break;
        case 3:
            // The only place that sets the city code. It is kept until another city page is shown,
            // and StoreAds relies on it much later.
            m_cityCode = CityCodeFromTitle(doc.title);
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
            EnableStart();
            Act({PageAction{PageAction::Kind::SetTitle, FindInput(doc, QStringLiteral("Показать")),
                            QStringLiteral("Karvista: Эту кнопку не нажимать")}});
            break;
        case 8:
            showStatus(NewStartHint());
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
        // Position 0 marks the first list of the run. Its address is kept because every round goes
        // back to it.
        if (m_startPos == 0)
            m_firstListUrl = doc.url;
        const int getRf = doc.byName(QStringLiteral("GET_RF"));
        if (getRf < 0) {
            showStatus(QStringLiteral("Ничего не найдено. Чтобы вернуться к форме, выберите \"Назад\" из "
                                      "контекстного меню по правому клику на странице."));
            EndExtraction();
            return;
        }
        showStatus(QStringLiteral("Выставляем галочки..."), 1);
        // The boxes have to be ticked before GET_RF is clicked, as the full texts are requested
        // for the ticked ads.
        CheckAllBoxes(Page(), doc);
        showStatus(QStringLiteral("Переходим на страницу с полным текстом объявлений..."), 1);
        // The position where the next list begins: 10 after the first round, 20 after the second.
        m_startPos += 10;
        // The state is changed before the click, so that the page it brings is read as full texts
        // and not as another list.
        m_runState = 2;
        Click(getRf);
        return;
    }
    case 2: {
        showStatus(kLoaded, 1);
        // StoreAds writes m_addTime into each row, so the stamp comes first.
        StampRun();
        m_addedCount += StoreAds(doc);
        showStatus(QStringLiteral("Переходим к первой странице с объявлениями..."), 1);
        m_runState = 3;
        ContinueRun();
        if (QWebEnginePage* page = Page())
            page->load(QUrl(m_firstListUrl));
        return;
    }
    case 3: {
        showStatus(kLoaded, 1);
        // A page without this field is passed over; the state remains 3 for the next page that
        // loads.
        const int startPos = doc.byName(QStringLiteral("START_POS"));
        if (startPos < 0)
            return;
        const int total = doc.byName(QStringLiteral("N_TOTAL"));
        // A missing or unreadable total raises an error, since without it there is no telling
        // whether lists remain.
        if (total < 0)
            throw KvError(QStringLiteral("На странице нет поля N_TOTAL"));
        bool ok = false;
        const long long nTotal = doc.elements.at(total).value.trimmed().toLongLong(&ok);
        if (!ok)
            throw KvError(QStringLiteral("Поле N_TOTAL не содержит числа: ") + doc.elements.at(total).value);
        // With 25 ads the run goes on at 10 and 20 and finishes at 30, after three rounds. With
        // exactly 20 it finishes at 20, since no ad lies beyond.
        if (nTotal > m_startPos) {
            showStatus(QStringLiteral("Переходим к слеюующей странице с объявлениями..."), 1);
            m_runState = 1;
            // The value is set ahead of the submit in the same call, so the form goes out with the
            // new position.
            Act({PageAction{PageAction::Kind::SetValue, startPos, QString::number(m_startPos)},
                 PageAction{PageAction::Kind::SubmitForm, startPos, {}}});
            return;
        }
        FinishRun(true, 1, 0, NewStartHint(), 0);
        return;
    }
    default:
        return;
    }
}

void CIzruk::EndRunAfterFailedLoad()
{
    // As the server's own problem page ends it.
    EndExtraction();
    showStatus(QStringLiteral("Проблемы с сервером."));
}

int CIzruk::StoreAds(const PageSnapshot& doc)
{
    return StoreEach(AdTexts(doc), [&](const QString& text) {
        CAd ad;
        ad.Init(text, QStringLiteral("Изрук"), m_cityCode);
        ad.PrepareAd();
        // The date is taken from the prepared text before ShrinkAd shortens it; the phones are
        // read before that too.
        const QVariant pubDate = PubDateFromText(ad.Ad());
        const QString phone1 = ad.Phone1();
        const QString phone2 = ad.Phone2();
        const QString shrunk = ad.ShrinkAd();
        return InsertRow(QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, Phone1, Phone2, AddTime, "
                                        "CityCode, SourceUrl) VALUES (?, 'Изрук', ?, ?, ?, ?, ?, ?)"),
                         {shrunk, pubDate, phone1, phone2, m_addTime, m_cityCode, doc.url});
    });
}
