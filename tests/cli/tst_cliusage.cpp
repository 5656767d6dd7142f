// --help, --version and the exit codes of karvista-cli's commands and of the window program.
#include "KarvistaVersion.h"
#include "browser/core/AdColumn.h"
#include "cli/CliCommand.h"
#include "tests/db/DbTestSupport.h"
#include "db/DbFile.h"

#include <QFile>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Tests the command line from outside by exit code, standard output and standard error, which both
// runners return together as one value. runTool calls runCli inside the test process with string
// streams, while runProgram starts a built program as a separate process without a display. The
// tests are table driven, and the per-command rows come from commandNames, so a newly registered
// command is tested without editing this code. The test for a full standard output starts its own
// process, because it has to redirect that stream.
struct Run
{
    int rc;
    QString out;
    QString err;
};

Run runTool(const QStringList& args)
{
    // The input string stays empty, so a command that reads standard input meets its end at once.
    QString in, o, e;
    QTextStream sin(&in), sout(&o), serr(&e);
    CliStreams streams{sin, sout, serr};
    // The program name goes in front, as in an ordinary argument list.
    const int rc = runCli(QStringList{QStringLiteral("karvista-cli")} + args, streams);
    // Text streams hold output back; without the flush the strings copied into the result could
    // lack their end.
    sout.flush();
    serr.flush();
    return {rc, o, e};
}

// A program run as from a terminal without any display.
Run runProgram(const QString& name, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Removed so that a desktop session or a preset Qt platform on the test machine cannot hide a
    // need for a display.
    for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(var));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(KARVISTA_BIN_DIR "/") + name, args);
    // A program that does not start or does not end within 60 seconds gives -1, which matches no
    // exit code expected here. The QProcess destructor kills one that is still running.
    if (!p.waitForFinished(60000))
        return {-1, {}, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The names come from the tool's own list of commands; they feed both the help rows and the check
// of the help page.
QStringList commandNames()
{
    QStringList names;
    for (const auto& c : allCliCommands())
        names << c->name();
    return names;
}

} // namespace

