/*
 * Carries a run from an address to a WatchOutcome in steps of the event loop. start resets the
 * run's state and calls load; the browser's result arrives in loaded, which leaves the reading to
 * handlePage a moment later. handlePage stores the page and either sends the browser on, so that
 * loaded comes round again, or ends the run through finish. m_running and m_finishing tell whether
 * a run is open or only its report is due, and m_generation lets a delayed step see that the run
 * it belonged to is over.
 */
#include "watch/PageWatch.h"

#include "db/AdDatabase.h"
#include "interaction/UserIo.h"
#include "extract/ExtractDates.h"
#include "extract/ListingWalk.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"

#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// An empty table gives one row holding NULL, which reads as 0, the same as a failed query; any
// positive ID then counts as new.
qint64 highestAdId(AdDatabase& db)
{
    QSqlQuery q(db.connection());
    return q.exec(QStringLiteral("SELECT MAX(ID) FROM tblAd")) && q.next() ? q.value(0).toLongLong() : 0;
}

} // namespace

PageWatch::PageWatch(AdDatabase& db, QObject* parent)
    : QObject(parent), m_db(db), m_profile(new QWebEngineProfile(this)), m_browser(m_profile), m_store(db),
      m_host(m_browser.page(), m_store), m_extractor(&m_host)
{
    qRegisterMetaType<WatchOutcome>();
    // Each run asks the site again: a copy kept from the last run would hide the new ads.
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    // The host works on a page pointer it was given, so it has to follow when the browser swaps
    // its page.
    connect(&m_browser, &HeadlessPage::pageReplaced, this, [this](QWebEnginePage* page) { m_host.setPage(page); });
    connect(&m_browser, &HeadlessPage::finished, this, &PageWatch::loaded);
}

PageWatch::~PageWatch()
{
    ++m_generation;
}

// Ignored while a run is open, which includes the turn in which its report is still due. A slot of
// finished may call it, as m_running is cleared before the signal.
void PageWatch::start(const QString& url, bool allPages)
{
    if (m_running)
        return;
    m_running = true;
    m_outcome = WatchOutcome();
    m_allPages = allPages;
    m_lastPage = false;
    m_pageNumber = 1;
    m_walk = ListingWalk();
    m_dbName = m_db.filePath();
    m_extractor.setAddTime(QString());
    load(url);
}

void PageWatch::abandon()
{
    if (!m_running)
        return;
    if (m_finishing)
        return; // ended already; its outcome is on its way
    m_browser.stop();
    // The stamp is set just before the first storing, so without one there is nothing to report.
    if (!m_outcome.addTime.isEmpty()) {
        finish(); // ends with the pages stored so far
        return;
    }
    m_outcome.abandoned = true;
    // Reports before abandon returns, so the caller can begin its own run straight after.
    finish(QString(), true);
}

void PageWatch::load(const QString& url)
{
    const QUrl address = QUrl::fromUserInput(url);
    if (!address.isValid()) {
        finish(QStringLiteral("Неверный адрес страницы."));
        return;
    }
    if (!isReadableAddress(address)) {
        finish(unreadableAddressText(url));
        return;
    }
    m_browser.load(address);
}

void PageWatch::loaded(HeadlessPage::Result result)
{
    if (!m_running || m_finishing)
        return;
    switch (result) {
    case HeadlessPage::Result::Loaded:
        break;
    case HeadlessPage::Result::TimedOut:
        finish(QStringLiteral("Страница не загрузилась за отведённое время."));
        return;
    case HeadlessPage::Result::TooBig:
        finish(pageTooBigText(m_browser.maxBytes()));
        return;
    case HeadlessPage::Result::Failed:
        // handlePage raises m_pageNumber before it moves on, so the number is that of the page
        // that failed: 3 when the third did not load.
        finish(m_pageNumber == 1 ? QStringLiteral("Страница не загрузилась.")
                                 : QStringLiteral("Страница %1 не загрузилась.").arg(m_pageNumber));
        return;
    }
    // The page is read once control is back in the event loop: inside the
    // browser's signal it would not answer.
    const int generation = m_generation;
    // m_running alone would not do: a new run may have begun within the delay, and only the
    // generation tells the two apart.
    QTimer::singleShot(1, this, [this, generation] {
        if (generation == m_generation && m_running)
            handlePage();
    });
}

