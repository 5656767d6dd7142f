// karvista-cli condition on database files made by the test.
#include "cli/CliCommand.h"
#include "tests/db/DbTestSupport.h"

#include <QTemporaryDir>
#include <QtTest>

// Checks the condition subcommand of karvista-cli in two ways: in process, through runCli with
// streams backed by strings, and as the built program started by QProcess. Each test has makeDb
// write a SQLite file with ads and filter rows into its own temporary directory, then compares
// exit code, standard output and standard error. On success the output is the condition built from
// the filter rows on one line, then the number of ads it matches. The data rows serve the
// in-process test, while runsTheRealTool adds a missing file and a file that is not a database.
class TestConditionCommand : public QObject
{
    Q_OBJECT
private slots:
    void printsConditionAndCount_data();
    void printsConditionAndCount();
    void runsTheRealTool();
};

void TestConditionCommand::printsConditionAndCount_data()
{
    QTest::addColumn<QString>("filters");
    QTest::addColumn<int>("rc");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    const QString ads = QStringLiteral("INSERT INTO tblAd (Ad, Price) VALUES ('a', 1000), ('b', 6000), ('c', 200000);");
    // Without filter rows the condition is empty, so the first output line is blank and all three
    // ads are counted.
    QTest::newRow("no filter rows") << ads << 0 << "\n3\n"
                                    << "";
    // The middle row has TurnOn 0 and is left out, so 6000 is not matched; 1000 < 5000 and 200000
    // > 100000 make the count 2. The first row's AND is not printed, as nothing stands before it.
    QTest::newRow("two rows joined by OR")
        << ads + "INSERT INTO tblAdFilters (TurnOn, Conj, Field, Op, Value) VALUES "
                 "(-1, 'AND', 'Цена', '<', '5000'), (0, 'AND', 'Цена', '=', '6000'), (-1, 'OR', 'Цена', '>', '100000');"
        << 0 << "Price < 5000 OR Price > 100000\n2\n"
        << "";
    QTest::newRow("unbalanced brackets")
        << ads + "INSERT INTO tblAdFilters (TurnOn, LeftBracket, Field, Op, Value) VALUES (-1, '(', 'Цена', '<', '1');"
        << 1 << ""
        << "Количество открывающих и закрывающих скобок должно быть одинаково! Проверьте фильтры.\n";
    // Unlike the bracket error, an unknown field still exits with 0: the condition is dropped, all
    // three ads are counted and the warning goes to standard error.
    QTest::newRow("unknown column")
        << ads + "INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) VALUES (-1, 'Нет такого', '=', '1');" << 0
        << "\n3\n"
        << "строка фильтра называет несуществующее поле: список не отфильтрован\n";
}

void TestConditionCommand::printsConditionAndCount()
{
    QFETCH(QString, filters);
    QFETCH(int, rc);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.sqlite"));
    QVERIFY(makeDb(path, filters));
    QString in, o, e;
    QTextStream sin(&in), sout(&o), serr(&e);
    CliStreams streams{sin, sout, serr};
    QCOMPARE(
        runCli({QStringLiteral("karvista-cli"), QStringLiteral("condition"), QStringLiteral("--db"), path}, streams),
        rc);
    QCOMPARE(o, out);
    QCOMPARE(e, err);
}

void TestConditionCommand::runsTheRealTool()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.sqlite"));
    // The second ad spells the model in lower case. SQLite's own LIKE ignores case for ASCII
    // letters only, so the count of 2 below shows that Cyrillic is matched without regard to case
    // too.
    QVERIFY(makeDb(path, QStringLiteral("INSERT INTO tblAd (Ad, Model) VALUES ('a', 'ВАЗ 2107'), ('b', 'ваз 2109');"
                                        "INSERT INTO tblAdFilters (TurnOn, Field, Op, Value) "
                                        "VALUES (-1, 'Марка авто', 'Содержит', 'ВАЗ');")));
    QProcess p;
    p.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
            {QStringLiteral("condition"), QStringLiteral("--db"), path});
    // Also false when the program could not be started, so a missing binary stops the test here.
    QVERIFY(p.waitForFinished(30000));
    QCOMPARE(p.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), QStringLiteral("Model LIKE '%ВАЗ%'\n2\n"));
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());

    p.start(QStringLiteral(KARVISTA_BIN_DIR "/karvista-cli"),
            {QStringLiteral("condition"), QStringLiteral("--db"), dir.filePath(QStringLiteral("missing.sqlite"))});
    QVERIFY(p.waitForFinished(30000));
    QVERIFY(p.exitCode() != 0);
    QVERIFY(!p.readAllStandardError().isEmpty());

    // A file that is no database of ours is refused with a reason.
    const QString text = dir.filePath(QStringLiteral("notes.sqlite"));
    writeBytes(text, QByteArrayLiteral("just some notes\n"));
    QString in, o, e;
    QTextStream sin(&in), sout(&o), serr(&e);
    CliStreams streams{sin, sout, serr};
    QCOMPARE(
        runCli({QStringLiteral("karvista-cli"), QStringLiteral("condition"), QStringLiteral("--db"), text}, streams),
        2);
    QVERIFY(o.isEmpty());
    // Only the prefix is compared, which leaves the wording of the reason free to change.
    QVERIFY(e.startsWith(QStringLiteral("condition: ")));
}

QTEST_GUILESS_MAIN(TestConditionCommand)
#include "tst_conditioncommand.moc"
