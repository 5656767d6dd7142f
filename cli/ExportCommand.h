#pragma once

#include "cli/CliCommand.h"

// karvista-cli export --db FILE [--output FILE] [--format csv|csv-rfc|xlsx]:
// what the ad browser shows for a database (its enabled filter rows, stored
// sort and visible columns in their stored order), to the file or standard
// output. The format defaults to xlsx for an --output ending in ".xlsx", else
// the program's CSV; an Excel workbook needs --output.
class ExportCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("export"); }
    QString description() const override;
    int execute(const QStringList& args, CliStreams& streams) override;
};
