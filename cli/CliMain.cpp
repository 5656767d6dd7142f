/*
 * Takes a full command line to one command and holds the argument and help handling that commands
 * share. runCli passes the arguments to runCommand, which answers the tool's own help and version,
 * finds the command by name, refuses a server address it cannot take and executes it. The command
 * in turn calls parseCommandLine, whose result of 0 or more ends it at once. Afterwards runCli
 * checks that the output arrived and turns a success into a failure if it did not.
 */
#include "cli/CliCommand.h"

#include "db/ServerAddress.h"

#include "KarvistaVersion.h"

#include <QCommandLineParser>
#include <QFileInfo>

namespace {

const QString Tool = QStringLiteral("karvista-cli");

// "karvista-cli analyse" and "analyse" both name the command analyse.
QString commandName(const QString& name)
{
    // The tool's name has 12 characters, so mid(13) also skips the space after it.
    return name.startsWith(Tool + QLatin1Char(' ')) ? name.mid(Tool.size() + 1) : name;
}

// Gives an empty text for an unknown name, which commandHelp takes as having no description line
// to print.
QString commandDescription(const QString& name)
{
    for (const auto& c : allCliCommands())
        if (c->name() == name)
            return c->description();
    return {};
}

// Qt's help text with its English frame replaced: the usage line names the
// command, the sections are headed in Russian, the exit codes close it.
QString commandHelp(const QCommandLineParser& parser, const QString& name)
{
    const QStringList lines = parser.helpText().split(QLatin1Char('\n'));
    QString positional;
    if (!lines.isEmpty()) {
        const qsizetype at = lines.first().indexOf(QLatin1String("[options]"));
        if (at >= 0)
            positional = lines.first().mid(at + 9);
    }
    QString text = QStringLiteral("Использование: ") + Tool + QLatin1Char(' ') + name + QStringLiteral(" [параметры]") +
                   positional + QLatin1Char('\n');
    QString description = commandDescription(name);
    if (!description.isEmpty()) {
        description[0] = description.at(0).toUpper();
        text += description + (description.endsWith(QLatin1Char('.')) ? QStringLiteral("\n") : QStringLiteral(".\n"));
    }
    // Lines before the first section heading are Qt's own usage and description, already replaced
    // above, so they are dropped. Blank lines go too, since each heading brings its own.
    bool body = false;
    for (const QString& line : lines) {
        if (line == QLatin1String("Options:")) {
            text += QStringLiteral("\nПараметры:\n");
            body = true;
        } else if (line == QLatin1String("Arguments:")) {
            text += QStringLiteral("\nАргументы:\n");
            body = true;
        } else if (body && !line.isEmpty()) {
            text += line + QLatin1Char('\n');
        }
    }
    return text + QLatin1Char('\n') + cliExitCodesText();
}

// QCommandLineParser's reason, in Russian, with the option it is about.
QString parseError(const QCommandLineParser& parser)
{
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) {
        const QString o = unknown.first();
        // Qt gives the bare name, so the dashes are put back by length: "x" becomes "-x" and "foo"
        // becomes "--foo".
        return QStringLiteral("неизвестный параметр ") + (o.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) +
               o;
    }
    // Qt offers this reason only as text, so its kind is told from the English opening words and
    // the option from what stands between the first and last quote: "Missing value after '--db'."
    // gives "--db". Wording that matches neither opening is returned as Qt wrote it.
    QString english = parser.errorText();
    const qsizetype quote = english.indexOf(QLatin1Char('\''));
    const qsizetype end = english.lastIndexOf(QLatin1Char('\''));
    const QString option = quote >= 0 && end > quote ? english.mid(quote + 1, end - quote - 1) : QString();
    if (english.startsWith(QLatin1String("Missing value after")))
        return QStringLiteral("не указано значение параметра ") + option;
    if (english.startsWith(QLatin1String("Unexpected value after")))
        return QStringLiteral("параметр не принимает значения: ") + option;
    return english;
}

} // namespace

