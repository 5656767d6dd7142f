#include "cli/ExportCommand.h"

#include "browser/CsvExport.h"
#include "browser/SettingStore.h"
#include "browser/StoredView.h"
#include "db/DbFile.h"

#include <QBuffer>
#include <QCommandLineParser>

QString ExportCommand::description() const
{
    return QStringLiteral("write the ads the browser shows for a database as CSV");
}

int ExportCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("the database file"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption outOption(QStringLiteral("output"),
                                       QStringLiteral("the CSV file to write (standard output when absent)"),
                                       QStringLiteral("FILE"));
    parser.addOption(dbOption);
    parser.addOption(outOption);
    if (const int rc = ParseCommandLine(parser, args, QStringLiteral("export"), streams); rc >= 0)
        return rc;
    const QString path = RequiredFile(parser, QStringLiteral("db"), QStringLiteral("export"), streams);
    if (path.isEmpty())
        return 2;

    const QString connection = QStringLiteral("karvista-cli-export");
    int rc = 0;
    {
        QString error;
        QSqlDatabase db = OpenDbConnection(connection, path, &error);
        if (!db.isOpen()) {
            streams.err << "export: " << error << "\n";
            return 2;
        }
        // A busy or damaged file is said as such, not as a file of another kind.
        bool notDatabase = false;
        if (!SchemaReadable(db, path, &error, &notDatabase)) {
            streams.err << "export: " << (notDatabase ? QStringLiteral("not an ad database: ") : QString()) << error
                        << "\n";
            db = QSqlDatabase();
            CloseDbConnection(connection);
            return notDatabase ? 2 : 1;
        }
        SqlSettingStore settings(db);
        StoredView view;
        if (!StoredView::read(db, settings, &view, &error)) {
            streams.err << "export: not an ad database: " << error << "\n";
            rc = 2;
        } else if (view.filterStatus == FilterCondition::Status::UnbalancedBrackets) {
            // The browser shows no rows then; a scheduled export should notice.
            streams.err << unbalancedBracketsMessage() << "\n";
            rc = 1;
        } else {
            if (view.filterStatus == FilterCondition::Status::UnknownField)
                streams.err << "a filter row names no column: the list is not filtered\n";
            if (parser.isSet(outOption)) {
                if (!ExportAdsCsvFile(parser.value(outOption), db, view.query, &error)) {
                    streams.err << "export: " << error << "\n";
                    rc = 1;
                }
            } else {
                QBuffer buffer;
                buffer.open(QIODevice::WriteOnly);
                if (!ExportAdsCsv(&buffer, db, view.query, &error)) {
                    streams.err << "export: " << error << "\n";
                    rc = 1;
                } else {
                    // The decoder would drop the byte-order mark: put it back as a character.
                    streams.out << QChar(0xFEFF) << QString::fromUtf8(buffer.data().mid(3));
                    streams.out.flush();
                }
            }
        }
    }
    CloseDbConnection(connection);
    return rc;
}
