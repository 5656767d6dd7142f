#include "cli/ClearCommand.h"

#include "db/CDb.h"
#include "db/ConsoleUserIo.h"

#include <QCommandLineParser>

int ClearCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The database file."), QStringLiteral("FILE"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Open a database of another version."));
    parser.addOptions({db, force});
    if (const int rc = ParseCommandLine(parser, args, QStringLiteral("clear"), streams); rc >= 0)
        return rc;
    ConsoleUserIo io(streams.err);
    if (!OpenDatabaseForTool(parser.value(db), parser.isSet(force), io, streams.err))
        return 1;
    Db().ClearAnalysisFields(QString());
    Db().CloseConnection();
    return 0;
}
