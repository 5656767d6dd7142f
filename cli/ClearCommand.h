#pragma once

#include "cli/CliCommand.h"

// karvista-cli clear: Clears the derived columns of the ads.
class ClearCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("clear"); }
    QString description() const override { return QStringLiteral("очистить вычисляемые поля объявлений"); }
    int execute(const QStringList& args, CliStreams& streams) override;
};
