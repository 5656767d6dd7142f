#pragma once

#include "extract/CChance.h"
#include "extract/CIzruk.h"
#include "extract/CUrl.h"

class frmMain;

// The three extractors of the main window's browser tabs, handed to the
// window on construction. Lives as long as the window (declare it after).
class Extractors
{
public:
    explicit Extractors(frmMain& window);
    ~Extractors();
    Extractors(const Extractors&) = delete;
    Extractors& operator=(const Extractors&) = delete;

    CIzruk izruk;
    CChance chance;
    CUrl url;

private:
    frmMain& m_window;
};
