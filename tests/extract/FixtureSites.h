#pragma once

#include "tests/support/FixtureServer.h"

#include <QString>

// The two newspaper sites as the extractors meet them, served by a fixture
// server: just the pages and fields the extractors read, nothing else.

// The first site. Root: the server's base address; the start page is
// "/russian/". The search finds `total` ads; each result list shows ten with
// check boxes, and the full-text page shows only the ticked ones. With
// `busyFullText` the full-text page answers with the site's overload text.
struct IzrukSite
{
    int total = 25;
    bool busyFullText = false;
    bool withoutTotal = false; // result lists lack "N_TOTAL"
    bool failFullText = false; // the full-text page answers with an HTTP error
    int failFullTextAt = 0;    // ...from the full-text page of this number on (1 = the first)
    int listPages = 0;         // result lists served
    int fullTextPages = 0;     // full-text pages served
    void install(FixtureServer& server);
    // The ad with number n (1-based), as the full-text page shows it.
    static QString adText(int n);
};

// The second site. Root: the server's base address; the forms are
// "/find/form/?THEME=06-211" and "…06-212". Result pages show "SHOW" ads each
// (20 when absent) with numbered links; `total` 0 gives the nothing-found page.
struct ChanceSite
{
    int total = 150;
    int failPage = 0; // this result page answers with an HTTP error
    QList<int> shown; // "SHOW" of every result page served
    void install(FixtureServer& server);
    static QString adText(int n);
};
