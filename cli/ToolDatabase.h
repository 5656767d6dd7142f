#pragma once

#include "interaction/ConsoleUserIo.h"

#include <QString>
#include <QTextStream>

class AdDatabase;

// Opens path for a command: no question can be asked, so a file that is not a
// current database of ours is refused unless force (which answers the
// version question with Yes). The user's remembered database is left as it was.
// Returns the command's exit code: 0 when the database is open; 2 when no path
// was given, the file is missing or is not an ad database of this version;
// 1 when it could not be used (busy, read-only, damaged). The reason goes to err.
int openDatabaseForTool(AdDatabase& db, const QString& path, bool force, ConsoleUserIo& io, QTextStream& err);
