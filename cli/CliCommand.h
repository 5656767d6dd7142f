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

// Every command the tool knows, in the order its help lists them.
std::vector<std::unique_ptr<CliCommand>> AllCliCommands();

// Runs the tool on a full argument list (argv[0] first).
int RunCli(const QStringList& arguments, CliStreams& streams);
