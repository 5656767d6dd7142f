/*
 * Writes the ads selected by a database's stored view to a file, or as CSV to standard output. The
 * output format is settled and checked before the database is opened, so a bad combination of
 * options costs nothing. StoredView then turns the stored settings and filter rows into a query,
 * and one of the export functions runs it. Exit code 2 stands for unusable options or input, 1 for
 * filters that cannot be applied or an export that failed.
 */
#include "cli/ExportCommand.h"

#include "browser/data/CsvExport.h"
#include "browser/data/SpreadsheetExport.h"
#include "browser/data/SettingStore.h"
#include "browser/data/StoredView.h"
#include "cli/TextStreamDevice.h"
#include "db/DbFile.h"
#include "db/ServerAddress.h"

#include <QBuffer>
#include <QLocale>
#include <QCommandLineParser>

QString ExportCommand::description() const
{
    return QStringLiteral("записать объявления, которые показывает таблица базы данных, в файл CSV или Excel");
}

int ExportCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(description());
    const QCommandLineOption dbOption(QStringLiteral("db"), QStringLiteral("Файл базы данных."),
                                      QStringLiteral("ФАЙЛ"));
    const QCommandLineOption outOption(QStringLiteral("output"),
                                       QStringLiteral("Файл для записи (без него — стандартный вывод)."),
                                       QStringLiteral("ФАЙЛ"));
    const QCommandLineOption formatOption(
        QStringLiteral("format"),
        QStringLiteral("csv (как в окне программы), csv-rfc (RFC 4180) или xlsx (Excel; только с --output)."),
        QStringLiteral("ФОРМАТ"));
    parser.addOption(dbOption);
    parser.addOption(outOption);
    parser.addOption(formatOption);
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("export"), streams); rc >= 0)
        return rc;
    // The file name gives the first guess and --format overrules it: "--output ads.xlsx --format
    // csv" writes CSV text into ads.xlsx.
    ExportFormat format = exportFormatFromPath(parser.value(outOption));
    if (parser.isSet(formatOption)) {
        // An unknown name gives an empty result, which ends the command rather than falling back
        // to the guess from the file name.
        const auto named = exportFormatFromName(parser.value(formatOption));
        if (!named) {
            streams.err << "export: неизвестный формат «" << parser.value(formatOption)
                        << "» (csv, csv-rfc или xlsx)\n";
            return 2;
        }
        format = *named;
    }
    // Without --output there is no file name to suggest a workbook, so this catches an explicit
    // "--format xlsx".
    if (format == ExportFormat::Xlsx && !parser.isSet(outOption)) {
        streams.err << "export: книга Excel пишется только в файл (--output ФАЙЛ)\n";
        return 2;
    }
    // A file, or a collection on a server (no file to check there).
    const bool server = isServerAddress(parser.value(dbOption));
    const QString path =
        server ? parser.value(dbOption) : requiredFile(parser, QStringLiteral("db"), QStringLiteral("export"), streams);
    if (path.isEmpty())
        return 2;
    // For messages only; opening the connection needs the full path with its password.
    const QString shown = withoutPassword(path);

    const QString connection = QStringLiteral("karvista-cli-export");
    int rc = 0;
    {
        QString error;
        // The handle stays inside this block so that it is gone when closeDbConnection runs after
        // it.
        QSqlDatabase db = openDbConnection(connection, path, &error);
        if (!db.isOpen()) {
            streams.err << "export: " << shown << ": " << error << "\n";
            // An unreachable server is a failure (1), a file that does not open a wrong argument
            // (2).
            return server ? 1 : 2;
        }
        // A busy or damaged file is said as such, not as a file of another kind.
        bool notDatabase = false;
        if (!server && !databaseFileUsable(db, path, &error, &notDatabase)) {
            streams.err << "export: " << (notDatabase ? QStringLiteral("not an ad database: ") : QString()) << error
                        << "\n";
            // The handle has to let go of the connection first, as this return leaves from inside
            // the block.
            db = QSqlDatabase();
            closeDbConnection(connection);
            return notDatabase ? 2 : 1;
        }
        // Settings are read over the same connection as the ads, so the view and its rows come
        // from one database.
        SqlSettingStore settings(db);
        StoredView view;
        if (!StoredView::read(db, settings, &view, &error)) {
            streams.err << "export: " << shown << ": не база данных объявлений: " << error << "\n";
            rc = 2;
        } else if (view.filterStatus == FilterCondition::Status::UnbalancedBrackets) {
            // The browser shows no rows then; a scheduled export should notice.
            streams.err << unbalancedBracketsMessage() << "\n";
            rc = 1;
        } else {
            if (view.filterStatus == FilterCondition::Status::UnknownField)
                streams.err << "строка фильтра называет несуществующее поле: список не отфильтрован\n";
            // Numbers as the window's grid writes them, in the user's locale.
            view.query.locale = QLocale::system();
            if (parser.isSet(outOption)) {
                // The format is passed on here, as a file can take any of the three; the branch
                // below has only the two CSV writers to choose from.
                if (!exportAdsFile(parser.value(outOption), format, db, view.query, &error)) {
                    streams.err << "export: " << parser.value(outOption) << ": " << error << "\n";
                    rc = 1;
                }
            } else {
                // Streamed as to a file: the rows go out as they are read.
                TextStreamDevice out(streams.out);
                // Xlsx cannot get this far, having been refused above without --output, so
                // anything but CsvRfc means the program's own CSV.
                const bool written = format == ExportFormat::CsvRfc ? exportAdsRfcCsv(&out, db, view.query, &error)
                                                                    : exportAdsCsv(&out, db, view.query, &error);
                // Flushed before the result is tested, so that rows already written come ahead of
                // the error message on a shared terminal.
                streams.out.flush();
                if (!written) {
                    streams.err << "export: " << error << "\n";
                    rc = 1;
                }
            }
        }
    }
    // Reached by success and by the failures that only set rc, so both leave through the same
    // close.
    closeDbConnection(connection);
    return rc;
}
