#pragma once

#include <QString>

class AdStore;
class QWebEnginePage;

// What the main window gives the extractors. Tab names: "Izruk", "Chance", "URL".
class ExtractorHost
{
public:
    virtual ~ExtractorHost() = default;
    // buttonStyle 1: start mode (tooltip "Начать извлечение"); 2: stop mode (tooltip "Остановить").
    virtual void setStartButtonStyle(const QString& tab, int buttonStyle, bool enabled) = 0;
    // Whether the tab's Start button is in start mode (told by its tooltip).
    virtual bool isStartMode(const QString& tab) const = 0;
    virtual void setStartButtonEnabled(const QString& tab, bool enabled) = 0;
    virtual void setTabsEnabled(bool enabled) = 0;
    // The tab's browser page; never null while the window lives.
    virtual QWebEnginePage* page(const QString& tab) const = 0;
    // Re-reads the ads of the ad browser (adBrowser.Refresh).
    virtual void refreshGrid() = 0;
    // The text of the tab's address box (the window puts a loaded page's address there).
    virtual QString addressText(const QString& tab) const
    {
        (void)tab;
        return {};
    }
    // The path of the text file that the any-page tab converted and shows; empty when none.
    virtual QString urlTextFile() const { return {}; }
    // Where the extractors store the ads they find.
    virtual AdStore& adStore() = 0;
};
