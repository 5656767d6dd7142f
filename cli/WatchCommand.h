#pragma once

#include "cli/CliCommand.h"

// karvista-cli watch --db FILE [--once]: the watch list of a database without
// a window. Each watch that is on and due is read in a headless browser page
// and its new ads stored and filled, as the window does in the background;
// one line per run tells the counts ("адрес: найдено N, новых M"), each run
// is written to the list (its error too). With --once the watches due now
// run once (exit 1 when one of them failed); without it the command keeps
// running them at their times until SIGINT or SIGTERM, which let the page
// being stored finish, and then exits 0.
// Needs a QGuiApplication (the offscreen platform when there is no display).
class WatchCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("watch"); }
    QString description() const override
    {
        return QStringLiteral("читать страницы из списка наблюдения и сохранять новые объявления");
    }
    int execute(const QStringList& args, CliStreams& streams) override;
};
