#pragma once

#include "extract/AnyPageExtractor.h"
#include "extract/HeadlessHost.h"
#include "extract/HeadlessPage.h"
#include "db/AdStore.h"

#include <QObject>
#include <QString>

class AdDatabase;
class QWebEnginePage;
class QWebEngineProfile;

// What one run of a watched page did.
struct WatchOutcome
{
    int found = 0;           // ads counted on the pages read
    int stored = 0;          // of them, the new ones the database took
    int skipped = 0;         // texts too long to be ads, not stored
    QString error;           // why the run failed; empty when it went well
    QString addTime;         // the run's stamp; empty when no page got as far as storing
    qint64 lastIdBefore = 0; // the highest ad ID before the run: its new ads are above it
    bool abandoned = false;  // given up before any page was stored: the watch was not run
};

// Reads a watched page as the any-page extractor does, in a page of its own
// that nobody sees (a private profile, nothing of it kept; a new page for
// each run, bounded in time and size as HeadlessPage is): loads the
// address, counts and stores its ads in one transaction per page under one
// stamp for the run, and with allPages follows the listing's further pages. Nothing
// reaches the status line while it stores. One run at a time; finished
// comes once per start, failures included.
class PageWatch : public QObject
{
    Q_OBJECT
public:
    // db: the database the runs store into (not owned, outlives the watch).
    explicit PageWatch(AdDatabase& db, QObject* parent = nullptr);
    ~PageWatch() override;

    void start(const QString& url, bool allPages);
    bool isRunning() const { return m_running; }
    // The page under way is loaded and stored, then the run ends (no further
    // numbered page). For a stop asked from outside (SIGTERM).
    void finishAfterPage() { m_lastPage = true; }
    // Gives the run up at once (finished says abandoned), or when a page of
    // it is stored already ends it with what was stored. For the user's own
    // run, which comes first.
    void abandon();
    // How long a page may take to load (60 s unless set) and how big it may be.
    void setLoadTimeout(int ms) { m_browser.setLoadTimeout(ms); }
    void setMaxPageBytes(qint64 bytes) { m_browser.setMaxBytes(bytes); }
    // The page of the run under way (or of the last run).
    QWebEnginePage* page() const { return m_browser.page(); }

signals:
    void finished(const WatchOutcome& outcome);

private:
    void load(const QString& url);
    void loaded(HeadlessPage::Result result);
    void handlePage();
    // Ends the run; finished follows at once or (for a run that was read) in
    // the next turn of the event loop, the run counting as under way until then.
    void finish(const QString& error = QString(), bool atOnce = false);

    AdDatabase& m_db;
    QWebEngineProfile* m_profile = nullptr;
    HeadlessPage m_browser;
    AdStore m_store;
    HeadlessHost m_host;
    AnyPageExtractor m_extractor;
    ListingWalk m_walk;
    WatchOutcome m_outcome;
    QString m_dbName; // the database the run stores into; another one open means abandon
    int m_pageNumber = 1;
    bool m_allPages = false;
    bool m_running = false;
    bool m_lastPage = false;
    bool m_finishing = false; // finished is on its way
    int m_generation = 0;     // bumped when a run ends: late events of it are dropped
};

Q_DECLARE_METATYPE(WatchOutcome)
