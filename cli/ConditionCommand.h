#pragma once

#include "cli/CliCommand.h"

// karvista-cli condition --db FILE: the WHERE condition that the enabled
// filter rows of the database make (an empty line for none) on standard
// output, and the number of ads it selects on standard error.
class ConditionCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("condition"); }
    QString description() const override;
    int execute(const QStringList& args, CliStreams& streams) override;
};
