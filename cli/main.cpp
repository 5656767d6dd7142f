#include "cli/CliCommand.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Karvista"));
    QCoreApplication::setApplicationName(QStringLiteral("Karvista"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);
    in.setEncoding(QStringConverter::Utf8);
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    CliStreams streams{in, out, err};
    return RunCli(QCoreApplication::arguments(), streams);
}
