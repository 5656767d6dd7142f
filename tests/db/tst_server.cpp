// A collection on a PostgreSQL server: our SQL as the server reads it, the
// addresses that name a server (and the passwords they must never keep),
// the tables made from the file's schema, and a refused connection.
#include "analysis/KvError.h"
#include "db/AdDatabase.h"
#include "db/DbFile.h"
#include "db/PostgresEngine.h"
#include "db/ServerAddress.h"
#include "db/ServerSchema.h"
#include "db/SqlHelpers.h"
#include "db/SqliteEngine.h"
#include "db/Statement.h"
#include "db/TableColumns.h"
#include "db/UserSettings.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/PgTestServer.h"
#include "tests/support/ScriptedUserIo.h"

#include <QTemporaryDir>
#include <QtTest>

#include <map>

namespace {

const QString kCon = QStringLiteral("tst_server");

// table -> its columns, lower case, in order.
using Columns = std::map<QString, QStringList>;

Columns columnsOf(const QSqlDatabase& con, bool server)
{
    Columns out;
    Statement st(
        con, server ? QByteArrayView("SELECT table_name, column_name FROM information_schema.columns"
                                     " WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position")
                    : QByteArrayView("SELECT m.name, p.name FROM sqlite_master m, pragma_table_info(m.name) p"
                                     " WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite%' ORDER BY m.name, p.cid"));
    while (st.step())
        out[st.text(0).toLower()] << st.text(1).toLower();
    return out;
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { closeDbConnection(kCon); }

    void parametersBecomeTheServers_data()
    {
        QTest::addColumn<QByteArray>("sql");
        QTest::addColumn<QByteArray>("server");
        QTest::addColumn<int>("count");
        QTest::addColumn<QByteArrayList>("names");
        QTest::newRow("plain") << QByteArray("SELECT ? + ?") << QByteArray("SELECT $1 + $2") << 2
                               << QByteArrayList{"", ""};
        QTest::newRow("numbered") << QByteArray("WHERE a = ?2 OR b = ?1 OR c = ?2")
                                  << QByteArray("WHERE a = $2 OR b = $1 OR c = $2") << 2 << QByteArrayList{"", ""};
        QTest::newRow("named, repeated") << QByteArray("VALUES (:k, ?2, :k, @x)")
                                         << QByteArray("VALUES ($1, $2, $1, $3)") << 3
                                         << QByteArrayList{":k", "", "@x"};
        QTest::newRow("after numbered") << QByteArray("?3, ?") << QByteArray("$3, $4") << 4
                                        << QByteArrayList{"", "", "", ""};
        QTest::newRow("in texts, comments, casts")
            << QByteArray("SELECT '?:a''?', x::text, ? -- ?\n/* :b */ ?")
            << QByteArray("SELECT '?:a''?', x::text, $1 -- ?\n/* :b */ $2") << 2 << QByteArrayList{"", ""};
        QTest::newRow("dollar-quoted body")
            << QByteArray("CREATE FUNCTION f(x text) AS $b$ SELECT x ? :a $b$; SELECT ?")
            << QByteArray("CREATE FUNCTION f(x text) AS $b$ SELECT x ? :a $b$; SELECT $1") << 1 << QByteArrayList{""};
        QTest::newRow("quoted names fold")
            << QByteArray("SELECT \"Phone1\", \"Мой \"\"X\"\"\" FROM tblAd")
            << QByteArray("SELECT \"phone1\", \"Мой \"\"x\"\"\" FROM tblAd") << 0 << QByteArrayList{};
    }
    void parametersBecomeTheServers()
    {
        QFETCH(QByteArray, sql);
        QFETCH(QByteArray, server);
        QFETCH(int, count);
        QFETCH(QByteArrayList, names);
        const ServerSql out = toServerSql(sql);
        QCOMPARE(out.sql, server);
        QCOMPARE(out.parameterCount, count);
        QCOMPARE(out.names, names);
    }

    void addressesNameServersWithoutPasswords_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("server");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("shown");
        QTest::newRow("file") << QStringLiteral("/home/u/ads.sqlite") << false << QStringLiteral("/home/u/ads.sqlite")
                              << QString();
        QTest::newRow("file with =") << QStringLiteral("/tmp/a=b.sqlite") << false << QStringLiteral("/tmp/a=b.sqlite")
                                     << QString();
        QTest::newRow("uri") << QStringLiteral("postgresql://ann@db.local:5433/ads") << true
                             << QStringLiteral("postgresql://ann@db.local:5433/ads")
                             << QStringLiteral("db.local:5433/ads");
        QTest::newRow("uri with password")
            << QStringLiteral("postgres://ann:s3cr%40t@db.local/ads?sslmode=require") << true
            << QStringLiteral("postgres://ann@db.local/ads?sslmode=require") << QStringLiteral("db.local/ads");
        QTest::newRow("password option") << QStringLiteral("postgresql://db/ads?password=x&sslmode=require") << true
                                         << QStringLiteral("postgresql://db/ads?sslmode=require")
                                         << QStringLiteral("db/ads");
        QTest::newRow("key=value") << QStringLiteral("host=db dbname=ads password='a b'") << true
                                   << QStringLiteral("dbname='ads' host='db'") << QStringLiteral("db/ads");
        QTest::newRow("service") << QStringLiteral("service=team") << true << QStringLiteral("service=team")
                                 << QStringLiteral("service team");
    }
    void addressesNameServersWithoutPasswords()
    {
        QFETCH(QString, name);
        QFETCH(bool, server);
        QFETCH(QString, kept);
        QFETCH(QString, shown);
        QCOMPARE(isServerAddress(name), server);
        QCOMPARE(withoutPassword(name), kept);
        if (server)
            QCOMPARE(serverDisplayName(name), shown);
    }

