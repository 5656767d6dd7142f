#pragma once

#include "extract/ExtractorBase.h"

#include <QStringList>
#include <QVariant>

// The extractor of the first newspaper's site: hints on the way to the
// search form, then on Start it submits the form, ticks each result list,
// stores the full texts and pages on ten ads at a time until the site's total.
class CIzruk : public ExtractorBase
{
public:
    explicit CIzruk(ExtractorHost* host);

    void StartExtraction() override;

    QString CityCode() const { return m_cityCode; }
    int StartPos() const { return m_startPos; }
    QString FirstListUrl() const { return m_firstListUrl; }

    // Page rules, on snapshots. PageRule: the first state-0 rule (1 to 10)
    // that applies to the page.
    static int PageRule(const PageSnapshot& doc);
    static bool IsServerProblem(const PageSnapshot& doc);
    // The ad texts of a full-text page, line breaks turned into spaces.
    static QStringList AdTexts(const PageSnapshot& doc);
    // The date of the " Опубликовано: dd.mm.yy" note as "YYYY-MM-DD"; a null
    // QVariant when there is none or it names no real date.
    static QVariant PubDateFromText(const QString& sAd);
    // The telephone code of the city the title names; empty when none.
    static QString CityCodeFromTitle(const QString& sTitle);

protected:
    void HandlePage(const PageSnapshot& doc, bool tabWasClicked) override;
    void EndRunAfterFailedLoad() override;
    QString ContextName() const override { return QStringLiteral("CIzruk.DocumentComplete"); }

private:
    int StoreAds(const PageSnapshot& doc);

    QString m_firstListUrl;
    QString m_cityCode;
    int m_startPos = 0;
};
