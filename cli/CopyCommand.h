#pragma once

#include "cli/CliCommand.h"

// karvista-cli copy: a whole collection from one database to another, an
// SQLite file or a server's either way (db/CollectionCopy.h).
class CopyCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("copy"); }
    QString description() const override
    {
        return QStringLiteral("скопировать всю базу данных (файл или сервер PostgreSQL) в другую");
    }
    int execute(const QStringList& args, CliStreams& streams) override;
};