QString cliExitCodesText()
{
    return QStringLiteral("Коды выхода:\n"
                          "  0  готово\n"
                          "  1  работа не удалась (источник не загрузился, базу данных не удалось записать)\n"
                          "  2  неверный вызов или файл не является базой данных объявлений\n");
}

QString cliVersionText()
{
    return Tool + QLatin1Char(' ') + QStringLiteral(KARVISTA_VERSION) + QLatin1Char('\n') +
           QStringLiteral(KARVISTA_LICENSE_NOTICE);
}

int parseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& name, CliStreams& streams,
                     bool positionalAllowed)
{
    const QString command = commandName(name);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Показать эту справку и выйти."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("Показать номер версии и выйти."));
    // Added after the command's own options, so the help lists these two last. A command must not
    // define h, help or version itself, because the parser refuses a second option of the same
    // name.
    parser.addOption(help);
    parser.addOption(version);
    // parse, unlike process, reports a mistake instead of ending the program, so the messages can
    // go to the given streams. It skips the first entry of args as the program name; runCommand
    // puts one there.
    if (!parser.parse(args)) {
        // --help wins over a mistake elsewhere on the line: the user asked how to call it.
        if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
            streams.out << commandHelp(parser, command);
            return 0;
        }
        streams.err << command << ": " << parseError(parser) << " (справка: " << Tool << ' ' << command << " --help)\n";
        return 2;
    }
    if (parser.isSet(help)) {
        streams.out << commandHelp(parser, command);
        return 0;
    }
    if (parser.isSet(version)) {
        streams.out << cliVersionText();
        return 0;
    }
    if (!positionalAllowed && !parser.positionalArguments().isEmpty()) {
        streams.err << command << ": лишний аргумент «" << parser.positionalArguments().first() << "»\n";
        return 2;
    }
    return -1;
}

QString requiredFile(const QCommandLineParser& parser, const QString& option, const QString& name, CliStreams& streams)
{
    const QString command = commandName(name);
    QString path = parser.value(option);
    if (path.isEmpty()) {
        streams.err << command << ": не указан файл (--" << option << " ФАЙЛ)\n";
        return {};
    }
    // A directory is no file either and gets the same message.
    if (!QFileInfo(path).isFile()) {
        streams.err << command << ": нет такого файла: " << path << "\n";
        return {};
    }
    return path;
}

namespace {

// The database options that may name a server's collection: --db of every
// command, both ends of copy, the new database of new-db (its --from, the
// pattern of a new file, is a file).
bool serverAllowed(const QString& command, const QString& option)
{
    return option == QLatin1String("db") ||
           (command == QLatin1String("copy") && (option == QLatin1String("from") || option == QLatin1String("to"))) ||
           (command == QLatin1String("new-db") && option == QLatin1String("to"));
}

// "--db ADDRESS" or "--db=ADDRESS" naming a server where the command cannot use one: the message, else "".
QString refusedServer(const QString& command, const QStringList& args)
{
    // The raw arguments are scanned because the options are defined only later, inside the
    // command's execute. Both spellings are read; a "--db" that ends the line has an empty value
    // here and is left for the parser to report.
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args.at(i);
        if (!a.startsWith(QLatin1String("--")))
            continue;
        const qsizetype eq = a.indexOf(QLatin1Char('='));
        // For "--db=X" the sign is at 4, so the name is mid(2, 2), "db", and the value starts at
        // 5. With no sign, a length of -1 takes the rest of the argument.
        const QString option = a.mid(2, eq < 0 ? -1 : eq - 2);
        const QString value = eq < 0 ? (i + 1 < args.size() ? args.at(i + 1) : QString()) : a.mid(eq + 1);
        // "copy --from ADDRESS" passes, while "new-db --from ADDRESS" is refused. The message
        // shows the address through withoutPassword, as it ends up on a terminal or in a log.
        if ((option == QLatin1String("db") || option == QLatin1String("from") || option == QLatin1String("to")) &&
            isServerAddress(value) && !serverAllowed(command, option))
            return command + QStringLiteral(": --") + option + QStringLiteral(" ") + withoutPassword(value) +
                   QStringLiteral(": эта команда пока работает только с файлом базы данных, не с сервером");
    }
    return QString();
}

