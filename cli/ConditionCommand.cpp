#include "cli/ConditionCommand.h"

#include "browser/AdColumn.h"
#include "browser/FilterCondition.h"
#include "db/DbFile.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

QString ConditionCommand::description() const
{
    return QStringLiteral("print the filter condition of a database and count the ads it selects");
}

int ConditionCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("the database file"), QStringLiteral("FILE"));
    parser.addOption(dbOption);
    parser.addHelpOption();
    if (!parser.parse(args)) {
        streams.err << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        streams.out << parser.helpText();
        return 0;
    }
    const QString path = parser.value(dbOption);
    if (path.isEmpty()) {
        streams.err << "condition: --db FILE is required\n";
        return 2;
    }
    if (!QFileInfo(path).isFile()) {
        streams.err << "condition: no such file: " << path << "\n";
        return 2;
    }

    const QString connection = QStringLiteral("karvista-cli-condition");
    int rc = 0;
    {
        QString error;
        QSqlDatabase db = OpenDbConnection(connection, path, &error);
        if (!db.isOpen()) {
            streams.err << "condition: " << error << "\n";
            return 2;
        }
        const AdCatalogue catalogue = AdCatalogue::fromDatabase(db, &error);
        QString rowsError;
        const QList<FilterRow> rows = ReadFilterRows(db, &rowsError);
        if (catalogue.isEmpty() || !rowsError.isEmpty()) {
            streams.err << "condition: not an ad database: " << (catalogue.isEmpty() ? error : rowsError) << "\n";
            rc = 2;
        } else {
            const FilterCondition cond = BuildFilterCondition(rows, catalogue);
            if (cond.status == FilterCondition::Status::UnbalancedBrackets) {
                streams.err << unbalancedBracketsMessage() << "\n";
                rc = 1;
            } else {
                if (cond.status == FilterCondition::Status::UnknownField)
                    streams.err << "a filter row names no column: the list is not filtered\n";
                streams.out << cond.where() << "\n";
                QSqlQuery q(db);
                QString sql = QStringLiteral("SELECT COUNT(1) FROM tblAd");
                if (!cond.where().isEmpty())
                    sql += QLatin1String(" WHERE ") + cond.where();
                if (q.exec(sql) && q.next()) {
                    streams.err << q.value(0).toLongLong() << "\n";
                } else {
                    streams.err << "condition: the query failed: " << q.lastError().text() << "\n";
                    rc = 1;
                }
            }
        }
    }
    CloseDbConnection(connection);
    return rc;
}
