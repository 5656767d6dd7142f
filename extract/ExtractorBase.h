#pragma once

#include "extract/Extractor.h"
#include "db/AdStore.h"
#include "extract/PageSnapshot.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>

class ExtractorHost;
class QWebEnginePage;

// What the three extractors share: the Start-button guard, the run's time
// stamp, storing rows, the end of a run and error handling. Each extractor
// gives its tab name and its page rules.
class ExtractorBase : public Extractor
{
public:
    // host: the main window (not owned, outlives the extractor); tab: "Izruk", "Chance" or "URL".
    ExtractorBase(ExtractorHost* host, QString tab);

    int runState() const override { return m_runState; }
    void endExtraction() override;
    // Handles the page shown once control is back in the event loop: the
    // window calls this from the browser's own page-loaded signal, inside
    // which the page cannot be read.
    void documentComplete(bool tabWasClicked = false) override;
    // Handles the page shown at once (outside the browser's signals).
    void handleDocument(bool tabWasClicked = false);
    // Ends a run under way after a failed load, once control is back in the
    // event loop (EndRunAfterFailedLoad).
    void loadFailed(const QString& address) override;

    // The run's time stamp as stored ("YYYY-MM-DD HH:MM:00"); empty until the
    // first page of ads of the run.
    QString addTime() const { return m_addTime; }
    int addedCount() const { return m_addedCount; }
    // The texts skipped as too long to be ads since the extractor was made.
    int skippedCount() const { return m_skippedCount; }

    // The clock time stamps and "today" come from; tests set a fixed one.
    static void setClock(std::function<QDateTime()> clock);
    static QDateTime now();

protected:
    // The page handling after the guard; throws on errors.
    virtual void handlePage(const PageSnapshot& doc, bool tabWasClicked) = 0;
    // "CIzruk.DocumentComplete" and so on.
    virtual QString contextName() const = 0;
    // How a run ends when a page of it (failedPage()) failed to load: as it
    // ends normally, with what was stored and its derived columns filled,
    // but told as cut short (finishRun says which page, what was stored and
    // that the walk is incomplete).
    virtual void endRunAfterFailedLoad() = 0;
    // The address that failed to load and ended the run; empty while none did.
    const QString& failedPage() const { return m_failedPage; }
    // The notice of a run a failed page cut short; filled: whether the
    // stored ads got their derived columns.
    QString cutShortNotice(bool filled) const;

    QWebEnginePage* page() const;
    ExtractorHost* host() const { return m_host; }
    const QString& tab() const { return m_tab; }
    void enableStart();
    // Puts the button into stop mode, disables the tabs and sets state 1.
    void beginRun();
    // Sets AddTime when it is empty.
    void stampRun();
    // Stores one ad inside the page's transaction: text is the whole
    // prepared text (AdText::prepareAd), columns the row's other values.
    // False when the database refused it as a repeat, or when it is too long
    // to be an ad (counted in skippedCount). Any other refusal (a busy or
    // read-only file, a closed database) throws StoreFailure, which ends the
    // page's storing.
    bool storeAd(const QString& text, const AdStore::Columns& columns);
    // Whether a candidate's text is too long to be an ad (a page's whole body
    // read as one); such a text is counted and never analysed.
    bool skipsLongText(const QString& text);
    // The end of a run: fills the derived columns of the run's rows, ends
    // the run, reports the count and refreshes the grid. After a failed page
    // it says the run was cut short instead of finished.
    void finishRun(bool showWalked, double walkedPause, double donePause, const QString& hint, double hintPause);
    // Shows "Заполняем базу данных..." and the busy pointer around a page's
    // inserts, which go into one transaction: beginStore opens it, endStore
    // commits it (both throw StoreFailure when the file refuses), and
    // abortStore rolls it back after a failure. No window event runs while
    // it is open; once it is committed the events that waited run, so a Stop
    // pressed meanwhile is answered before the run takes its next step
    // (endStore throws RunStopped then).
    void beginStore();
    void endStore();
    void abortStore();
    // Stores a page's candidates in one such transaction: storeOne(item)
    // returns whether it stored a row. A candidate whose handling throws is
    // dropped and the others go on; a StoreFailure (or RunStopped from
    // BeginStore) rolls the page back and travels on. Returns the rows stored.
    template <class Items, class StoreOne> int storeEach(const Items& items, StoreOne&& storeOne);
    // Whether the run that was under way when this page's handling began has
    // been ended meanwhile (Stop answered during a pause).
    bool runEnded() const { return m_handledGeneration != m_generation; }
    // Throws RunStopped when RunEnded: no further step of that run is taken.
    void continueRun() const;
    // Actions on the page shown, addressed by the indexes of doc.
    void act(const QList<PageAction>& actions);
    void click(int index) { act({PageAction{PageAction::Kind::Click, index, {}}}); }

    int m_runState = 0;
    QString m_addTime;
    int m_addedCount = 0;
    QString m_failedPage;
    int m_skippedCount = 0;

private:
    // The host's store; throws StoreFailure when there is no host.
    AdStore& store() const;

    ExtractorHost* m_host;
    QString m_tab;
    QObject m_context;           // owns the posted page handling; dies with the extractor
    int m_generation = 0;        // bumped by endExtraction: page events posted before it are dropped
    int m_handledGeneration = 0; // m_generation when the page being handled was taken
};

// A write of the ads of a page that the database refused as a whole.
class StoreFailure : public std::exception
{
public:
    explicit StoreFailure(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

template <class Items, class StoreOne> int ExtractorBase::storeEach(const Items& items, StoreOne&& storeOne)
{
    beginStore();
    int stored = 0;
    try {
        for (const auto& item : items) {
            try {
                if (storeOne(item))
                    ++stored;
            } catch (const StoreFailure&) {
                throw;
            } catch (const std::exception&) {
                // A candidate that fails is dropped; the others go on.
            }
        }
        endStore();
    } catch (...) {
        abortStore();
        throw;
    }
    return stored;
}

// The run was stopped while a page of it was being handled.
struct RunStopped : std::exception
{
    const char* what() const noexcept override { return "stopped"; }
};

// The text of an ad made fit for one stored line: a lone line feed counts as
// CR LF, which the analysis turns into a space.
QString withCrLf(const QString& text);

// What a run says of the texts it skipped as too long to be ads: a sentence
// for the status line, and the short form for a line of counts
// ("пропущено длиннее 32767 знаков: 2").
QString skippedLongText(int count);
QString skippedLongShort(int count);

// The rows the upkeep at the end of a run fills: those stamped addTime and
// those never filled (Model is empty only until the first fill).
QString unfilledAdsCondition(const QString& addTime);

// The hint that asks for a new starting address.
QString newStartHint();