// Keeps no state between tests: those that need files make a temporary directory of their own.
class TestCliUsage : public QObject
{
    Q_OBJECT
private slots:
    void everyCommandHasHelpAndVersion_data()
    {
        QTest::addColumn<QString>("command");
        for (const QString& name : commandNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyCommandHasHelpAndVersion()
    {
        QFETCH(QString, command);
        // Three ways to ask for help have to give the same kind of answer. In the last one an
        // unknown option comes first, and --help still wins with exit code 0.
        for (const QStringList& args :
             {QStringList{command, QStringLiteral("--help")}, QStringList{QStringLiteral("help"), command},
              QStringList{command, QStringLiteral("--bogus"), QStringLiteral("--help")}}) {
            const Run help = runTool(args);
            QCOMPARE(help.rc, 0);
            QCOMPARE(help.err, QString());
            // The space after the command makes the name end there, so the help of a command with
            // a longer name does not pass.
            QVERIFY2(help.out.startsWith(QStringLiteral("Использование: karvista-cli ") + command + QLatin1Char(' ')),
                     qPrintable(help.out));
            QVERIFY(help.out.contains(QStringLiteral("--version")));
            QVERIFY(help.out.contains(QStringLiteral("Коды выхода:\n  0  готово\n  1  ")));
            // "Options:" and "Usage" are the English headings of Qt's own command line parser;
            // finding one would mean that its text reached the user untranslated.
            QVERIFY2(!help.out.contains(QStringLiteral("Options:")) && !help.out.contains(QStringLiteral("Usage")),
                     qPrintable(help.out));
        }
        const Run version = runTool({command, QStringLiteral("--version")});
        QCOMPARE(version.rc, 0);
        // Compared whole, unlike the help text, so extra lines after the licence notice fail as
        // well.
        QCOMPARE(version.out, QStringLiteral("karvista-cli " KARVISTA_VERSION "\n" KARVISTA_LICENSE_NOTICE));

        const Run wrong = runTool({command, QStringLiteral("--no-such-option")});
        // A wrong call ends with 2 and leaves standard output empty, so a pipe or a redirected
        // file receives no error text.
        QCOMPARE(wrong.rc, 2);
        QCOMPARE(wrong.out, QString());
        QVERIFY2(wrong.err.startsWith(command + QStringLiteral(": неизвестный параметр --no-such-option")),
                 qPrintable(wrong.err));
    }

    void toolLevel_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        // Tells which stream has to carry the text. Help that was asked for goes to standard
        // output with 0; the same usage text shown because no command was given goes to the error
        // stream with 2.
        QTest::addColumn<bool>("toStdout");
        QTest::addColumn<QString>("start");
        QTest::newRow("no command") << QStringList{} << 2 << false << "Использование: karvista-cli КОМАНДА";
        QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0 << true
                                << "Использование: karvista-cli КОМАНДА";
        QTest::newRow("help") << QStringList{QStringLiteral("help")} << 0 << true
                              << "Использование: karvista-cli КОМАНДА";
        QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0 << true
                                   << "karvista-cli " KARVISTA_VERSION "\n";
        QTest::newRow("unknown command") << QStringList{QStringLiteral("frobnicate")} << 2 << false
                                         << "karvista-cli: неизвестная команда «frobnicate»";
        QTest::newRow("help of an unknown command") << QStringList{QStringLiteral("help"), QStringLiteral("frobnicate")}
                                                    << 2 << false << "karvista-cli: неизвестная команда «frobnicate»";
        // The option stands last, so no value follows it. Errors found inside a command begin with
        // the command's name, those about the choice of command with karvista-cli.
        QTest::newRow("value missing") << QStringList{QStringLiteral("export"), QStringLiteral("--db")} << 2 << false
                                       << "export: не указано значение параметра --db";
        // The database is named through --db; a bare file name must be refused and not taken as
        // the database to clear.
        QTest::newRow("stray argument") << QStringList{QStringLiteral("clear"), QStringLiteral("ads.sqlite")} << 2
                                        << false << "clear: лишний аргумент «ads.sqlite»";
    }
    void toolLevel()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(bool, toStdout);
        QFETCH(QString, start);
        const Run r = runTool(args);
        QCOMPARE(r.rc, rc);
        const QString shown = toStdout ? r.out : r.err;
        QVERIFY2(shown.startsWith(start), qPrintable(shown));
        // The other stream has to stay empty, so a message printed to both fails too.
        QCOMPARE(toStdout ? r.err : r.out, QString());
    }

