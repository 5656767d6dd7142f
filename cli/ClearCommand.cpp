/*
 * Runs one clearing pass of AdFill over the shared database that Db() returns. Arguments are
 * parsed first, then the database is opened, and a non-zero code from either step's failure is
 * returned before the clearing starts.
 */
#include "cli/ClearCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "upkeep/AdFill.h"

#include <QCommandLineParser>

int ClearCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Файл базы данных."), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Открыть базу данных другой версии."));
    parser.addOptions({db, force});
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("clear"), streams); rc >= 0)
        return rc;
    ConsoleUserIo io(streams.err);
    if (const int opened = openDatabaseForTool(Db(), parser.value(db), parser.isSet(force), io, streams.err);
        opened != 0)
        return opened;
    int rc = 0;
    // A KvError is turned into exit code 1 here instead of leaving the method, so the connection
    // is closed after a failed clearing as well.
    try {
        AdFill(Db()).clear(QString());
    } catch (const KvError& e) {
        streams.err << "clear: " << e.description() << "\n";
        rc = 1;
    }
    Db().closeConnection();
    return rc;
}
