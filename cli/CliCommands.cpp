#include "cli/CliCommand.h"
#include "cli/ConditionCommand.h"
#include "cli/ExportCommand.h"

// One line per command; each command lives in its own file.
std::vector<std::unique_ptr<CliCommand>> AllCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> list;
    list.push_back(std::make_unique<ConditionCommand>());
    list.push_back(std::make_unique<ExportCommand>());
    return list;
}
