#pragma once

#include "extract/ExtractorHost.h"

// The host of an extractor that runs on one page with no window around it
// (the command-line import, the benchmarks): no buttons, no tabs, no grid.
class HeadlessHost : public ExtractorHost
{
public:
    // page: not owned; every tab name gets it.
    explicit HeadlessHost(QWebEnginePage* page) : m_page(page) {}
    void setStartButtonStyle(const QString&, int, bool) override {}
    bool isStartMode(const QString&) const override { return false; }
    void setStartButtonEnabled(const QString&, bool) override {}
    void setTabsEnabled(bool) override {}
    QWebEnginePage* page(const QString&) const override { return m_page; }
    void refreshGrid() override {}

private:
    QWebEnginePage* m_page;
};
