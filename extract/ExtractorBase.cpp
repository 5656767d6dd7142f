/*
 * Carries a run from one page event to the next and guards what the page rules do in between.
 * Events are deferred by a timer and remember m_generation; endExtraction raises it, so events of
 * an ended run are dropped, and runEnded compares it with the value noted when handling began. A
 * step tried after that throws RunStopped, which is swallowed quietly, while other errors are
 * shown and end the run. A page's rows are stored in one transaction, and finishRun fills, ends
 * and reports the run, in that order.
 */
#include "extract/ExtractorBase.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "db/SqlHelpers.h"
#include "db/AdStore.h"
#include "interaction/UserIo.h"
#include "extract/ExtractDates.h"
#include "extract/ExtractorHost.h"
#include "extract/WebDocument.h"
#include "upkeep/AdFill.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

namespace {

// One clock shared by all extractors, created on first use. While it is empty, now() reads the
// system time.
std::function<QDateTime()>& clockRef()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QString newStartHint()
{
    return QStringLiteral("Для нового извлечения выберите начальный адрес и нажмите кнопку \"Переход\".");
}

ExtractorBase::ExtractorBase(ExtractorHost* host, QString tab) : m_host(host), m_tab(std::move(tab)) {}

void ExtractorBase::setClock(std::function<QDateTime()> clock)
{
    clockRef() = std::move(clock);
}

QDateTime ExtractorBase::now()
{
    return clockRef() ? clockRef()() : QDateTime::currentDateTime();
}

QWebEnginePage* ExtractorBase::page() const
{
    return m_host ? m_host->page(m_tab) : nullptr;
}

void ExtractorBase::endExtraction()
{
    m_runState = 0;
    // Makes events still waiting in the timer stale and turns runEnded true for a page being
    // handled, so its next checked step throws.
    ++m_generation;
    if (m_host) {
        m_host->setStartButtonStyle(m_tab, 1, false);
        m_host->setTabsEnabled(true);
    }
}

void ExtractorBase::enableStart()
{
    if (m_host)
        m_host->setStartButtonEnabled(m_tab, true);
}

void ExtractorBase::beginRun()
{
    m_failedPage.clear();
    if (m_host) {
        m_host->setStartButtonStyle(m_tab, 2, true);
        m_host->setTabsEnabled(false);
    }
    // m_addTime and m_addedCount are not reset here; ChanceExtractor and CUrl clear them when they
    // handle a page in state 0.
    m_runState = 1;
    m_skippedCount = 0;
}

void ExtractorBase::documentComplete(bool tabWasClicked)
{
    // A timer event, not a posted one: posted events can be delivered inside the
    // browser's own task, where a script's answer never arrives.
    // A run that ended meanwhile (the user's stop above all) makes the event stale.
    const int generation = m_generation;
    QTimer::singleShot(1, &m_context, [this, tabWasClicked, generation] {
        if (generation == m_generation)
            handleDocument(tabWasClicked);
    });
}

void ExtractorBase::loadFailed(const QString& address)
{
    if (m_runState == 0)
        return;
    const int generation = m_generation;
    QTimer::singleShot(1, &m_context, [this, generation, address] {
        // Checked again because the run may have ended, or another begun after it, between the
        // signal and the timer.
        if (generation != m_generation || m_runState == 0)
            return;
        // Without this, continueRun in finishRun could compare against an older page's generation
        // and throw.
        m_handledGeneration = m_generation;
        // Set before the run is ended, because finishRun chooses its closing messages by it.
        m_failedPage = address;
        try {
            endRunAfterFailedLoad();
        } catch (const RunStopped&) {
            // RunStopped means endExtraction has already run and reset the button and tabs, so
            // only the state is put back.
            m_runState = 0;
        } catch (const std::exception& e) {
            showError(contextName(), e);
            endExtraction();
        }
    });
}

void ExtractorBase::handleDocument(bool tabWasClicked)
{
    // Noted before the page is read, so that an end of the run from here on is noticed by
    // runEnded.
    m_handledGeneration = m_generation;
    try {
        const PageSnapshot doc = takeSnapshot(page());
        // In start mode each page first disables the button; handlePage enables it again only if
        // the page suits. A state above 0 here means a run is under way although the button is no
        // longer in stop mode, so the run is ended.
        if (m_host && m_host->isStartMode(m_tab)) {
            m_host->setStartButtonEnabled(m_tab, false);
            if (m_runState > 0) {
                endExtraction();
                showStatus(newStartHint());
                return;
            }
        }
        handlePage(doc, tabWasClicked);
    } catch (const RunStopped&) {
        // The user stopped the run: the stop has said all there is to say;
        // a step taken before the check may have moved the state on again.
        m_runState = 0;
    } catch (const StoreFailure& e) {
        showError(contextName(), KvError::Kind::Database, e.text());
        endExtraction();
    } catch (const std::exception& e) {
        showError(contextName(), e);
        endExtraction();
    }
}

void ExtractorBase::stampRun()
{
    // Later pages keep the first stamp, which lets finishRun select all rows of the run by one
    // AddTime.
    if (m_addTime.isEmpty())
        m_addTime = addTimeText(now());
}

AdStore& ExtractorBase::store() const
{
    if (!m_host)
        throw StoreFailure(QStringLiteral("Нет открытой базы данных"));
    return m_host->adStore();
}

bool ExtractorBase::storeAd(const QString& text, const AdStore::Columns& columns)
{
    try {
        const AdStore::Outcome outcome = store().storeAd(text, columns);
        if (outcome == AdStore::Outcome::TooLong)
            ++m_skippedCount;
        return outcome == AdStore::Outcome::Stored;
    } catch (const KvError& e) {
        // The change of type matters: storeEach drops a candidate on any other std::exception and
        // goes on, but lets StoreFailure through to roll the page back.
        throw StoreFailure(e.description());
    }
}

bool ExtractorBase::skipsLongText(const QString& text)
{
    // A text of exactly kMaxAdLength characters still passes.
    if (text.size() <= AdText::kMaxAdLength)
        return false;
    ++m_skippedCount;
    return true;
}

void ExtractorBase::beginStore()
{
    userIo().setBusy(true);
    showStatus(QStringLiteral("Заполняем базу данных..."), 1);
    // A Stop can be answered during the pause above. continueRun is not used because the busy
    // pointer must be released first: storeEach calls beginStore outside its try block, so
    // abortStore would not do it.
    if (runEnded()) {
        userIo().setBusy(false);
        throw RunStopped();
    }
    try {
        store().beginPage();
    } catch (const std::exception& e) {
        userIo().setBusy(false);
        if (const auto* kv = dynamic_cast<const KvError*>(&e))
            throw StoreFailure(kv->description());
        throw;
    }
}

void ExtractorBase::endStore()
{
    try {
        store().endPage();
    } catch (const KvError& e) {
        // The catch in storeEach calls abortStore again after this, and also after a RunStopped
        // from continueRun below, when the page is already committed. abortPage must therefore
        // tolerate having no page open.
        abortStore();
        throw StoreFailure(e.description());
    }
    showStatus(QStringLiteral("Заполнили."), 1);
    userIo().setBusy(false);
    // A Stop pressed while the page was stored waited for this moment: it is
    // answered before the next step (a question, a click, the end of the run).
    userIo().processEvents();
    continueRun();
}

void ExtractorBase::abortStore()
{
    if (m_host)
        m_host->adStore().abortPage();
    userIo().setBusy(false);
}

void ExtractorBase::continueRun() const
{
    if (runEnded())
        throw RunStopped();
}

// "a\nb" becomes "a\r\nb", while an existing CR LF is left alone and not doubled.
QString withCrLf(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\n') && (i == 0 || text.at(i - 1) != QLatin1Char('\r')))
            out += QLatin1Char('\r');
        out += c;
    }
    return out;
}