void PageWatch::handlePage()
{
    const int generation = m_generation;
    const PageSnapshot doc = takeSnapshot(m_browser.page());
    if (generation != m_generation || !m_running)
        return; // given up meanwhile
    if (!doc.valid) {
        finish(QStringLiteral("Не удалось прочитать страницу %1.").arg(m_pageNumber));
        return;
    }
    PageSnapshot shown = doc;
    const bool scroll = findNextPage(shown, m_pageNumber).kind == NextPage::Kind::None;
    // What the run may still take: with a limit of 500 and 480 found, 20. The later qMax keeps a
    // count past the limit from passing a negative number on.
    const int room = maxListingAds() - m_outcome.found;
    const auto givenUp = [this, generation] { return generation != m_generation || !m_running; };
    const QList<PageRecord> read =
        readListing(m_browser.page(), shown, AnyPageExtractor::records, room > 0, scroll, qMax(room, 0), givenUp);
    if (givenUp())
        return;
    const QList<PageRecord> fresh = m_walk.notePage(shown.url, read);
    const int count = static_cast<int>(fresh.size());
    // Nothing fresh on page 1 is an error; on a later page it is the ordinary end of the listing.
    if (count == 0) {
        if (m_pageNumber == 1)
            finish(QStringLiteral("Не удалось найти ни одного объявления на данной странице."));
        else
            finish();
        return;
    }
    if (!m_db.isOpen() || m_db.filePath() != m_dbName) {
        // Another database was opened meanwhile: this one's watch waits for it.
        if (m_outcome.addTime.isEmpty())
            m_outcome.abandoned = true;
        finish();
        return;
    }
    m_outcome.found += count;
    try {
        QuietUserIoScope quiet;
        // Once per run and before the first storing: if the highest ID is 1200 and two pages add
        // 1201 to 1230, lastIdBefore must stay 1200 for all 30 to count as new.
        if (m_outcome.addTime.isEmpty()) {
            m_outcome.addTime = addTimeText(ExtractorBase::now());
            m_outcome.lastIdBefore = highestAdId(m_db);
            m_extractor.setAddTime(m_outcome.addTime);
        }
        // The extractor's count runs on across pages, so only the difference belongs to this one:
        // 7 before and 9 after adds 2.
        const int skippedBefore = m_extractor.skippedCount();
        m_outcome.stored += m_extractor.storeRecords(shown, fresh); // one transaction per page
        m_outcome.skipped += m_extractor.skippedCount() - skippedBefore;
    } catch (const StoreFailure& e) {
        finish(e.text());
        return;
    } catch (const std::exception& e) {
        finish(QString::fromUtf8(e.what()));
        return;
    }
    NextPage next;
    if (m_allPages && !m_lastPage && m_outcome.found < maxListingAds())
        next = findNextPage(shown, m_pageNumber);
    if (next.kind == NextPage::Kind::None || !m_walk.mayGoTo(next.url)) {
        finish(); // the bound of pages ends a watch's run as its last page does
        return;
    }
    ++m_pageNumber;
    if (next.kind == NextPage::Kind::Load) {
        m_browser.load(QUrl(next.url));
        return;
    }
    // The click runs inside follow and succeeds when at least one action was carried out; the page
    // it brings then arrives in loaded like any other.
    if (!m_browser.follow([this, next] {
            return runActions(m_browser.page(), {PageAction{PageAction::Kind::Click, next.element, {}}}) >= 1;
        }))
        finish(QStringLiteral("Не удалось перейти к странице %1.").arg(m_pageNumber));
}

void PageWatch::finish(const QString& error, bool atOnce)
{
    if (!m_running || m_finishing)
        return;
    m_browser.stop();
    ++m_generation;
    m_outcome.error = error;
    // A slot of finished may start the next run, which resets m_outcome; the copy keeps the
    // reported values intact.
    const WatchOutcome outcome = m_outcome;
    auto report = [this, outcome] {
        m_running = false;
        m_finishing = false;
        emit finished(outcome);
    };
    if (atOnce) {
        report();
        return;
    }
    // What follows a run (the fill above all) gets an event-loop turn of its
    // own, apart from the storing: the window answers in between.
    m_finishing = true;
    QTimer::singleShot(0, this, report);
}
