#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>
#include <memory>

// The streams a command reads and writes; tests point them at buffers.
struct CliStreams
{
    QTextStream& in;
    QTextStream& out;
    QTextStream& err;
};

// One command of karvista-cli: a name, a line of description, and the work.
class CliCommand
{
public:
    virtual ~CliCommand() = default;
    virtual QString name() const = 0;
    virtual QString description() const = 0;
    // args: the command line after the command's name. Returns the exit code:
    // 0 on success, non-zero with the reason written to streams.err.
    virtual int execute(const QStringList& args, CliStreams& streams) = 0;
};

class QCommandLineParser;

// Parses a command's arguments with the options already added to parser, plus
// --help. Returns -1 when the command should go on; otherwise the exit code:
// 0 after the help was printed, 2 after a usage error written to streams.err
// as "name: reason". Positional arguments are an error unless allowed.
int ParseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& name, CliStreams& streams,
                     bool positionalAllowed = false);

// The value of a required file option: the path, or an empty text after
// "name: ..." was written to streams.err (option missing or no such file).
QString RequiredFile(const QCommandLineParser& parser, const QString& option, const QString& name,
                     CliStreams& streams);

// Every command the tool knows, in the order its help lists them.
std::vector<std::unique_ptr<CliCommand>> AllCliCommands();

// Runs the tool on a full argument list (argv[0] first).
int RunCli(const QStringList& arguments, CliStreams& streams);
