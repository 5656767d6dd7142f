#pragma once

#include "extract/ExtractorBase.h"

#include <QStringList>
#include <QVariant>

// The extractor of the first newspaper's site: hints on the way to the
// search form, then on Start it submits the form, ticks each result list,
// stores the full texts and pages on ten ads at a time until the site's total.
class IzrukExtractor : public ExtractorBase
{
public:
    explicit IzrukExtractor(ExtractorHost* host);

    void startExtraction() override;

    QString cityCode() const { return m_cityCode; }
    int startPos() const { return m_startPos; }
    QString firstListUrl() const { return m_firstListUrl; }

    // Page rules, on snapshots. PageRule: the first state-0 rule (1 to 10)
    // that applies to the page.
    static int pageRule(const PageSnapshot& doc);
    static bool isServerProblem(const PageSnapshot& doc);
    // The ad texts of a full-text page, line breaks turned into spaces.
    static QStringList adTexts(const PageSnapshot& doc);
    // The date of the " Опубликовано: dd.mm.yy" note as "YYYY-MM-DD"; a null
    // QVariant when there is none or it names no real date.
    static QVariant pubDateFromText(const QString& sAd);
    // The telephone code of the city the title names; empty when none.
    static QString cityCodeFromTitle(const QString& sTitle);

protected:
    void handlePage(const PageSnapshot& doc, bool tabWasClicked) override;
    void endRunAfterFailedLoad() override;
    QString contextName() const override { return QStringLiteral("CIzruk.DocumentComplete"); }

private:
    int storeAds(const PageSnapshot& doc);

    QString m_firstListUrl;
    QString m_cityCode;
    int m_startPos = 0;
};
