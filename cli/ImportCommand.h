#pragma once

#include "cli/CliCommand.h"

// karvista-cli import --db FILE [--all-pages] SOURCE...: the any-page
// extraction without a window. Each source (a web address, an HTML file or a
// text file) is loaded in a headless browser page, its ads are counted and
// stored under one time stamp for the whole command, numbered pages are
// followed with --all-pages, and the derived columns of the stored rows are
// filled at the end. One line per source tells the counts; a source that
// cannot be loaded is reported and the others still run (exit code 1).
// Needs a QGuiApplication (the offscreen platform when there is no display).
class ImportCommand : public CliCommand
{
public:
    QString name() const override { return QStringLiteral("import"); }
    QString description() const override
    {
        return QStringLiteral("сохранить объявления о продаже автомобилей с веб-страниц и из текстовых файлов");
    }
    int execute(const QStringList& args, CliStreams& streams) override;
};
