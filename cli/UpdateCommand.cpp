#include "cli/UpdateCommand.h"

#include "analysis/KvError.h"
#include "db/CDb.h"
#include "db/ConsoleUserIo.h"
#include "db/MMain.h"

#include <QCommandLineParser>

int UpdateCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The database file."), QStringLiteral("FILE"));
    const QCommandLineOption where(QStringLiteral("where"), QStringLiteral("Only the ads of this SQL condition."),
                                   QStringLiteral("CONDITION"));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Open a database of another version."));
    parser.addOptions({db, where, force});
    if (const int rc = ParseCommandLine(parser, args, QStringLiteral("update"), streams); rc >= 0)
        return rc;
    ConsoleUserIo io(streams.err);
    if (!OpenDatabaseForTool(parser.value(db), parser.isSet(force), io, streams.err))
        return 1;
    const QString condition = parser.value(where).trimmed();
    if (!condition.isEmpty()) {
        // The upkeep passes over a failing selection; here it is an error.
        try {
            GetScalar(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + condition);
        } catch (const KvError& e) {
            streams.err << "update: bad condition: " << e.description() << "\n";
            Db().CloseConnection();
            return 1;
        }
    }
    int rc = 0;
    try {
        Db().UpdateAnalysisFields(condition);
    } catch (const KvError& e) {
        streams.err << "update: " << e.description() << "\n";
        rc = 1;
    }
    Db().CloseConnection();
    return rc;
}
