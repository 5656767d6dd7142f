#pragma once

#include "extract/ExtractorBase.h"

#include <QList>
#include <QVariant>

// The extractor of the second newspaper's site: recognises the search form
// (and presets it to 100 ads a page); on Start it submits the form and
// stores every result row, following the numbered pages.
class ChanceExtractor : public ExtractorBase
{
public:
    // sRoot: the site's root address ("http://www.host"); the host is the
    // root without its scheme and a leading "www.".
    ChanceExtractor(ExtractorHost* host, const QString& sRoot);

    void startExtraction() override;
    int pageNumber() const { return m_page; }

    struct Row
    {
        QString adText; // the first line of the ad cell
        QString adCell; // the whole ad cell
        QString priceCell;
    };
    // Page rules, on snapshots.
    static QString hostOf(const QString& sRoot);
    // The title of the site's form and result pages: the host in capitals
    // somewhere before "Найти объявление".
    static bool isFormTitle(const QString& sTitle, const QString& sHost);
    // The rows of a result page: a check box's parent's parent with a
    // non-empty ad cell (cell 1).
    static QList<Row> rows(const PageSnapshot& doc);
    // Rewrites a prepared ad text: leading number, heading, telephone notes.
    static QString rewriteAd(const QString& sPrepared);
    // The date in the last line of the ad cell as "YYYY-MM-DD"; null when none.
    static QVariant pubDateFromCell(const QString& sCell, const QDate& today);
    // The price of the price cell when it is a number of more than one
    // character (currency "$"); null otherwise.
    static QVariant priceFromCell(const QString& sCell);

protected:
    void handlePage(const PageSnapshot& doc, bool tabWasClicked) override;
    void endRunAfterFailedLoad() override;
    QString contextName() const override { return QStringLiteral("CChance.DocumentComplete"); }

private:
    int storeAds(const PageSnapshot& doc);

    QString m_host;
    int m_page = 1;
};
