/*
 * Builds the WHERE condition from the filter rows stored in a database, prints it, then runs it in
 * a counting query over tblAd. The path goes through a named connection to the catalogue of fields
 * and the filter rows, and both feed buildFilterCondition. The condition's status decides whether
 * the count runs at all. Exit code 2 stands for input that cannot be used, 1 for work that failed.
 */
#include "cli/ConditionCommand.h"

#include "db/ServerAddress.h"

#include "browser/core/AdColumn.h"
#include "browser/core/FilterCondition.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QSqlError>
#include <QSqlQuery>

QString ConditionCommand::description() const
{
    return QStringLiteral("вывести условие фильтров базы данных и число объявлений, которые оно отбирает");
}

int ConditionCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Файл базы данных."),
                                      QStringLiteral("ФАЙЛ"));
    parser.addOption(dbOption);
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("condition"), streams); rc >= 0)
        return rc;
    // A file, or a collection on a server (no file to check there).
    const bool server = isServerAddress(parser.value(dbOption));
    const QString path = server ? parser.value(dbOption)
                                : requiredFile(parser, QStringLiteral("db"), QStringLiteral("condition"), streams);
    if (path.isEmpty())
        return 2;
    // Messages print this form, so the password in a server address does not reach the terminal or
    // a log.
    const QString shown = withoutPassword(path);

    const QString connection = QStringLiteral("karvista-cli-condition");
    int rc = 0;
    {
        // The block ends the life of db and q before closeDbConnection below: Qt wants no handle
        // or query left on a connection that is being removed.
        QString error;
        QSqlDatabase db = openDbConnection(connection, path, &error);
        if (!db.isOpen()) {
            streams.err << "condition: " << shown << ": " << error << "\n";
            // A server that does not answer is a failure (1); a file that does not open is a wrong
            // argument (2).
            return server ? 1 : 2;
        }
        // A busy or damaged file is said as such, not as a file of another kind.
        bool notDatabase = false;
        if (!server && !databaseFileUsable(db, path, &error, &notDatabase)) {
            streams.err << "condition: " << (notDatabase ? QStringLiteral("not an ad database: ") : QString()) << error
                        << "\n";
            // This early exit is still inside the block, so the handle is emptied by hand before
            // the connection is closed.
            db = QSqlDatabase();
            closeDbConnection(connection);
            return notDatabase ? 2 : 1;
        }
        const AdCatalogue catalogue = AdCatalogue::fromDatabase(db, &error);
        QString rowsError;
        const QList<FilterRow> rows = readFilterRows(db, &rowsError);
        // Either sign is enough: no known fields, or filter rows that could not be read. The
        // catalogue's error is shown first when both apply.
        if (catalogue.isEmpty() || !rowsError.isEmpty()) {
            streams.err << "condition: " << shown
                        << ": не база данных объявлений: " << (catalogue.isEmpty() ? error : rowsError) << "\n";
            rc = 2;
        } else {
            const FilterCondition cond = buildFilterCondition(rows, catalogue);
            if (cond.status == FilterCondition::Status::UnbalancedBrackets) {
                streams.err << unbalancedBracketsMessage() << "\n";
                rc = 1;
            } else {
                // Not fatal, unlike unbalanced brackets: the warning goes out and the condition
                // and count still follow.
                if (cond.status == FilterCondition::Status::UnknownField)
                    streams.err << "строка фильтра называет несуществующее поле: список не отфильтрован\n";
                streams.out << cond.where() << "\n";
                streams.out.flush(); // the condition before the count on a shared terminal
                QSqlQuery q(db);
                QString sql = QStringLiteral("SELECT COUNT(1) FROM tblAd");
                // An empty condition must leave out the word WHERE as well, or the SQL would not
                // parse; the count then covers the whole table.
                if (!cond.where().isEmpty())
                    sql += QLatin1String(" WHERE ") + cond.where();
                // next() is needed as well as exec(): a query stands before its first row until
                // then, and value(0) would have nothing to read.
                if (q.exec(sql) && q.next()) {
                    streams.out << q.value(0).toLongLong() << "\n";
                } else {
                    streams.err << "condition: запрос не выполнен: " << q.lastError().text() << "\n";
                    rc = 1;
                }
            }
        }
    }
    closeDbConnection(connection);
    return rc;
}
