/*
 * Declares the compact command, whose name() is the word RunCli matches and whose description()
 * fills its usage line.
 */
#pragma once

#include "cli/CliCommand.h"

// karvista-cli compact: Compacts a database file.
class CompactCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("compact"); }
    QString description() const override { return QStringLiteral("сжать файл базы данных"); }
    int execute(const QStringList& args, CliStreams& streams) override;
};
