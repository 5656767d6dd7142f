// The demo database the build makes: it opens as a current database and
// holds varied ads with their derived columns filled.
#include "db/AdDatabase.h"
#include "db/SqlHelpers.h"
#include "db/UserSettings.h"
#include "tests/support/ScriptedUserIo.h"
#include "upkeep/AdFill.h"

#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

class TestDemoDatabase : public QObject
{
    Q_OBJECT
private slots:
    // The builder closes its database before the connection goes: nothing but
    // its own line reaches the terminal (no engine warning about a connection
    // still in use).
    void builderSaysOnlyItsCount()
    {
        QTemporaryDir dir;
        QProcess builder;
        builder.start(
            QStringLiteral(KARVISTA_BIN_DIR "/../tools/karvista-mkdemo"),
            {QStringLiteral(KARVISTA_SOURCE_DIR "/demo/DemoAds.txt"), dir.filePath(QStringLiteral("d.sqlite"))});
        QVERIFY(builder.waitForFinished(120000));
        QCOMPARE(builder.exitCode(), 0);
        const QString err = QString::fromUtf8(builder.readAllStandardError()).trimmed();
        QVERIFY2(err.startsWith(QStringLiteral("karvista-mkdemo: ")) && !err.contains(QLatin1Char('\n')),
                 qPrintable(err));
    }

    void opensAndIsFilled()
    {
        const QString shipped = QStringLiteral(KARVISTA_BIN_DIR "/DemoDatabase.sqlite");
        QVERIFY(QFile::exists(shipped));
        QTemporaryDir dir;
        UserSettings::instance().setFile(dir.filePath(QStringLiteral("user.ini")));
        ScriptedUserIo io;
        QString path = dir.filePath(QStringLiteral("demo.sqlite"));
        QVERIFY(QFile::copy(shipped, path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        Db().connectToDb(path);
        QVERIFY(Db().isOpen());
        QVERIFY(io.questions.isEmpty());
        QCOMPARE(Db().settings().value(QStringLiteral("DbVersion"), QString()), QStringLiteral("5"));
        QVERIFY(Db().countTotalAds() >= 200);
        auto count = [](const char* where) {
            return runForFirstValue(Db().connection(),
                                    QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + QString::fromUtf8(where))
                .toInt();
        };
        QCOMPARE(count("Model IS NULL OR Model = ''"), 0);
        QVERIFY(count("Newspaper = 'Изрук'") > 50);
        QVERIFY(count("Newspaper = 'Шанс'") > 30);
        QVERIFY(count("Newspaper NOT IN ('Изрук', 'Шанс')") > 10);
        for (const char* currency :
             {"PriceCurrency = '$'", "PriceCurrency = 'у.е.'", "PriceCurrency = 'евро'", "PriceCurrency = 'руб'"})
            QVERIFY2(count(currency) > 0, currency);
        QVERIFY(count("Year IS NOT NULL") > 150);
        QVERIFY(count("Color <> '' AND ColorExample IS NOT NULL") > 100);
        QVERIFY(count("Metallic <> 0") > 10);
        QVERIFY(count("Phone1District <> ''") > 100);
        QVERIFY(count("Phone1 LIKE '(095)%'") > 20);
        QCOMPARE(count("CityCode = ''"), 0);
        // The market columns: dollar prices, a model with a fair price, a
        // dealer and a car listed twice.
        QVERIFY(count("PriceUsd IS NOT NULL") > 200);
        QVERIFY(count("FairPrice IS NOT NULL AND PriceDeviation <= -20") > 0);
        QVERIFY(count("Dealer <> 0") >= 3);
        QVERIFY(count("FirstSeen < AddTime AND FirstPrice <> PriceUsd") > 0);

        // Clear, then Fill, gives every derived column back as it was: the
        // upkeep reads each ad with the city code it was stored with.
        const QString everything = QStringLiteral("SELECT * FROM tblAd ORDER BY ID");
        auto rows = [&] {
            QStringList out;
            QSqlQuery q(Db().connection());
            q.exec(everything);
            while (q.next()) {
                QStringList fields;
                for (int i = 0; i < q.record().count(); ++i)
                    fields << (q.value(i).isNull() ? QStringLiteral("<null>") : q.value(i).toString());
                out << fields.join(QLatin1Char('|'));
            }
            return out;
        };
        const QStringList before = rows();
        AdFill(Db()).clear(QString());
        QCOMPARE(count("Phone1District <> ''"), 0);
        AdFill(Db()).run(QString());
        const QStringList after = rows();
        QCOMPARE(after.size(), before.size());
        for (qsizetype i = 0; i < before.size(); ++i)
            QVERIFY2(after.at(i) == before.at(i), qPrintable(before.at(i) + QStringLiteral("\n") + after.at(i)));
        Db().closeConnection();
        UserSettings::instance().setFile(QString());
    }
};

QTEST_GUILESS_MAIN(TestDemoDatabase)
#include "tst_demodatabase.moc"
