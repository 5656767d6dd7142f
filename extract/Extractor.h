#pragma once

#include <QString>

// The protocol between the main window and the extractor of one browser tab.
class Extractor
{
public:
    virtual ~Extractor() = default;
    // The user pressed Start in start mode.
    virtual void startExtraction() = 0;
    // Ends the run (or marks that none is under way): state 0, button in start mode and disabled, tabs enabled.
    virtual void endExtraction() = 0;
    // A page finished loading in the tab's browser, the user switched to the tab (tabWasClicked), or pressed Space.
    virtual void documentComplete(bool tabWasClicked = false) = 0;
    // The page at address of the tab failed to load (an HTTP or network
    // error) while no other load has taken its place. Only a run under way
    // takes notice.
    virtual void loadFailed(const QString& address) { (void)address; }
    // 0: idle; 1 and up: a run is under way.
    virtual int runState() const = 0;
    // The any-page extractor's extractionComplete flag; the window clears it when
    // its browser starts loading a real address. Others ignore it.
    virtual void setExtractionComplete(bool complete) { (void)complete; }
};