void ExtractorBase::finishRun(bool showWalked, double walkedPause, double donePause, const QString& hint,
                              double hintPause)
{
    if (showWalked && m_failedPage.isEmpty())
        showStatus(QStringLiteral("Переходы по страницам завершены."), walkedPause);
    // The pause above may have let a Stop through; the rows are then not filled and nothing is
    // reported.
    continueRun();
    // The run's rows, and any an earlier run stored but never filled (it was
    // killed before its end). The stamp is our own text; quoted all the same.
    if (!m_addTime.isEmpty())
        AdFill(store().database()).run(unfilledAdsCondition(m_addTime));
    // Comes after the fill, so an error there still meets a run under way. From here on runEnded
    // is true, so no step that calls continueRun may follow.
    endExtraction();
    if (!m_failedPage.isEmpty()) {
        const QString failed = QStringLiteral("Страница не загрузилась: ") + m_failedPage +
                               QStringLiteral(". Переходы по страницам не завершены.");
        showStatus(failed);
        userIo().notify(cutShortNotice(true));
        if (m_host)
            m_host->refreshGrid();
        showStatus(failed); // the line keeps it after the grid's own "Готово"
        return;
    }
    showStatus(QStringLiteral("Извлечение объявлений завершено."), donePause);
    if (m_skippedCount > 0)
        showStatus(skippedLongText(m_skippedCount), donePause);
    userIo().notify(QStringLiteral("Извлечение объявлений завершено. Было добавлено в базу новых объявлений: ") +
                    QString::number(m_addedCount));
    // Refreshed after the fill, so the grid can show the derived columns too.
    if (m_host)
        m_host->refreshGrid();
    showStatus(hint, hintPause);
}

QString ExtractorBase::cutShortNotice(bool filled) const
{
    QString text = QStringLiteral("Извлечение объявлений прервано: страница ") + m_failedPage +
                   QStringLiteral(" не загрузилась, переходы по страницам не завершены. Было добавлено в базу "
                                  "новых объявлений: ") +
                   QString::number(m_addedCount) + QLatin1Char('.');
    // The advice to fill by hand is added only when rows were stored and their derived columns are
    // still empty.
    if (!filled && m_addedCount > 0)
        text += QStringLiteral(" Вычисляемые поля этих объявлений не заполнены. Чтобы заполнить их вручную, "
                               "нажмите Shift+F2.");
    return text;
}

QString skippedLongText(int count)
{
    return QStringLiteral("Пропущено текстов длиннее %1 знаков (это не объявления): %2")
        .arg(AdText::kMaxAdLength)
        .arg(count);
}

QString skippedLongShort(int count)
{
    return QStringLiteral("пропущено длиннее %1 знаков: %2").arg(AdText::kMaxAdLength).arg(count);
}

QString unfilledAdsCondition(const QString& addTime)
{
    // The OR is not bracketed, so a caller that joins this with another condition must add the
    // brackets.
    return QStringLiteral("AddTime=") + sqlText(addTime) + QStringLiteral(" OR Model IS NULL");
}

void ExtractorBase::act(const QList<PageAction>& actions)
{
    continueRun();
    const int done = runActions(page(), actions);
    // Fewer actions done than asked counts as a failure. Inside page handling, the KvError is
    // shown and ends the run.
    if (done < actions.size())
        throw KvError(QStringLiteral("Не удалось выполнить действие на странице"));
}
