#include "cli/CliCommand.h"
#include "cli/ConditionCommand.h"

// One line per command; each command lives in its own file.
std::vector<std::unique_ptr<CliCommand>> AllCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> list;
    list.push_back(std::make_unique<ConditionCommand>());
    return list;
}
