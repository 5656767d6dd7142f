#pragma once

// The protocol between the main window and the extractor of one browser tab.
class CExtractor
{
public:
    virtual ~CExtractor() = default;
    // The user pressed Start in start mode.
    virtual void StartExtraction() = 0;
    // Ends the run (or marks that none is under way): state 0, button in start mode and disabled, tabs enabled.
    virtual void EndExtraction() = 0;
    // A page finished loading in the tab's browser, the user switched to the tab (tabWasClicked), or pressed Space.
    virtual void DocumentComplete(bool tabWasClicked = false) = 0;
    // A page of the tab failed to load (an HTTP or network error) while no
    // other load has taken its place. Only a run under way takes notice.
    virtual void LoadFailed() {}
    // 0: idle; 1 and up: a run is under way.
    virtual int RunState() const = 0;
    // The any-page extractor's ExtractionComplete flag; the window clears it when
    // its browser starts loading a real address. Others ignore it.
    virtual void setExtractionComplete(bool complete) { (void)complete; }
};
