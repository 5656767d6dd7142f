#pragma once

// Prepares the process for QtWebEngine; call before the application object
// exists. Turns Chromium's sandbox off only when running as root, where it
// cannot start otherwise. Unless verbose (or KARVISTA_VERBOSE is set in the
// environment), QtWebEngine's and Chromium's own diagnostics and the pages'
// console messages stay off the terminal, as do Qt's own warnings (errors
// still show); QT_LOGGING_RULES, when set, says what shows instead.
void prepareWebEngine(bool verbose = false);

// True when --verbose is among the arguments or KARVISTA_VERBOSE is set.
bool verboseRequested(int argc, char* argv[]);