    void refusedConnectionNamesTheServer()
    {
        // No server listens in an empty folder.
        QTemporaryDir dir;
        QString why;
        const QSqlDatabase con = openDbConnection(kCon,
                                                  QStringLiteral("postgresql://ann:topsecret@/ads?host=") + dir.path() +
                                                      QStringLiteral("&connect_timeout=2"),
                                                  &why);
        QVERIFY(!con.isValid());
        QVERIFY(!QSqlDatabase::contains(kCon));
        QVERIFY2(why.contains(dir.path() + QStringLiteral("/ads")), qPrintable(why));
        QVERIFY2(!why.contains(QLatin1String("topsecret")), qPrintable(why));
    }

    // A server that wants a password: the window asks once, keeps it for the
    // connection only; nothing stored or shown carries it.
    void passwordIsAskedOnceAndNeverKept()
    {
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QString why;
        {
            const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
            QVERIFY2(createServerCollection(con, &why), qPrintable(why));
        }
        closeDbConnection(kCon);
        QVERIFY(server.exec("GRANT ALL ON ALL TABLES IN SCHEMA public TO ann").isEmpty());
        const QString address =
            QStringLiteral("postgresql://ann@/") + server.name() + QStringLiteral("?host=") + server.host();

        bool needsPassword = false;
        QVERIFY(!openServerConnection(kCon, address, QString(), &why, &needsPassword).isValid());
        QVERIFY(needsPassword);
        QVERIFY2(why.contains(server.name()), qPrintable(why));

        QTemporaryDir dir;
        const QString settings = dir.filePath(QStringLiteral("user.ini"));
        UserSettings::instance().setFile(settings);
        ScriptedUserIo io;
        io.passwords << QStringLiteral("wrong");
        QString name = address;
        try {
            Db().connectToDb(name);
            QFAIL("a wrong password was taken");
        } catch (const KvError& e) {
            QVERIFY2(e.description().contains(server.name()), qPrintable(e.description()));
            QVERIFY2(!e.description().contains(QLatin1String("wrong")), qPrintable(e.description()));
        }
        QVERIFY(!Db().isOpen());

        io.passwords << QStringLiteral("secret");
        Db().connectToDb(name);
        QVERIFY(Db().isServer());
        QCOMPARE(io.passwordRequests.size(), 2); // once for each open
        QCOMPARE(Db().countTotalAds(), 0);

        // Given in the address: nothing is asked, and it is dropped from what is kept.
        name = QStringLiteral("postgresql://ann:secret@/") + server.name() + QStringLiteral("?host=") + server.host();
        Db().connectToDb(name);
        QCOMPARE(io.passwordRequests.size(), 2);
        QCOMPARE(name, address);
        QCOMPARE(Db().filePath(), address);
        QCOMPARE(UserSettings::instance().get(UserSettings::Key::CurrentDb), address);
        Db().closeConnection();
        UserSettings::instance().setFile(QString());
        QVERIFY(!fileBytes(settings).contains("secret"));
        QVERIFY(fileBytes(settings).contains(server.name().toUtf8()));
    }

