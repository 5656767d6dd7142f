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

// The exit codes every command keeps to, as --help and the man page list them:
// 0 done; 1 the work failed (a source that could not be loaded, a database
// that could not be written); 2 wrong usage or a file that is not an ad database.
enum CliExit { CliDone = 0, CliFailed = 1, CliUsage = 2 };
QString cliExitCodesText();
// "karvista-cli " + the project's version + a line end.
QString cliVersionText();

// Parses a command's arguments with the options already added to parser, plus
// --help and --version. Returns -1 when the command should go on; otherwise
// the exit code: 0 after the help (its usage line names the command, the exit
// codes close it) or the version was printed to streams.out, 2 after a usage
// error written to streams.err as "name: reason". Positional arguments are an
// error unless allowed. name is the command's name ("karvista-cli " before it
// is dropped).
int parseCommandLine(QCommandLineParser& parser, const QStringList& args, const QString& name, CliStreams& streams,
                     bool positionalAllowed = false);

// The value of a required file option: the path, or an empty text after
// "name: ..." was written to streams.err (option missing or no such file).
QString requiredFile(const QCommandLineParser& parser, const QString& option, const QString& name, CliStreams& streams);

// Flushes streams.out; false when a write to it has failed (a full disk, a
// closed pipe), then and ever after. A command that writes a lot asks
// between its writes and stops; the tool asks after every command and ends
// it with exit 1 and the reason on streams.err.
bool outputWritten(CliStreams& streams);

// Every command the tool knows, in the order its help lists them.
std::vector<std::unique_ptr<CliCommand>> allCliCommands();

// Runs the tool on a full argument list (argv[0] first).
int runCli(const QStringList& arguments, CliStreams& streams);
