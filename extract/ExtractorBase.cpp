#include "extract/ExtractorBase.h"

#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/MMain.h"
#include "db/UserIo.h"
#include "extract/ExtractDates.h"
#include "extract/ExtractorHost.h"
#include "extract/WebDocument.h"

#include <QTimer>


namespace {

std::function<QDateTime()>& clockRef()
{
    static std::function<QDateTime()> clock;
    return clock;
}

} // namespace

QString NewStartHint()
{
    return QStringLiteral("Для нового извлечения выберите начальный адрес и нажмите кнопку \"Переход\".");
}

ExtractorBase::ExtractorBase(ExtractorHost* host, QString sTab) : m_host(host), m_tab(std::move(sTab)) {}

void ExtractorBase::setClock(std::function<QDateTime()> clock)
{
    clockRef() = std::move(clock);
}

QDateTime ExtractorBase::now()
{
    return clockRef() ? clockRef()() : QDateTime::currentDateTime();
}

QWebEnginePage* ExtractorBase::Page() const
{
    return m_host ? m_host->Page(m_tab) : nullptr;
}

void ExtractorBase::EndExtraction()
{
    m_runState = 0;
    ++m_generation;
    if (m_host) {
        m_host->StartButtonStyle(m_tab, 1, false);
        m_host->TabsEnabled(true);
    }
}

void ExtractorBase::EnableStart()
{
    if (m_host)
        m_host->setStartButtonEnabled(m_tab, true);
}

void ExtractorBase::BeginRun()
{
    if (m_host) {
        m_host->StartButtonStyle(m_tab, 2, true);
        m_host->TabsEnabled(false);
    }
    m_runState = 1;
}

void ExtractorBase::DocumentComplete(bool tabWasClicked)
{
    // A timer event, not a posted one: posted events can be delivered inside the
    // browser's own task, where a script's answer never arrives.
    // A run that ended meanwhile (the user's stop above all) makes the event stale.
    const int generation = m_generation;
    QTimer::singleShot(1, &m_context, [this, tabWasClicked, generation] {
        if (generation == m_generation)
            HandleDocument(tabWasClicked);
    });
}

void ExtractorBase::HandleDocument(bool tabWasClicked)
{
    try {
        const PageSnapshot doc = TakeSnapshot(Page());
        if (m_host && m_host->IsStartMode(m_tab)) {
            m_host->setStartButtonEnabled(m_tab, false);
            if (m_runState > 0) {
                EndExtraction();
                ShowStatus(NewStartHint());
                return;
            }
        }
        HandlePage(doc, tabWasClicked);
    } catch (const std::exception& e) {
        ShowError(ContextName(), e);
        EndExtraction();
    }
}

void ExtractorBase::StampRun()
{
    if (m_addTime.isEmpty())
        m_addTime = AddTimeText(now());
}

bool ExtractorBase::InsertRow(const QString& sSql, const QVariantList& values)
{
    try {
        GetScalar(sSql, values);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void ExtractorBase::BeginStore()
{
    userIo().setBusy(true);
    ShowStatus(QStringLiteral("Заполняем базу данных..."), 1);
}

void ExtractorBase::EndStore()
{
    ShowStatus(QStringLiteral("Заполнили."), 1);
    userIo().setBusy(false);
}

void ExtractorBase::FinishRun(bool showWalked, double walkedPause, double donePause, const QString& sHint,
                              double hintPause)
{
    if (showWalked)
        ShowStatus(QStringLiteral("Переходы по страницам завершены."), walkedPause);
    // The stamp is our own text, never a page's; quoted all the same.
    if (!m_addTime.isEmpty())
        Db().UpdateAnalysisFields(QStringLiteral("AddTime=") + SqlText(m_addTime));
    EndExtraction();
    ShowStatus(QStringLiteral("Извлечение объявлений завершено."), donePause);
    userIo().notify(QStringLiteral("Извлечение объявлений завершено. Было добавлено в базу новых объявлений: ") +
                    QString::number(m_addedCount));
    if (m_host)
        m_host->RefreshGrid();
    ShowStatus(sHint, hintPause);
}

void ExtractorBase::Act(const QList<PageAction>& actions)
{
    const int done = RunActions(Page(), actions);
    if (done < actions.size())
        throw KvError(QStringLiteral("Не удалось выполнить действие на странице"));
}
