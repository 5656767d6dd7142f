#pragma once

#include "cli/CliCommand.h"

// karvista-cli new-db: an empty database made from another one.
class NewDbCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("new-db"); }
    QString description() const override { return QStringLiteral("создать пустую базу данных по образцу другой"); }
    int execute(const QStringList& args, CliStreams& streams) override;
};
