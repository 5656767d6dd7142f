#pragma once

#include "extract/PageRecords.h"

#include <QSet>
#include <QString>

#include <functional>

class QWebEnginePage;

// The bounds of reading a listing, from the settings "Extract"/"MaxPages"
// (100 unless set) and "Extract"/"MaxAds" (2,000 unless set).
int maxListingPages();
int maxListingAds();

// Waits until the page shown has stopped changing (no element added or
// removed and no text changed for quietMs), at most maxMs. stop, when given,
// is asked between looks and ends the wait early. Returns whether it settled.
bool waitForSettledPage(QWebEnginePage* page, int quietMs = 200, int maxMs = 5000,
                        const std::function<bool()>& stop = {});

// The records of the page shown once a list built by its scripts has
// settled; with expand, "Показать ещё" is pressed (or, with scroll, the page
// is scrolled to its end) until no new records come or maxAds are there.
// Each record is given once, in the order it appeared. doc is the page's
// snapshot taken after the load and becomes the last one read.
// find gives the records of a snapshot.
using RecordFinder = std::function<QList<PageRecord>(const PageSnapshot&)>;
QList<PageRecord> readListing(QWebEnginePage* page, PageSnapshot& doc, const RecordFinder& find, bool expand,
                              bool scroll, int maxAds, const std::function<bool()>& stop = {});

// The guard of a walk over a listing's pages: a page whose address was seen
// before or that brings no new record ends it, and so does the bound.
class ListingWalk
{
public:
    explicit ListingWalk(int maxPages = maxListingPages()) : m_maxPages(maxPages) {}
    // Notes a page read: returns the records not met before in the walk.
    QList<PageRecord> notePage(const QString& url, const QList<PageRecord>& records);
    // Whether the walk may go on to the page at url.
    bool mayGoTo(const QString& url) const;
    int pages() const { return m_pages; }
    bool atBound() const { return m_pages >= m_maxPages; }
    int maxPages() const { return m_maxPages; }
    bool lastPageWasNew() const { return m_lastNew > 0; }

private:
    int m_maxPages;
    int m_pages = 0;
    int m_lastNew = 0;
    QSet<QString> m_urls;
    QSet<QString> m_texts;
};

// "Достигнут предел числа страниц: N." for the status line and the CLI.
QString pageBoundText(int maxPages);
