#pragma once

#include "extract/ExtractorBase.h"
#include "extract/ListingWalk.h"
#include "extract/PageRecords.h"

#include <QStringList>

// The any-page extractor: finds the records of a page that read as car-sale
// ads (cards, table rows, posts, the main block of a page of one ad), counts
// them, and on Start stores each card's whole text with its own link; when
// asked, it walks the listing's further pages.
class AnyPageExtractor : public ExtractorBase
{
public:
    explicit AnyPageExtractor(ExtractorHost* host);

    void startExtraction() override;

    // True once a run has ended on the page shown; the window clears it when
    // the browser begins to navigate to a real address.
    bool extractionComplete = false;
    void setExtractionComplete(bool complete) override { extractionComplete = complete; }

    // The text file a converted page (tempHtmlPath) came from, for a caller
    // without a window; with a window its address box tells. A web address
    // here is a plain-text answer that was converted the same way.
    void setTextFilePath(const QString& path) { m_textFilePath = path; }
    // The tag of the elements that hold the ads of the page counted last.
    QString adTag() const { return m_adTag; }
    int pageNumber() const { return m_page; }

    // The texts of a text file's lines, without a page: each line as the
    // paragraph of its converted page reads (textLinesToHtml).
    static QStringList lineCandidates(const QStringList& lines);
    // The Newspaper value of a page: the text file's path for a converted
    // file, the path of a local page, else the host (at most 30 characters).
    static QString sourceName(const QString& address, const QString& textFilePath);

    // Whether a record's text reads as a car-sale ad.
    static bool readsAsAd(const QString& text);
    // The records of doc that read as car-sale ads.
    static QList<PageRecord> records(const PageSnapshot& doc);
    // The text stored for a record: its card text, with the facts of the
    // page's structured data put in front when the analysis would read the
    // card otherwise.
    static QString adTextOf(const PageRecord& record, const QString& source);

    // Counts the ads of doc; sets adTag.
    int countAds(const PageSnapshot& doc);
    // Stores records of the page doc under the run's stamp (set first with
    // setAddTime or by a run); returns the number the database accepted.
    // The others are the page's repeats (lastRepeats).
    int storeRecords(const PageSnapshot& doc, const QList<PageRecord>& records);
    int storeAds(const PageSnapshot& doc) { return storeRecords(doc, records(doc)); }
    int lastRepeats() const { return m_lastRepeats; }
    // countAds and storeAds of a text file's lines (lineCandidates) read
    // without a page: origin is the file's path, or the address of a
    // plain-text web page.
    int countLineAds(const QStringList& texts) const;
    int storeLineAds(const QStringList& texts, const QString& origin);
    void setAddTime(const QString& addTime) { m_addTime = addTime; }

protected:
    void handlePage(const PageSnapshot& doc, bool tabWasClicked) override;
    void endRunAfterFailedLoad() override;
    QString contextName() const override { return QStringLiteral("CUrl.DocumentComplete"); }

private:
    int countTexts(const QStringList& texts) const;
    int storeTexts(const QStringList& texts, const QString& source, const QString& sourceUrl);
    // Ends the run with its counts on the status line.
    void finish();

    QString m_adTag = QStringLiteral("TD");
    QString m_textFilePath;
    int m_page = 1;
    int m_lastRepeats = 0;
    int m_found = 0;
    int m_repeats = 0;
    bool m_walkAll = false;
    ListingWalk m_walk;
};

// The closing hint of the any-page tab.
QString urlNewStartHint();

// "найдено F, сохранено S, повторов R, страниц P": the counts of a reading.
QString readingCountsText(int found, int stored, int repeats, int pages);
