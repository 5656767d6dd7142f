#pragma once

#include "extract/ExtractorHost.h"

// The host of an extractor that runs on one page with no window around it
// (the command-line import, the benchmarks): no buttons, no tabs, no grid.
class HeadlessHost : public ExtractorHost
{
public:
    // page: not owned; every tab name gets it. store: not owned.
    HeadlessHost(QWebEnginePage* page, AdStore& store) : m_page(page), m_store(store) {}
    // Another page takes the place of the one before (a new one for each address).
    void setPage(QWebEnginePage* page) { m_page = page; }
    void setStartButtonStyle(const QString&, int, bool) override {}
    bool isStartMode(const QString&) const override { return false; }
    void setStartButtonEnabled(const QString&, bool) override {}
    void setTabsEnabled(bool) override {}
    QWebEnginePage* page(const QString&) const override { return m_page; }
    void refreshGrid() override {}
    AdStore& adStore() override { return m_store; }

private:
    QWebEnginePage* m_page;
    AdStore& m_store;
};
