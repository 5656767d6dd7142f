#pragma once

#include "cli/CliCommand.h"

// karvista-cli analyse [--db FILE]: reads JSON lines {"ad", "newspaper",
// "city"} and writes, per line and in order, the prepared and shrunk text and
// every analysis property, or {"error": message} for a line that fails.
class AnalyseCommand : public CliCommand
{
public:
    QString name() const override;
    QString description() const override;
    int execute(const QStringList& args, CliStreams& streams) override;
};
