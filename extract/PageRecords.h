#pragma once

#include "extract/PageSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Finding the ads of a page as records, from its snapshot alone. A record is
// the smallest element that holds one whole ad: one of a set of sibling
// blocks of the same structure (tag and class, hashed class suffixes set
// aside) of which at least two hold a car-sale text, a table row whose cells
// together make the ad, a post of a thread, or the main block of a page
// showing one ad.

// What the page's structured data (JSON-LD or microdata) says of one ad, in
// the analysis' terms: digits for the numbers, "руб", "$" or "евро".
struct AdFacts
{
    QString price;
    QString currency;
    QString year;
    QString km;
    bool isEmpty() const { return price.isEmpty() && currency.isEmpty() && year.isEmpty() && km.isEmpty(); }
};

struct PageRecord
{
    int element = -1; // the record's element in the snapshot
    QString text;     // the record's visible parts in page order, joined as one ad
    QString title;    // the first of those parts (the card's title); empty when there is one part
    QString link;     // the absolute address of the record's own link; empty when it has none
    QString cityCode; // the telephone code of a city its place names; empty when none
    AdFacts facts;
};

// Whether a text reads as a car-sale ad.
using AdTest = std::function<bool(const QString&)>;

// The page's records in document order. isAd tells a car-sale ad; isCar,
// when given, a text that offers a car without a telephone, which counts
// among a set of records that isAd found.
QList<PageRecord> findRecords(const PageSnapshot& doc, const AdTest& isAd, const AdTest& isCar = {});

// The signature by which sibling records are told alike: the tag and the
// first class with a hashed or numbered suffix dropped ("DIV.Card_root").
QString elementSignature(const PageElement& e);

// The telephone code of the first city named in text ("Санкт-Петербург"
// gives "812"); empty when none.
QString cityCodeOf(const QString& text);

// The facts of the structured data of doc that belong to a record with the
// given link and text (an empty result when none does).
AdFacts structuredFacts(const PageSnapshot& doc, int element, const QString& link, const QString& text);

// How to reach the next page of a listing.
struct NextPage
{
    enum class Kind { None, Click, Load };
    Kind kind = Kind::None;
    int element = -1; // Click: the element to click (a link, a button, a form's button)
    QString url;      // Load: the address to load; for a link clicked, where it leads when known
};

// The way on from page number page of a listing: a link marked rel="next",
// one captioned "Следующая", "Далее", "Вперёд", "След.", "›", "»" and the
// like, a link or button captioned with the next page's number (alone or as
// "Страница N"), a link to the same address with a page parameter one up, or
// a form button "Следующие …".
NextPage findNextPage(const PageSnapshot& doc, int page);

// A button or link that adds more records to the list ("Показать ещё");
// -1 when none.
int findMoreButton(const PageSnapshot& doc);
