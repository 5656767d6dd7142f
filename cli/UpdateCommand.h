#pragma once

#include "cli/CliCommand.h"

// karvista-cli update: Fills the derived columns of the ads.
class UpdateCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("update"); }
    QString description() const override { return QStringLiteral("заполнить вычисляемые поля объявлений"); }
    int execute(const QStringList& args, CliStreams& streams) override;
};
