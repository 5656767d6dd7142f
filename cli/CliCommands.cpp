/*
 * Builds the list that both the running of a command and the tool's help work from, so a command
 * left out of it can be neither called nor listed. Each call creates new command objects owned by
 * the returned vector; a caller has to keep the vector for as long as it uses one of them.
 */
#include "cli/CliCommand.h"
#include "cli/AnalyseCommand.h"
#include "cli/ClearCommand.h"
#include "cli/CompactCommand.h"
#include "cli/ConditionCommand.h"
#include "cli/CopyCommand.h"
#include "cli/ExportCommand.h"
#include "cli/ImportCommand.h"
#include "cli/TruthCommand.h"
#include "cli/NewDbCommand.h"
#include "cli/UpdateCommand.h"
#include "cli/WatchCommand.h"

// One line per command; each command lives in its own file.
std::vector<std::unique_ptr<CliCommand>> allCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> list;
    list.push_back(std::make_unique<AnalyseCommand>());
    list.push_back(std::make_unique<TruthCommand>());
    list.push_back(std::make_unique<UpdateCommand>());
    list.push_back(std::make_unique<ClearCommand>());
    list.push_back(std::make_unique<CompactCommand>());
    list.push_back(std::make_unique<NewDbCommand>());
    list.push_back(std::make_unique<CopyCommand>());
    list.push_back(std::make_unique<ImportCommand>());
    list.push_back(std::make_unique<WatchCommand>());
    list.push_back(std::make_unique<ConditionCommand>());
    list.push_back(std::make_unique<ExportCommand>());
    return list;
}
