/*
 * Opens the database given by --db through the shared Db() object and compacts it, turning each
 * step's outcome into the exit code.
 */
#include "cli/CompactCommand.h"

#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"

#include <QCommandLineParser>

int CompactCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Файл базы данных."), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Открыть базу данных другой версии."));
    parser.addOptions({db, force});
    // A negative result means carry on; zero or more is already the exit code.
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("compact"), streams); rc >= 0)
        return rc;
    ConsoleUserIo io(streams.err);
    if (const int opened = openDatabaseForTool(Db(), parser.value(db), parser.isSet(force), io, streams.err);
        opened != 0)
        return opened;
    Db().compactDb(false);
    // Success is judged by the error text alone: an empty one gives 0.
    if (!Db().lastCompactError().isEmpty()) {
        streams.err << "compact: " << Db().lastCompactError() << "\n";
        return 1;
    }
    return 0;
}
