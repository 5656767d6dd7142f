#pragma once

#include "extract/ExtractorBase.h"

#include <QStringList>

// The any-page extractor: counts the table cells, or failing those the
// paragraphs, that read as car-sale ads; on Start stores them and, when
// asked, walks the numbered pages.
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
    QString adTag() const { return m_adTag; }
    int pageNumber() const { return m_page; }

    // The candidates' ad texts (trimmed, line breaks as CR LF) among the
    // elements tagged tag: inner text of at least 30 characters and no table
    // inside.
    static QStringList candidates(const PageSnapshot& doc, const QString& tag);
    // The same texts of a text file's lines, without a page: each line as
    // the paragraph of its converted page reads (textLinesToHtml).
    static QStringList lineCandidates(const QStringList& lines);
    // The Newspaper value of a page: the text file's path for a converted
    // file, the path of a local page, else the host (at most 30 characters).
    static QString sourceName(const QString& address, const QString& textFilePath);

    // Counts the candidates holding an ad, over "TD" and failing those "P";
    // sets adTag.
    int countAds(const PageSnapshot& doc);
    // Stores the ads of the page under the run's stamp (set first with
    // setAddTime or by a run); returns the number the database accepted.
    int storeAds(const PageSnapshot& doc);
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

    QString m_adTag = QStringLiteral("TD");
    QString m_textFilePath;
    int m_page = 1;
};

// The closing hint of the any-page tab.
QString urlNewStartHint();
