/*
 * Opens a database for a command without a dialogue: the path is checked first, then the
 * connection is made, and a refusal becomes a line on err with an exit code.
 */
#include "cli/ToolDatabase.h"

#include "db/ServerAddress.h"

#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"

#include <QFileInfo>

int openDatabaseForTool(AdDatabase& db, const QString& path, bool force, ConsoleUserIo& io, QTextStream& err)
{
    if (path.isEmpty()) {
        err << "не указана база данных (--db ФАЙЛ)\n";
        return 2;
    }
    // An address has no file behind it, so both file checks are skipped for a server.
    const bool server = isServerAddress(path);
    if (!server && !QFileInfo(path).isFile()) {
        err << "не найден файл базы данных " << path << "\n";
        return 2;
    }
    QString why;
    if (!server && !looksLikeSqliteFile(path, &why)) {
        err << "не база данных объявлений: " << path << ": " << why << "\n";
        return 2;
    }
    // Must be in place before connectToDb, which may raise the version question.
    io.answer = [force](const QString& question) {
        return force && question.startsWith(QStringLiteral("Данная база данных старой версии"));
    };
    db.setRemembersPath(false);
    db.setOpensReadOnly(false); // the commands that open through here write
    QString name = path;
    try {
        db.connectToDb(name);
    } catch (const KvError& e) {
        err << e.description() << '\n';
        return 1;
    }
    // connectToDb can return without throwing and still leave the database closed.
    if (!db.isOpen()) {
        err << "не база данных объявлений текущей версии: " << withoutPassword(path)
            << (force ? "\n" : " (--force откроет её всё равно)\n");
        return 2;
    }
    return 0;
}
