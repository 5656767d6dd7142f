// like() and kvfold() as SQL sees them, and the matcher behind them; the
// same patterns and folding on a collection on the test run's server.
#include "analysis/KvError.h"
#include "db/DbFile.h"
#include "db/ServerSchema.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "tests/support/PgTestServer.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

// Checks LIKE matching and case folding on three paths that must agree: the C++ functions
// likeMatch() and foldText(), SQL on an SQLite file, and SQL on a PostgreSQL collection. One
// server database serves the whole run, while init() gives every test and every data row a newly
// made SQLite file. The tests only select literals and bound values on the server, so sharing that
// connection leaves nothing behind for the next test.
class TestSqlFunctions : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_server = std::make_unique<PgTestDatabase>();
        QVERIFY2(m_server->made(), qPrintable(m_server->error()));
        QString error;
        {
            // The inner block ends this handle before closeDbConnection(): Qt wants no
            // QSqlDatabase copy left when a connection is removed by name.
            QSqlDatabase made = openDbConnection(QStringLiteral("made"), m_server->address(), &error);
            QVERIFY2(made.isOpen(), qPrintable(error));
            QVERIFY2(createServerCollection(made, &error), qPrintable(error));
        }
        closeDbConnection(QStringLiteral("made"));
        // A connection of its own, as every later one gets the database's settings.
        m_pg = openDbConnection(QStringLiteral("pg"), m_server->address(), &error);
        QVERIFY2(m_pg.isOpen(), qPrintable(error));
    }
    void cleanupTestCase()
    {
        // Assigning an empty handle lets go of the member's copy, so the connection can be
        // removed. The object holding the server database goes last, after its connection.
        m_pg = QSqlDatabase();
        closeDbConnection(QStringLiteral("pg"));
        m_server.reset();
    }
    void init()
    {
        QVERIFY(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("f.sqlite"));
        // The directory outlives the single test, so the previous row's file is still there under
        // the same name. The result is ignored because the first run finds no file.
        QFile::remove(path);
        QVERIFY(createDatabaseFromSchema(path));
        QString error;
        m_db = openDbConnection(QStringLiteral("f"), path, &error);
        QVERIFY2(m_db.isOpen(), qPrintable(error));
    }
    void cleanup()
    {
        m_db = QSqlDatabase();
        closeDbConnection(QStringLiteral("f"));
    }

    void like_data()
    {
        // Qt Test turns the char literals streamed into these columns into QString from UTF-8, so
        // the Russian rows depend on this source staying UTF-8.
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("substring, Russian case") << "%ваз%"
                                                 << "Продаю ВАЗ 2107" << true;
        QTest::newRow("substring absent") << "%газ%"
                                          << "Продаю ВАЗ 2107" << false;
        QTest::newRow("prefix") << "прод%"
                                << "ПРОДАЮ" << true;
        // A pattern has to cover the text from its first character to its last: "ваз%" fails
        // because the text begins with "П", and only a leading % would let it skip that.
        QTest::newRow("prefix is anchored") << "ваз%"
                                            << "Продаю ВАЗ" << false;
        QTest::newRow("suffix") << "%2107"
                                << "ВАЗ 2107" << true;
        QTest::newRow("whole text, Latin case") << "bmw"
                                                << "BMW" << true;
        QTest::newRow("whole text is anchored") << "bmw"
                                                << "BMW 525" << false;
        QTest::newRow("Ё folds to ё") << "ёлка%"
                                      << "ЁЛКА" << true;
        // Folding changes case and nothing else: "Ё" becomes "ё", which is still a different
        // letter from "е".
        QTest::newRow("Ё is not Е") << "елка"
                                    << "Ёлка" << false;
        QTest::newRow("other letters do not fold") << "ü"
                                                   << "Ü" << false;
        QTest::newRow("Russian folds beside other letters") << "%жигули ü"
                                                            << "ЖИГУЛИ ü" << true;
        // The pattern is a, backslash, percent. The backslash matches itself and % takes "xyz"; if
        // it escaped the percent, the text would not match.
        QTest::newRow("backslash is literal") << "a\\%"
                                              << "a\\xyz" << true;
        QTest::newRow("one character") << "в_з"
                                       << "ВАЗ" << true;
        QTest::newRow("one character needs one") << "ва_"
                                                 << "ва" << false;
        QTest::newRow("list") << "[бв]аз"
                              << "ВАЗ" << true;
        QTest::newRow("negated list") << "[!в]аз"
                                      << "ВАЗ" << false;
        QTest::newRow("negated list, other letter") << "[!в]аз"
                                                    << "ГАЗ" << true;
        // The text is folded before the range is tested: "Ж" counts as "ж", which lies between "а"
        // and "я", and % takes the rest.
        QTest::newRow("Russian range, folded") << "[а-я]%"
                                               << "Жигули" << true;
        // In "1987" the 8 falls within 5-9 and _ takes the 7. In "1947", the next row, the 4 is
        // outside the range.
        QTest::newRow("digit range") << "19[5-9]_"
                                     << "1987" << true;
        QTest::newRow("digit range miss") << "19[5-9]_"
                                          << "1947" << false;
        QTest::newRow("dash at list end is literal") << "a[x-]b"
                                                     << "a-b" << true;
        // Brackets are the way to ask for a wildcard sign itself, as a backslash does not escape.
        QTest::newRow("bracketed percent is literal") << "100[%]"
                                                      << "100%" << true;
        QTest::newRow("bracketed percent needs percent") << "100[%]"
                                                         << "1000" << false;
        // The star, hash and question mark are wildcards in some other pattern dialects; this row
        // and the next two hold them to their literal meaning.
        QTest::newRow("star is literal") << "a*b"
                                         << "axb" << false;
        QTest::newRow("hash is literal") << "#"
                                         << "5" << false;
        QTest::newRow("question mark is literal") << "a?"
                                                  << "a?" << true;
        // The three runs take "x", "y" and "z". With a "d" added, as in the next row, "c" is no
        // longer the last character and no other split helps.
        QTest::newRow("runs backtrack") << "%a%b%c"
                                        << "xaybzc" << true;
        QTest::newRow("runs backtrack, miss") << "%a%b%c"
                                              << "xaybzcd" << false;
        QTest::newRow("run matches empty") << "%"
                                           << "" << true;
        // The empty text must reach the engines as a text. As NULL it would make LIKE yield NULL,
        // which reads as 0 where 1 is expected.
        QTest::newRow("empty pattern, empty text") << ""
                                                   << "" << true;
        QTest::newRow("empty pattern, text") << ""
                                             << "x" << false;
    }
    void like()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        // likeMatch() takes the pattern first, while in SQL the text stands to the left of LIKE,
        // so the bind order below is the reverse.
        QCOMPARE(likeMatch(pattern, text), expected);
        QSqlQuery q(m_db);
        QVERIFY(q.prepare(QStringLiteral("SELECT ? LIKE ?")));
        q.addBindValue(text);
        q.addBindValue(pattern);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toInt(), expected ? 1 : 0);
        // The server: "LIKE" and "NOT LIKE" in the collection's SQL.
        Statement server(m_pg, QByteArrayView("SELECT ?1 LIKE ?2, ?1 NOT LIKE ?2"));
        QVERIFY2(server.prepared(), qPrintable(server.errorText()));
        // Both numbers occur twice in the SQL, yet each is bound once and serves LIKE and NOT LIKE
        // alike.
        server.bind(1, text);
        server.bind(2, pattern);
        QVERIFY2(server.step(), qPrintable(server.errorText()));
        QCOMPARE(server.int64(0), expected ? 1 : 0);
        QCOMPARE(server.int64(1), expected ? 0 : 1);
    }

    // Patterns that change from row to row must not reuse another row's
    // compiled pattern.
    void patternPerRow()
    {
        QSqlQuery q(m_db);
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE p (pat TEXT, txt TEXT, want INTEGER)")));
        // The first two rows share a text but want different answers, so a matcher that kept
        // "%ваз%" would get the second wrong. The TEXT column turns the number 12 into '12'.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO p VALUES ('%ваз%', 'Лада ВАЗ', 1), ('%газ%', 'Лада ВАЗ', 0), "
                                      "('л%', 'Лада', 1), (NULL, 'x', NULL), ('x', NULL, NULL), ('%', 12, 1)")));
        // IS counts NULL as equal to NULL, so the two rows with a NULL operand are included. With
        // = they would drop out and the count would be 4, not 6.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM p WHERE (txt LIKE pat) IS want")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 6);
    }

    // An unclosed list is an error, not a failed match. It shows up at exec() in QSqlQuery, as a
    // KvError from likeMatch(), and at step() in a server Statement.
    void badPattern()
    {
        QSqlQuery q(m_db);
        QVERIFY(!q.exec(QStringLiteral("SELECT 'a' LIKE '[ab'")));
        QVERIFY(q.lastError().text().contains(QLatin1String("Invalid pattern string")));
        QVERIFY_THROWS_EXCEPTION(KvError, likeMatch(QStringLiteral("[!a"), QStringLiteral("b")));
        Statement server(m_pg, QByteArrayView("SELECT 'a' LIKE '[ab'"));
        QVERIFY(!server.step());
        QVERIFY2(server.errorText().contains(QLatin1String("Invalid pattern string")), qPrintable(server.errorText()));
    }

    void fold()
    {
        QSqlQuery q(m_db);
        // Russian and Latin capitals fold, "Ü" stays as it is, and NULL stays NULL instead of
        // becoming an empty text.
        QVERIFY(q.exec(QStringLiteral("SELECT kvfold('ЁЖИК Abc Ü'), kvfold(5), kvfold(NULL), "
                                      "kvfold('ВАЗ') = kvfold('ваз')")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ёжик abc Ü"));
        QCOMPARE(q.value(1).toInt(), 5);
        QVERIFY(q.value(2).isNull());
        QCOMPARE(q.value(3).toInt(), 1);
        QCOMPARE(foldText(QStringLiteral("ЁЖИК Abc Ü")), QStringLiteral("ёжик abc Ü"));
        Statement server(m_pg,
                         QByteArrayView("SELECT kvfold('ЁЖИК Abc Ü'), kvfold(NULL), kvfold('ВАЗ') = kvfold('ваз')"));
        QVERIFY2(server.step(), qPrintable(server.errorText()));
        QCOMPARE(server.text(0), QStringLiteral("ёжик abc Ü"));
        // The server query has no kvfold(5), so its columns stand one place lower than in the
        // SQLite query: NULL is 1 and the comparison 2.
        QVERIFY(server.isNull(1));
        QCOMPARE(server.int64(2), 1);
    }

private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    std::unique_ptr<PgTestDatabase> m_server;
    QSqlDatabase m_pg;
};

QTEST_GUILESS_MAIN(TestSqlFunctions)
#include "tst_sqlfunctions.moc"
