#include "cli/CliCommand.h"

#include <QCommandLineParser>
#include <QFileInfo>

int ParseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& name, CliStreams& streams,
                     bool positionalAllowed)
{
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(args)) {
        streams.err << name << ": " << parser.errorText() << "\n";
        return 2;
    }
    if (parser.isSet(help)) {
        streams.out << parser.helpText();
        return 0;
    }
    if (!positionalAllowed && !parser.positionalArguments().isEmpty()) {
        streams.err << name << ": unexpected argument '" << parser.positionalArguments().first() << "'\n";
        return 2;
    }
    return -1;
}

QString RequiredFile(const QCommandLineParser& parser, const QString& option, const QString& name,
                     CliStreams& streams)
{
    const QString path = parser.value(option);
    if (path.isEmpty()) {
        streams.err << name << ": --" << option << " FILE is required\n";
        return {};
    }
    if (!QFileInfo(path).isFile()) {
        streams.err << name << ": no such file: " << path << "\n";
        return {};
    }
    return path;
}

int RunCli(const QStringList& arguments, CliStreams& streams)
{
    auto commands = AllCliCommands();
    auto usage = [&]() {
        streams.err << "usage: karvista-cli COMMAND [OPTIONS]\n\ncommands:\n";
        for (const auto& c : commands)
            streams.err << "  " << c->name().leftJustified(12) << c->description() << "\n";
        streams.err.flush();
    };
    if (arguments.size() < 2) {
        usage();
        return 2;
    }
    const QString name = arguments.at(1);
    if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help")) {
        usage();
        return 0;
    }
    for (const auto& c : commands) {
        if (c->name() == name) {
            QStringList rest = arguments.mid(2);
            rest.prepend(arguments.first() + QLatin1Char(' ') + name);
            const int rc = c->execute(rest, streams);
            streams.out.flush();
            streams.err.flush();
            return rc;
        }
    }
    streams.err << "karvista-cli: unknown command '" << name << "'\n";
    usage();
    return 2;
}
