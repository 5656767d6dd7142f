/*
 * Makes a new empty database, either from the program's own schema on a server or by the structure
 * of an existing database. The form of --to decides: a server address is handed to newOnServer,
 * which works over a named connection of its own, while a file path leads through the shared Db(),
 * opened on the source first and then told to create the new file. Both ways report to err and end
 * in an exit code.
 */
#include "cli/NewDbCommand.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "cli/ToolDatabase.h"
#include "db/DbFile.h"
#include "db/ServerAddress.h"
#include "db/ServerSchema.h"
#include "interaction/ConsoleUserIo.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

// The collection made from the schema in an empty database on a server. With
// a source, its reference tables and (when asked) its settings follow: not yet.
int newOnServer(const QString& address, const QString& from, CliStreams& streams)
{
    // Refused before a connection is opened, so the server is not touched. The source may itself
    // be a server address, hence withoutPassword in the message.
    if (!from.isEmpty()) {
        streams.err << "new-db: на сервере база создаётся по схеме программы; перенесите данные командой copy "
                       "--from "
                    << withoutPassword(from) << " --to АДРЕС\n";
        return CliUsage;
    }
    const QString connection = QStringLiteral("karvista-cli-new-db");
    int rc = CliDone;
    {
        // This block ends the life of con before closeDbConnection runs: Qt wants no QSqlDatabase
        // object left on a connection when it is removed.
        QString why;
        const QSqlDatabase con = openDbConnection(connection, address, &why);
        if (!con.isValid()) {
            streams.err << "new-db: " << why << "\n";
            rc = CliFailed;
        } else if (!createServerCollection(con, &why)) {
            streams.err << "new-db: " << serverDisplayName(address) << ": " << why << "\n";
            rc = CliFailed;
        } else {
            streams.err << "new-db: база данных создана на сервере " << serverDisplayName(address) << "\n";
        }
    }
    closeDbConnection(connection);
    return rc;
}

} // namespace

int NewDbCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("База данных, структура которой копируется."),
                                  QStringLiteral("ФАЙЛ"));
    const QCommandLineOption to(
        QStringLiteral("to"),
        QStringLiteral("Файл новой базы данных, или адрес пустой базы данных на сервере PostgreSQL "
                       "(postgresql://пользователь@сервер:порт/база, service=ИМЯ)."),
        QStringLiteral("ФАЙЛ"));
    const QCommandLineOption keep(QStringLiteral("keep-settings"),
                                  QStringLiteral("Сохранить настройки таблицы и пользовательские поля."));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("Открыть базу данных другой версии и заменить существующий новый файл."));
    parser.addOptions({from, to, keep, force});
    // A result of zero or more is an exit code to return at once; a negative one lets the command
    // go on.
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("new-db"), streams); rc >= 0)
        return rc;
    if (parser.value(to).isEmpty()) {
        streams.err << "new-db: не указан файл новой базы данных (--to ФАЙЛ)\n";
        return 2;
    }
    // Tested before the file check below, as an address is no path to look up on disk.
    if (isServerAddress(parser.value(to)))
        return newOnServer(parser.value(to), parser.value(from), streams);
    // No one is asked on the console: an existing file is kept unless told.
    if (QFileInfo::exists(parser.value(to)) && !parser.isSet(force)) {
        streams.err << "new-db: файл уже существует: " << parser.value(to) << " (--force заменяет его)\n";
        return 1;
    }
    ConsoleUserIo io(streams.err);
    if (const int opened = openDatabaseForTool(Db(), parser.value(from), parser.isSet(force), io, streams.err);
        opened != 0)
        return opened;
    io.fileName = parser.value(to);
    const bool keepSettings = parser.isSet(keep);
    // Set after openDatabaseForTool, which installs an answer of its own on the same io. With
    // --keep-settings a question beginning with these words gets Yes; without it, or for another
    // question, the answer is No.
    io.answer = [keepSettings](const QString& question) {
        return keepSettings && question.startsWith(QStringLiteral("Сохранить настройки"));
    };
    int rc = 0;
    try {
        Db().createNewDb();
    } catch (const KvError& e) {
        streams.err << "new-db: " << e.description() << "\n";
        rc = 1;
    }
    // Reached after a failed creation too, since the KvError is caught above.
    Db().closeConnection();
    return rc;
}