// The command the arguments name, run; its exit code.
int runCommand(const QStringList& arguments, CliStreams& streams)
{
    auto commands = allCliCommands();
    auto usage = [&](QTextStream& to) {
        to << "Использование: " << Tool << " КОМАНДА [параметры]\n"
           << "       " << Tool << " КОМАНДА --help\n"
           << "       " << Tool << " --version\n\n"
           << "Анализ объявлений, обслуживание баз данных и импорт без окна программы.\n\n"
           << "Команды:\n";
        // Names are padded to 12 characters to line up the descriptions; a longer name is not cut.
        for (const auto& c : commands)
            to << "  " << c->name().leftJustified(12) << c->description() << "\n";
        to << "\n" << cliExitCodesText();
        to.flush();
    };
    // Only the program name was given. Usage printed for a mistake goes to the error stream with
    // code 2, while usage that was asked for goes to the output with code 0.
    if (arguments.size() < 2) {
        usage(streams.err);
        return 2;
    }
    const QString name = arguments.at(1);
    // "help" counts as the general help only when nothing follows it; this guarantees that
    // arguments.at(2) exists further down.
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        (name == QLatin1String("help") && arguments.size() == 2)) {
        usage(streams.out);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        streams.out << cliVersionText();
        streams.out.flush();
        return 0;
    }
    // "help COMMAND" is "COMMAND --help".
    QStringList rest = arguments.mid(2);
    QString wanted = name;
    if (name == QLatin1String("help")) {
        wanted = arguments.at(2);
        // Replaces the remaining arguments, so in "help copy x" the "x" is ignored.
        rest = {QStringLiteral("--help")};
    }
    for (const auto& c : commands) {
        if (c->name() == wanted) {
            // Checked before execute, so a refused command has not opened or changed anything yet.
            if (const QString refused = refusedServer(wanted, rest); !refused.isEmpty()) {
                streams.err << refused << "\n";
                streams.err.flush();
                return CliFailed;
            }
            // Fills the program name's place that the parser skips; without it the command's first
            // real argument would be lost.
            rest.prepend(arguments.first() + QLatin1Char(' ') + wanted);
            const int rc = c->execute(rest, streams);
            streams.out.flush();
            streams.err.flush();
            return rc;
        }
    }
    // "help" followed by an unknown name ends here too, with code 2.
    streams.err << Tool << ": неизвестная команда «" << wanted << "»\n\n";
    usage(streams.err);
    return 2;
}

} // namespace

bool outputWritten(CliStreams& streams)
{
    // QTextStream buffers what it is given, so a failed write may show in the status only after a
    // flush.
    streams.out.flush();
    return streams.out.status() == QTextStream::Ok;
}

int runCli(const QStringList& arguments, CliStreams& streams)
{
    const int rc = runCommand(arguments, streams);
    if (outputWritten(streams))
        return rc;
    // Whatever the command did, what it wrote did not all arrive.
    const QIODevice* device = streams.out.device();
    // The device is null when the stream writes to a string, so it is tested before its error text
    // is added.
    streams.err << Tool << ": не удалось записать в стандартный вывод"
                << (device && !device->errorString().isEmpty() ? QStringLiteral(": ") + device->errorString()
                                                               : QString())
                << "\n";
    streams.err.flush();
    // Only success is changed: 0 becomes 1, while a command that already ended with 1 or 2 keeps
    // its own code.
    return rc == CliDone ? CliFailed : rc;
}
