#pragma once

#include <QString>

class QApplication;

// Start-up: reads the last database ("Db"/"CurrentDb", or the user's copy of
// the demo database on the first start), opens it, shows the main window and
// runs the event loop. An error at start-up is reported with the context
// "Main" and ends the program. database: a file given on the command line,
// opened instead of the last one (empty for none). Returns the exit code.
int runProgram(QApplication& app, const QString& database = QString());

class MainWindow;
// The database to open at start: the remembered one ("Db"/"CurrentDb"), or
// the user's copy of the demo database on the first start. When the
// remembered file is missing the user is told so and gets the demo copy,
// made again from the shipped demo database if it is gone too.
// programFolder: where the shipped demo database is looked for.
QString startDatabasePath(const QString& programFolder);

// The start-up steps before the event loop: load the window, open the last
// database, show the window. A database that cannot be opened is reported
// with "Main" and the program goes on without one (the user opens another
// from the menu); any other error is reported with "Main", the program is shut
// down and false returned. database: a file to open first (the command
// line's); when it does not open, the last database is opened as usual.
bool startUp(MainWindow& window, const QString& database = QString());

// Shutdown, after the main window has saved its placement and compacted the
// database: closes the database, closes every other window (the most recent
// first) and removes the converted text page.
void endProgram();

// A file shipped with the program: in the executable's folder, or for an
// installed program in ../share/karvista. Gives the first path when neither exists.
QString shippedFile(const QString& name);

// Where a converted text file is written (a page of this process's own in the
// user's cache folder, removed at exit).
QString tempPagePath();