    // A database on read-only media: the reading commands read it, the
    // writing ones refuse it as before.
    void readOnlyDatabase_data()
    {
        QTest::addColumn<QStringList>("args");
        // The refused commands give 1 and not 2, because the call itself is well formed and only
        // the work fails.
        QTest::addColumn<int>("rc");
        QTest::newRow("export") << QStringList{QStringLiteral("export")} << 0;
        QTest::newRow("condition") << QStringList{QStringLiteral("condition")} << 0;
        QTest::newRow("update") << QStringList{QStringLiteral("update")} << 1;
        QTest::newRow("clear") << QStringList{QStringLiteral("clear")} << 1;
        QTest::newRow("compact") << QStringList{QStringLiteral("compact")} << 1;
    }
    void readOnlyDatabase()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("ro.sqlite"));
        QVERIFY(makeDb(db, QStringLiteral("INSERT INTO tblAd (Ad, Model) VALUES ('ВАЗ 2107, 1995 г.', 'ВАЗ 2107');")));
        // Taken before the file becomes read-only and compared at the end, for the reading
        // commands as well as the refused ones.
        const QByteArray before = fileBytes(db);
        {
            // The block ends the life of this guard before the file is read again and the
            // temporary directory is removed.
            ReadOnlyFile readOnly(db);
            // Without a real write barrier the writing commands could succeed, and their rows
            // would fail for a reason outside the tool.
            if (!readOnly.made())
                QSKIP("file permissions do not bind the superuser and chattr is not available");
            const Run r = runTool(args + QStringList{QStringLiteral("--db"), db});
            // Not a plain comparison, so that a failure also prints what the command wrote to its
            // error stream.
            QVERIFY2(r.rc == rc, qPrintable(QString::number(r.rc) + QLatin1Char(' ') + r.err));
            if (rc == 0) {
                QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
                QVERIFY(!r.out.isEmpty());
            } else {
                // The reason has to be the last line, and the leading line break demands that
                // something stands before it. The path is part of the expected text.
                QVERIFY2(r.err.endsWith(QStringLiteral("\nНе удалось открыть файл БД ") + db +
                                        QStringLiteral(": файл доступен только для чтения\n")),
                         qPrintable(r.err));
            }
        }
        QCOMPARE(fileBytes(db), before);
    }

    // The installed programs answer without a display and without starting a window or a browser.
    void programsWithoutDisplay_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("start");
        QTest::newRow("karvista --help") << "karvista" << QStringList{QStringLiteral("--help")}
                                         << "Использование: karvista [параметры]";
        QTest::newRow("karvista --version")
            << "karvista" << QStringList{QStringLiteral("--version")}
            << "karvista " KARVISTA_VERSION "\nЛицензия GPL-3.0-or-later: GNU GPL версии 3 или более поздней";
        // No source is given although the usage line names one: help has to answer before the
        // arguments are checked.
        QTest::newRow("karvista-cli import --help")
            << "karvista-cli" << QStringList{QStringLiteral("import"), QStringLiteral("--help")}
            << "Использование: karvista-cli import [параметры] ИСТОЧНИК";
    }
    void programsWithoutDisplay()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, start);
        const Run r = runProgram(program, args);
        QCOMPARE(r.rc, 0);
        QVERIFY2(r.out.startsWith(start), qPrintable(r.out));
        // Qt reports a display it cannot open on the error stream, so an empty one also shows that
        // no window system was tried.
        QCOMPARE(r.err, QString());
    }

    // The help page covers every column of the grid and every command of the tool.
    void helpPageCoversColumnsAndCommands()
    {
        QFile f(QStringLiteral(KARVISTA_SOURCE_DIR "/app/help/index.html"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString page = QString::fromUtf8(f.readAll());
        // Gaps are collected and reported together, so one run shows everything the page lacks.
        QStringList missing;
        // A caption counts at the start of a table cell or after a comma and a space, which lets
        // one cell list several columns.
        for (const AdColumn& c : AdCatalogue::standardColumns())
            if (!page.contains(QStringLiteral("<td>") + c.Caption) && !page.contains(QStringLiteral(", ") + c.Caption))
                missing << c.Caption;
        // The name must be followed by a space or the closing tag, so a longer command that starts
        // with the same letters does not count.
        for (const QString& name : commandNames())
            if (!page.contains(QStringLiteral("<code>") + name + QLatin1Char(' ')) &&
                !page.contains(QStringLiteral("<code>") + name + QStringLiteral("</code>")))
                missing << name;
        for (const char* topic :
             {"id=\"columns\"", "id=\"export\"", "id=\"cli\"", "id=\"files\"", "RFC 4180", "Karvista.ini", ".cache"})
            if (!page.contains(QString::fromUtf8(topic)))
                missing << QString::fromUtf8(topic);
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
    }

    // A standard output that takes nothing (a full disk): each command that
    // writes there ends with exit 1 and the reason on the error stream, the
    // small answers (held back until the end) as well as the large ones.
    void fullStandardOutput_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        // ADS and LABELLED in the rows are placeholders: the temporary directory does not exist
        // yet when the rows are built, so the test puts the real paths in later.
        const QString demo = QStringLiteral("ADS");
        const QByteArray line = "{\"ad\":\"Продаю ВАЗ 2107, 1995 г.в., 3000 $, т. 123-45-67\"}\n";
        QTest::newRow("export") << QStringList{QStringLiteral("export"), QStringLiteral("--db"), demo} << QByteArray();
        QTest::newRow("condition") << QStringList{QStringLiteral("condition"), QStringLiteral("--db"), demo}
                                   << QByteArray();
        QTest::newRow("analyse, one line") << QStringList{QStringLiteral("analyse")} << line;
        // The line is 70 bytes in UTF-8, so this row sends 210000 bytes, against the single line
        // of the row before.
        QTest::newRow("analyse, many lines") << QStringList{QStringLiteral("analyse")} << line.repeated(3000);
        QTest::newRow("truth") << QStringList{QStringLiteral("truth"), QStringLiteral("--misses"),
                                              QStringLiteral("LABELLED")}
                               << QByteArray();
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << QByteArray();
    }
    void fullStandardOutput()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        // On Linux each write to this device fails as if the disk were full; systems without it
        // skip the test.
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("no /dev/full here");
        QTemporaryDir dir;
        const QString labelled = dir.filePath(QStringLiteral("labelled.jsonl"));
        {
            QFile f(labelled);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The labels contradict the text on purpose, 1990 against 1995 and ЗАЗ against ВАЗ, so
            // that --misses has something to print.
            f.write("{\"ad\":\"Продаю ВАЗ 2107, 1995 г.в.\",\"truth\":{\"year\":\"1990\",\"make\":\"ЗАЗ\"}}\n");
        }
        // A database of 500 ads: more than the output stream holds back.
        const QString ads = dir.filePath(QStringLiteral("ads.sqlite"));
        QVERIFY(createDatabaseFromSchema(ads));
        {
            QSqlDatabase con = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            con.setDatabaseName(ads);
            QVERIFY(con.open());
            QSqlQuery q(con);
            // The recursive part counts from 1 and stops adding once i reaches 500, so one
            // statement inserts 500 ads, each ending in its own number.
            QVERIFY(q.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                                          "500) INSERT INTO tblAd (Ad) SELECT 'Продаю ВАЗ 2107, 1995 г.в., т. ' || i "
                                          "FROM n")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        args.replaceInStrings(QStringLiteral("LABELLED"), labelled);
        args.replaceInStrings(QStringLiteral("ADS"), ads);
        QProcess p;
        // Has to be set before start. Only standard output is redirected; the error stream stays
        // readable for the checks below.
        p.setStandardOutputFile(QStringLiteral("/dev/full"));
        p.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"), args);
        QVERIFY(p.waitForStarted());
        p.write(input);
        // Marks the end of the input. Without it a command reading standard input would wait for
        // more until the 60 seconds run out.
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // Checked first, because the exit code means nothing after a crash.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY2(err.contains(QStringLiteral("не удалось записать в стандартный вывод")), qPrintable(err));
    }

    // A wrong call is told without a display, before any window system starts; --help still wins.
    void windowProgramRefusesWrongCalls_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("err");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("--no-such-option")} << 2
            << "karvista: неизвестный параметр «--no-such-option» (справка: karvista --help)\n";
        QTest::newRow("two files") << QStringList{QStringLiteral("a.sqlite"), QStringLiteral("b.sqlite")} << 2
                                   << "karvista: открыть можно только одну базу данных, лишний аргумент «b.sqlite» "
                                      "(справка: karvista --help)\n";
        // -platform belongs to Qt and takes a value. The program has to notice the missing value
        // itself, before Qt starts a window system.
        QTest::newRow("Qt option without its value") << QStringList{QStringLiteral("-platform")} << 2
                                                     << "karvista: не указано значение параметра «-platform» "
                                                        "(справка: karvista --help)\n";
        // The same unknown option would give 2 on its own; together with --help the result is 0
        // and the error stream stays empty.
        QTest::newRow("help wins") << QStringList{QStringLiteral("--bogus"), QStringLiteral("--help")} << 0 << "";
    }
    void windowProgramRefusesWrongCalls()
    {
        QFETCH(QStringList, args);
        QFETCH(int, rc);
        QFETCH(QString, err);
        const Run r = runProgram(QStringLiteral("karvista"), args);
        QCOMPARE(r.rc, rc);
        // The whole error text is compared, so a further line from Qt about the missing display
        // would fail the test.
        QCOMPARE(r.err, err);
        // Standard output is empty exactly when the call is refused; the row that ends with 0 has
        // to print its help there.
        QCOMPARE(r.out.isEmpty(), rc != 0);
    }
};

QTEST_GUILESS_MAIN(TestCliUsage)
#include "tst_cliusage.moc"
