/*
 * Reads the ad records of a listing page that scripts may still be filling, and keeps account of
 * the pages already walked. readListing compares short probes of the page to learn when it has
 * changed and settled, then takes a snapshot and collects records, pressing a "more" button or
 * scrolling if asked to. ListingWalk works across pages: notePage records a page and returns its
 * unseen records, and mayGoTo then judges the next address by that. The waits run nested event
 * loops, so other events of the program are handled in the meantime.
 */
#include "extract/ListingWalk.h"

#include "db/UserSettings.h"
#include "extract/WebDocument.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineScript>

#include <memory>

namespace {

// Text that is not a number, zero and negative values all give the fallback, so a bad setting
// cannot turn a bound off.
int setting(const char* key, int fallback)
{
    bool ok = false;
    const int n = UserSettings::instance().value(QStringLiteral("Extract"), QLatin1String(key)).trimmed().toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// Shared by probe and its callback, because the answer may come after probe has timed out and
// returned. The loop pointer is then null and the late answer touches nothing that is gone.
struct ProbeAnswer
{
    bool done = false;
    QString value;
    QPointer<QEventLoop> loop;
};

// What changes when a script adds to the page: its number of elements and
// the length of its text. Empty when the page did not answer.
QString probe(QWebEnginePage* page, int timeoutMs = 5000)
{
    if (!page)
        return {};
    auto answer = std::make_shared<ProbeAnswer>();
    QEventLoop loop;
    answer->loop = &loop;
    // An answer looks like "120:4500". A change that keeps both numbers, such as one word replaced
    // by another of the same length, goes unnoticed.
    page->runJavaScript(QStringLiteral("document.getElementsByTagName('*').length + ':' + "
                                       "(document.body ? document.body.textContent.length : 0)"),
                        QWebEngineScript::ApplicationWorld, [answer](const QVariant& v) {
                            answer->value = v.toString();
                            answer->done = true;
                            if (answer->loop)
                                answer->loop->quit();
                        });
    // If the answer has already come there is nothing to wait for, and the loop would only run
    // until the timer.
    if (!answer->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    answer->loop = nullptr;
    return answer->done ? answer->value : QString();
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Waits for the page to change from before, at most maxMs.
bool waitForChange(QWebEnginePage* page, const QString& before, int maxMs, const std::function<bool()>& stop)
{
    QElapsedTimer clock;
    clock.start();
    // The limit is checked between probes, so a slow answer can make the wait longer than maxMs.
    while (clock.elapsed() < maxMs) {
        if (stop && stop())
            return false;
        pause(40);
        const QString now = probe(page);
        if (now.isEmpty())
            return false;
        if (now != before)
            return true;
    }
    return false;
}

} // namespace

int maxListingPages()
{
    return setting("MaxPages", 100);
}

int maxListingAds()
{
    return setting("MaxAds", 2000);
}

QString pageBoundText(int maxPages)
{
    return QStringLiteral("Достигнут предел числа страниц: ") + QString::number(maxPages) +
           QStringLiteral(". Переходы по страницам остановлены.");
}

// True once the probes have stayed the same for quietMs. With 200, a change seen at 90 ms starts
// the count anew, and the page is settled at the first equal probe from 290 ms on. False on a
// stop, no answer or the end of maxMs.
bool waitForSettledPage(QWebEnginePage* page, int quietMs, int maxMs, const std::function<bool()>& stop)
{
    QElapsedTimer clock;
    clock.start();
    QString last = probe(page);
    if (last.isEmpty())
        return false;
    qint64 stableSince = clock.elapsed();
    while (clock.elapsed() < maxMs) {
        if (stop && stop())
            return false;
        pause(40);
        const QString now = probe(page);
        if (now.isEmpty())
            return false;
        if (now != last) {
            last = now;
            stableSince = clock.elapsed();
        } else if (clock.elapsed() - stableSince >= quietMs) {
            return true;
        }
    }
    return false;
}

// doc is both input and result: it is replaced by each later valid snapshot, and the button's
// index is looked up in it. Records with a text already taken are dropped, and at most maxAds are
// returned.
QList<PageRecord> readListing(QWebEnginePage* page, PageSnapshot& doc, const RecordFinder& find, bool expand,
                              bool scroll, int maxAds, const std::function<bool()>& stop)
{
    QList<PageRecord> out;
    QSet<QString> texts;
    auto take = [&](const PageSnapshot& snap) {
        int added = 0;
        for (const PageRecord& r : find(snap))
            if (!texts.contains(r.text) && out.size() < maxAds) {
                texts.insert(r.text);
                out << r;
                ++added;
            }
        return added;
    };
    // A list built after the load: read once it has settled; a page that
    // shows no record yet is given a few seconds for its list to come.
    QElapsedTimer clock;
    clock.start();
    const QString before = probe(page);
    waitForSettledPage(page, 200, 5000, stop);
    if (!before.isEmpty() && probe(page) != before) {
        const PageSnapshot again = takeSnapshot(page);
        if (again.valid)
            doc = again;
    }
    take(doc);
    while (out.isEmpty() && clock.elapsed() < 3000 && !(stop && stop())) {
        // The 3000 ms count from the start of the function: if settling took 1200, at most 1800
        // are left for this wait.
        if (!waitForChange(page, probe(page), static_cast<int>(3000 - clock.elapsed()), stop))
            break;
        waitForSettledPage(page, 200, 5000, stop);
        const PageSnapshot again = takeSnapshot(page);
        if (!again.valid)
            break;
        doc = again;
        take(doc);
    }
    if (!expand)
        return out;
    bool scrolling = false;
    while (out.size() < maxAds && !(stop && stop())) {
        const int more = findMoreButton(doc);
        // Probed before the click or scroll; taken afterwards, it could already hold the new
        // records, and the wait would see no change.
        const QString now = probe(page);
        if (more >= 0) {
            if (runActions(page, {PageAction{PageAction::Kind::Click, more, {}}}) < 1)
                break;
        } else if (scroll && !out.isEmpty()) {
            scrolling = true;
            if (runActions(page, {PageAction{PageAction::Kind::ScrollToEnd, -1, {}}}) < 1)
                break;
        } else {
            break;
        }
        // A button is answered within a few seconds; an endless list adds as it is scrolled to.
        if (!waitForChange(page, now, scrolling ? 800 : 5000, stop))
            break;
        waitForSettledPage(page, 200, 5000, stop);
        const PageSnapshot next = takeSnapshot(page);
        if (!next.valid)
            break;
        doc = next;
        // A page can change without bringing a new record; going on would then repeat the same
        // step without end.
        if (take(doc) == 0)
            break;
    }
    return out;
}

QList<PageRecord> ListingWalk::notePage(const QString& url, const QList<PageRecord>& records)
{
    ++m_pages;
    // The fragment is dropped, so "list?p=2#top" and "list?p=2" count as one page.
    m_urls.insert(QUrl(url).adjusted(QUrl::RemoveFragment).toString());
    QList<PageRecord> fresh;
    for (const PageRecord& r : records)
        if (!m_texts.contains(r.text)) {
            m_texts.insert(r.text);
            fresh << r;
        }
    // Kept for mayGoTo: of 20 records with 5 seen on earlier pages, 15 are new and the walk may go
    // on.
    m_lastNew = static_cast<int>(fresh.size());
    return fresh;
}

bool ListingWalk::mayGoTo(const QString& url) const
{
    // A page with nothing new ends the walk even if the next address is unseen, as when a site
    // repeats its last page under higher numbers.
    if (atBound() || m_lastNew == 0)
        return false;
    // An empty address cannot be compared with those visited, so only the two checks above limit
    // it.
    return url.isEmpty() || !m_urls.contains(QUrl(url).adjusted(QUrl::RemoveFragment).toString());
}
