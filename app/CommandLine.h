#pragma once

#include <QString>

// The window program's command line, read before the window system starts
// so that --help, --version and every wrong call work without a display.
struct WindowCommandLine
{
    bool help = false;
    bool version = false;
    bool verbose = false;
    QString database; // a database file to open instead of the last one; empty for none
    QString error;    // set for a wrong call: what to tell the user (exit code 2)
};

// Reads argv. Qt's own options (-platform NAME, -style NAME, -reverse, ...)
// are left for the application object; anything else starting with "-" is a
// mistake, as is a second file (the first mistake is kept; --help and
// --version still count, as they win over a mistake). "--" ends the options.
WindowCommandLine parseWindowCommandLine(int argc, const char* const* argv);
