#include "cli/CliCommand.h"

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
