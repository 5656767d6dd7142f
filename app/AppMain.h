#pragma once

#include <QString>

class QApplication;

// Start-up: reads the last database ("Db"/"CurrentDb", or the user's copy of
// the demo database on the first start), opens it, shows the main window and
// runs the event loop. An error at start-up is reported with the context
// "Main" and ends the program. Returns the exit code.
int Main(QApplication& app);

// Shutdown, after the main window has saved its placement and compacted the
// database: closes the database, closes every other window (the most recent
// first) and removes the converted text page.
void EndProgram();

// A file shipped with the program: in the executable's folder, or for an
// installed program in ../share/karvista. Gives the first path when neither exists.
QString ShippedFile(const QString& name);

// Where a converted text file is written ("Temp.htm" in the user's cache folder).
QString TempPagePath();