    // The server goes away under an open collection: each read says so.
    void lostConnectionIsAnError()
    {
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QString why;
        const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
        QVERIFY2(createServerCollection(con, &why), qPrintable(why));
        QVERIFY(pgAdminExec(server.host(), "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" +
                                               server.name().toUtf8() + "' AND pid <> pg_backend_pid()")
                    .isEmpty());
        Statement st(con, QByteArrayView("SELECT COUNT(*) FROM tblAd"));
        QVERIFY(!st.step());
        QVERIFY(st.failed());
        QVERIFY2(!st.errorText().isEmpty(), qPrintable(st.errorText()));
        QVERIFY_THROWS_EXCEPTION(KvError, runForFirstValue(con, QStringLiteral("SELECT COUNT(*) FROM tblAd")));
    }

    void serverSchemaHasTheFilesTablesAndColumns()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("ads.sqlite"));
        QVERIFY(makeDb(file));
        Columns fileColumns;
        QList<TableColumn> fileAd;
        {
            const QSqlDatabase con = openDbConnection(kCon, file);
            fileColumns = columnsOf(con, false);
            fileAd = tableColumns(con, QStringLiteral("tblAd"));
        }
        closeDbConnection(kCon);

        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QString why;
        const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
        QVERIFY2(con.isValid(), qPrintable(why));
        QVERIFY2(createServerCollection(con, &why), qPrintable(why));
        QCOMPARE(columnsOf(con, true), fileColumns);
        // The program reads the columns of tblAd there as from the file: names, types, kinds, sizes.
        const QList<TableColumn> serverAd = tableColumns(con, QStringLiteral("tblAd"));
        QCOMPARE(serverAd.size(), fileAd.size());
        for (qsizetype i = 0; i < fileAd.size(); ++i) {
            QCOMPARE(serverAd[i].name, fileAd[i].name);
            QCOMPARE(serverAd[i].declaredType, fileAd[i].declaredType);
            QCOMPARE(int(serverAd[i].kind), int(fileAd[i].kind));
            QCOMPARE(serverAd[i].size, fileAd[i].size);
        }

        // The reference rows, and the yes/no and number values as the file gives them.
        for (const char* sql : {"SELECT COUNT(*) FROM tblColors", "SELECT COUNT(*) FROM tblMakes",
                                "SELECT COUNT(*) FROM tblRates", "SELECT SUM(Metallic) FROM tblColors",
                                "SELECT SettingValue FROM tblSettings WHERE SettingName = 'DbVersion'"}) {
            Statement onServer(con, QByteArrayView(sql));
            QVERIFY2(onServer.step(), qPrintable(onServer.errorText()));
            QVariant fromFile;
            {
                const QSqlDatabase fileCon = openDbConnection(kCon + QStringLiteral("-file"), file);
                Statement onFile(fileCon, QByteArrayView(sql));
                QVERIFY(onFile.step());
                fromFile = onFile.value(0);
            }
            closeDbConnection(kCon + QStringLiteral("-file"));
            QCOMPARE(onServer.value(0), fromFile);
        }

        // A long ad stays unique by its whole text.
        const QString longAd = QString(5000, QChar(0x0416));
        Statement insert(con, QByteArrayView("INSERT INTO tblAd (Ad) VALUES (?)"));
        insert.bind(1, longAd);
        QVERIFY2(insert.run(), qPrintable(insert.errorText()));
        insert.reset();
        QVERIFY(!insert.run());
        QVERIFY(isConstraintRefusal(insert.errorCode()));

        // A second time: the database holds tables, nothing is touched.
        QVERIFY(!createServerCollection(con, &why));
        QVERIFY2(why.contains(QLatin1String("tblad")), qPrintable(why));
    }

    // The server's kvlike and kvfold mean what ours on SQLite mean.
    void serverFunctionsMatchOurs_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("text");
        const QString ad = QStringLiteral("ВАЗ 2107, 1998 г.в., БЕЛЫЙ; Ёлка [x] 50%_ (торг)\nт. 312-45-67");
        for (const char* p :
             {"%ваз%", "ваз%", "%67", "%ёлка%", "%ЁЛКА%", "%19[89]_ г.в.%белый%", "%[!0-9]2107%", "%[a-z]%", "%[я-а]%",
              "%[]ваз%", "%[!]%", "%\\[x]%", "%50[%]%", "%50[%][_]%", "%(торг)%", "%.%", "%т. 312%", "_АЗ%", "ваз"})
            QTest::newRow(p) << QString::fromUtf8(p) << ad;
        QTest::newRow("a line end") << QStringLiteral("%\n%") << ad;
        QTest::newRow("latin case") << QStringLiteral("%toyota%") << QStringLiteral("TOYOTA Camry");
        QTest::newRow("regex characters") << QStringLiteral("a.b*c+?$^|(){}") << QStringLiteral("a.b*c+?$^|(){}");
        QTest::newRow("regex characters, no match") << QStringLiteral("a.b") << QStringLiteral("axb");
        QTest::newRow("empty") << QString() << QString();
    }
    void serverFunctionsMatchOurs()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, text);
        static PgTestDatabase server;
        static bool made = false;
        if (!made) {
            QVERIFY2(server.made(), qPrintable(server.error()));
            QString why;
            {
                const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
                QVERIFY2(createServerCollection(con, &why), qPrintable(why));
            }
            closeDbConnection(kCon);
            made = true;
        }
        QString why;
        const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
        QVERIFY2(con.isValid(), qPrintable(why));
        Statement st(con, QByteArrayView("SELECT kvlike(?1, ?2), kvfold(?2)"));
        st.bind(1, pattern);
        st.bind(2, text);
        QVERIFY2(st.step(), qPrintable(st.errorText()));
        QCOMPARE(st.int64(0) != 0, likeMatch(pattern, text));
        QCOMPARE(st.text(1), foldText(text));
    }
    void serverLikeRefusesAnUnclosedBracket()
    {
        PgTestDatabase server;
        QVERIFY2(server.made(), qPrintable(server.error()));
        QString why;
        const QSqlDatabase con = openDbConnection(kCon, server.address(), &why);
        QVERIFY2(createServerCollection(con, &why), qPrintable(why));
        Statement st(con, QByteArrayView("SELECT kvlike('%[ab%', 'a')"));
        QVERIFY(!st.step());
        QVERIFY2(st.errorText().contains(QLatin1String("Invalid pattern string")), qPrintable(st.errorText()));
        QVERIFY_THROWS_EXCEPTION(KvError, likeMatch(QStringLiteral("%[ab%"), QStringLiteral("a")));
    }

    void unknownSchemaTypesAreRefused()
    {
        QCOMPARE(serverColumnType(QStringLiteral("BLOB")), QString());
        QCOMPARE(serverColumnType(QStringLiteral("INTEGER")), QStringLiteral("BIGINT"));
        QCOMPARE(serverColumnType(QStringLiteral("VARCHAR(20)")), QStringLiteral("VARCHAR(20)"));
    }
};

QTEST_GUILESS_MAIN(TestServer)
#include "tst_server.moc"
