/*
 * Runs AdFill over the ads of one database, all of them or those a condition selects. The database
 * is opened through openDatabaseForTool, the condition is tried out, and only then does the
 * filling start; errors go to err and give exit code 1.
 */
#include "cli/UpdateCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "interaction/ConsoleUserIo.h"
#include "db/SqlHelpers.h"
#include "upkeep/AdFill.h"

#include <QCommandLineParser>

int UpdateCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("Файл базы данных."), QStringLiteral("ФАЙЛ"));
    const QCommandLineOption where(QStringLiteral("where"),
                                   QStringLiteral("Только объявления, отобранные этим условием SQL."),
                                   QStringLiteral("УСЛОВИЕ"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Открыть базу данных другой версии."));
    parser.addOptions({db, where, force});
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("update"), streams); rc >= 0)
        return rc;
    ConsoleUserIo io(streams.err);
    if (const int opened = openDatabaseForTool(Db(), parser.value(db), parser.isSet(force), io, streams.err);
        opened != 0)
        return opened;
    // A condition of blanks alone becomes empty here and counts as none given.
    const QString condition = parser.value(where).trimmed();
    if (!condition.isEmpty()) {
        // The upkeep passes over a failing selection; here it is an error.
        try {
            // The count itself is dropped; the query runs only to make a wrong condition throw
            // before a row is changed.
            runForFirstValue(Db().connection(), QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + condition);
        } catch (const KvError& e) {
            streams.err << "update: ошибочное условие: " << e.description() << "\n";
            Db().closeConnection();
            return 1;
        }
    }
    int rc = 0;
    try {
        AdFill(Db()).run(condition);
    } catch (const KvError& e) {
        streams.err << "update: " << e.description() << "\n";
        rc = 1;
    }
    // Reached after success and after a caught failure alike.
    Db().closeConnection();
    return rc;
}
