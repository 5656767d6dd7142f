#pragma once

#include "cli/CliCommand.h"

// karvista-cli truth FILE [--db FILE] [--misses]: runs the analysis over a file
// of labelled ads (JSON lines {"id", "ad", "newspaper", "city", "style",
// "truth": {...}}) and prints, per field, how many ads it reads as labelled,
// over all ads and per style. --misses also lists every disagreement.
class TruthCommand : public CliCommand
{
public:
    QString name() const override;
    QString description() const override;
    int execute(const QStringList& args, CliStreams& streams) override;
};
