/*
 * Copies a collection between two databases, each a file or a server address, and prints one line
 * per copied table. The source is checked first, then the target is created if it is a missing
 * file, and only then does copyCollection run over the two open connections. The variable rc
 * carries the outcome through these stages: each later one runs only while it is still CliDone.
 * Cleanup comes last, since the connections must be closed before a half-made target file can be
 * deleted.
 */
#include "cli/CopyCommand.h"

#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "db/DbSettings.h"
#include "db/ServerAddress.h"

#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// Qt keeps connections by name, so source and target need different ones to be open together.
const QString kFrom = QStringLiteral("karvista-cli-copy-from");
const QString kTo = QStringLiteral("karvista-cli-copy-to");
// Compared as text with the version stored in the source. The target's version is not compared
// here.
constexpr char kVersion[] = "5";

} // namespace

int CopyCommand::execute(const QStringList& args, CliStreams& streams)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Копирует объявления, фильтры, настройки, поля пользователя, наблюдения и справочные таблицы "
                       "в одной транзакции и сверяет число строк и хеш содержимого каждой таблицы."));
    const QCommandLineOption from(QStringLiteral("from"),
                                  QStringLiteral("Исходная база данных (файл или адрес сервера)."),
                                  QStringLiteral("БАЗА"));
    const QCommandLineOption to(QStringLiteral("to"),
                                QStringLiteral("База данных назначения: новый файл, файл или адрес сервера."),
                                QStringLiteral("БАЗА"));
    const QCommandLineOption replace(QStringLiteral("replace"),
                                     QStringLiteral("Заменить объявления, фильтры и наблюдения, что уже есть в базе "
                                                    "назначения."));
    const QCommandLineOption force(QStringLiteral("force"), QStringLiteral("Копировать из базы данных другой версии."));
    parser.addOptions({from, to, replace, force});
    if (const int rc = parseCommandLine(parser, args, QStringLiteral("copy"), streams); rc >= 0)
        return rc;
    const QString source = parser.value(from);
    const QString target = parser.value(to);
    if (source.isEmpty() || target.isEmpty()) {
        streams.err << "copy: использование: copy --from БАЗА --to БАЗА [--replace]\n";
        return CliUsage;
    }
    const QString sourceShown = withoutPassword(source);
    const QString targetShown = withoutPassword(target);
    // Checked before opening, because SQLite by default creates a missing file, and a mistyped
    // source would then look like an empty database.
    if (!isServerAddress(source) && !QFileInfo(source).isFile()) {
        streams.err << "copy: нет такого файла: " << source << "\n";
        return CliUsage;
    }

    int rc = CliDone;
    // True only for a target created in this run. The removal at the end depends on it: a target
    // that was there before is left in place when the copy fails.
    bool madeFile = false;
    {
        QString why;
        // Both handles live inside this block, so they are gone before the connections are closed
        // below it.
        const QSqlDatabase in = openDbConnection(kFrom, source, &why);
        QSqlDatabase out;
        if (!in.isValid()) {
            streams.err << "copy: " << sourceShown << ": " << why << "\n";
            rc = CliFailed;
        } else if (!isServerAddress(source) && !databaseFileUsable(in, source, &why)) {
            streams.err << "copy: " << why << "\n";
            rc = CliFailed;
        } else if (DbSettings(in).version() != QLatin1String(kVersion) && !parser.isSet(force)) {
            streams.err << "copy: " << sourceShown
                        << ": не база данных объявлений текущей версии (--force скопирует её всё равно)\n";
            // Counted as a usage error because the user can decide it: the same command with
            // --force goes past this check.
            rc = CliUsage;
        } else {
            // A new file is made from the schema, without the reference rows (the source's come).
            if (!isServerAddress(target) && !QFileInfo::exists(target)) {
                madeFile = createDatabaseFromSchema(target, &why, false);
                if (!madeFile) {
                    streams.err << "copy: " << target << ": " << why << "\n";
                    rc = CliFailed;
                }
            }
            // Still CliDone when the target is a server, an existing file, or a file just created;
            // a failed creation skips the opening and the copy.
            if (rc == CliDone) {
                out = openDbConnection(kTo, target, &why);
                if (!out.isValid()) {
                    streams.err << "copy: " << targetShown << ": " << why << "\n";
                    rc = CliFailed;
                }
            }
            if (rc == CliDone) {
                QElapsedTimer timer;
                timer.start();
                QList<CopiedTable> copied;
                CopyOptions options;
                options.replace = parser.isSet(replace);
                if (copyCollection(in, out, options, &copied, &why)) {
                    // One line per table with tabs between name, row count and digest, on standard
                    // output; the summary goes to the error stream, so a script can read the table
                    // lines alone.
                    for (const CopiedTable& t : copied)
                        streams.out << t.name << "\t" << t.rows << "\t" << t.digest << "\n";
                    // The timer counts milliseconds; dividing by 1000.0 keeps the fraction, so
                    // 2350 is shown as 2.35.
                    streams.err << "copy: " << sourceShown << " -> " << targetShown << ": " << copied.size()
                                << " таблиц за " << timer.elapsed() / 1000.0 << " с, содержимое сверено\n";
                } else {
                    streams.err << "copy: " << targetShown << ": " << why << "\n";
                    rc = CliFailed;
                }
            }
        }
    }
    // Closing comes before the removal below, as Windows refuses to delete a file that is still
    // open.
    closeDbConnection(kFrom);
    closeDbConnection(kTo);
    // A file made for a copy that failed goes again.
    if (rc != CliDone && madeFile)
        QFile::remove(target);
    return rc;
}
