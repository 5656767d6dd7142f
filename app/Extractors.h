#pragma once

#include "extract/ChanceExtractor.h"
#include "extract/IzrukExtractor.h"
#include "extract/AnyPageExtractor.h"

class MainWindow;

// The three extractors of the main window's browser tabs, handed to the
// window on construction. Lives as long as the window (declare it after).
class Extractors
{
public:
    explicit Extractors(MainWindow& window);
    ~Extractors();
    Extractors(const Extractors&) = delete;
    Extractors& operator=(const Extractors&) = delete;

    IzrukExtractor izruk;
    ChanceExtractor chance;
    AnyPageExtractor url;

private:
    MainWindow& m_window;
};
