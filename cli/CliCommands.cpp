#include "cli/CliCommand.h"

// One line per command; each command lives in its own file.
std::vector<std::unique_ptr<CliCommand>> AllCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> list;
    return list;
}
