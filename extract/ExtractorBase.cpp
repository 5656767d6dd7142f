#include "extract/ExtractorBase.h"

#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/DbFile.h"
#include "db/MMain.h"
#include "db/SqlFunctions.h"
#include "db/UserIo.h"
#include "extract/ExtractDates.h"
#include "extract/ExtractorHost.h"
#include "extract/WebDocument.h"
#include "upkeep/AdFill.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>

#include <sqlite3.h>

namespace {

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
    if (m_host) {
        m_host->setStartButtonStyle(m_tab, 2, true);
        m_host->setTabsEnabled(false);
    }
    m_runState = 1;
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

void ExtractorBase::loadFailed()
{
    if (m_runState == 0)
        return;
    const int generation = m_generation;
    QTimer::singleShot(1, &m_context, [this, generation] {
        if (generation != m_generation || m_runState == 0)
            return;
        m_handledGeneration = m_generation;
        try {
            endRunAfterFailedLoad();
        } catch (const RunStopped&) {
            m_runState = 0;
        } catch (const std::exception& e) {
            ShowError(contextName(), e);
            endExtraction();
        }
    });
}

void ExtractorBase::handleDocument(bool tabWasClicked)
{
    m_handledGeneration = m_generation;
    try {
        const PageSnapshot doc = takeSnapshot(page());
        if (m_host && m_host->isStartMode(m_tab)) {
            m_host->setStartButtonEnabled(m_tab, false);
            if (m_runState > 0) {
                endExtraction();
                ShowStatus(newStartHint());
                return;
            }
        }
        handlePage(doc, tabWasClicked);
    } catch (const RunStopped&) {
        // The user stopped the run: the stop has said all there is to say;
        // a step taken before the check may have moved the state on again.
        m_runState = 0;
    } catch (const StoreFailure& e) {
        ShowError(contextName(), KvError::Kind::Database, e.text());
        endExtraction();
    } catch (const std::exception& e) {
        ShowError(contextName(), e);
        endExtraction();
    }
}

void ExtractorBase::stampRun()
{
    if (m_addTime.isEmpty())
        m_addTime = addTimeText(now());
}

bool ExtractorBase::insertRow(const QString& sql, const QVariantList& values)
{
    QSqlDatabase con = Db().Con();
    if (!con.isOpen())
        throw StoreFailure(QStringLiteral("Нет открытой базы данных"));
    QSqlQuery q(con);
    if (!q.prepare(sql))
        throw StoreFailure(DbFailureText(Db().DbName(), q.lastError().nativeErrorCode().toInt(),
                                         q.lastError().databaseText()));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    const int code = q.lastError().nativeErrorCode().toInt();
    if ((code & 0xFF) == SQLITE_CONSTRAINT)
        return false; // met before: the unique index keeps the first
    throw StoreFailure(DbFailureText(Db().DbName(), code, q.lastError().databaseText()));
}

void ExtractorBase::beginStore()
{
    userIo().setBusy(true);
    ShowStatus(QStringLiteral("Заполняем базу данных..."), 1);
    if (runEnded()) {
        userIo().setBusy(false);
        throw RunStopped();
    }
    QSqlDatabase con = Db().Con();
    sqlite3* handle = con.isOpen() ? NativeHandle(con) : nullptr;
    if (!handle) {
        userIo().setBusy(false);
        throw StoreFailure(QStringLiteral("Нет открытой базы данных"));
    }
    const int rc = sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        userIo().setBusy(false);
        throw StoreFailure(DbFailureText(Db().DbName(), rc, QString::fromUtf8(sqlite3_errmsg(handle))));
    }
}

void ExtractorBase::endStore()
{
    QSqlDatabase con = Db().Con();
    sqlite3* handle = con.isOpen() ? NativeHandle(con) : nullptr;
    const int rc = handle ? sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) : SQLITE_MISUSE;
    if (rc != SQLITE_OK) {
        const QString why = handle ? DbFailureText(Db().DbName(), rc, QString::fromUtf8(sqlite3_errmsg(handle)))
                                   : QStringLiteral("Нет открытой базы данных");
        abortStore();
        throw StoreFailure(why);
    }
    ShowStatus(QStringLiteral("Заполнили."), 1);
    userIo().setBusy(false);
}

void ExtractorBase::abortStore()
{
    QSqlDatabase con = Db().Con();
    if (sqlite3* handle = con.isOpen() ? NativeHandle(con) : nullptr) {
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    userIo().setBusy(false);
}

void ExtractorBase::continueRun() const
{
    if (runEnded())
        throw RunStopped();
}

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
    if (showWalked)
        ShowStatus(QStringLiteral("Переходы по страницам завершены."), walkedPause);
    continueRun();
    // The run's rows, and any an earlier run stored but never filled (it was
    // killed before its end). The stamp is our own text; quoted all the same.
    if (!m_addTime.isEmpty())
        AdFill(Db()).run(unfilledAdsCondition(m_addTime));
    endExtraction();
    ShowStatus(QStringLiteral("Извлечение объявлений завершено."), donePause);
    userIo().notify(QStringLiteral("Извлечение объявлений завершено. Было добавлено в базу новых объявлений: ") +
                    QString::number(m_addedCount));
    if (m_host)
        m_host->refreshGrid();
    ShowStatus(hint, hintPause);
}

QString unfilledAdsCondition(const QString& addTime)
{
    return QStringLiteral("AddTime=") + SqlText(addTime) + QStringLiteral(" OR Model IS NULL");
}

void ExtractorBase::act(const QList<PageAction>& actions)
{
    continueRun();
    const int done = runActions(page(), actions);
    if (done < actions.size())
        throw KvError(QStringLiteral("Не удалось выполнить действие на странице"));
}
