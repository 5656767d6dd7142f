// The market columns on small databases whose right answers are known by
// hand: dollar prices, fair prices and their fallbacks, telephones and
// dealers, re-listings, clearing and filling, and a busy file; the same
// hand-made rows on a server collection too.
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"
#include "db/AdDatabase.h"
#include "analysis/KvError.h"
#include "db/CollectionCopy.h"
#include "db/DbFile.h"
#include "market/MarketRows.h"
#include "market/Relistings.h"
#include "upkeep/AdFill.h"
#include "upkeep/MarketPass.h"
#include "upkeep/MarketStore.h"
#include "tests/support/PgTestServer.h"

#include <QSqlQuery>
#include <QSemaphore>
#include <QSqlRecord>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>

namespace {

const QString kConnection = QStringLiteral("market-test");

// One ad row of tblAd as SQL values: Model, Year, Price, PriceCurrency,
// Distance, PubDate, AddTime, Phone1, Phone2.
QString adRow(const QString& values)
{
    return QStringLiteral("INSERT INTO tblAd (Model, Year, Price, PriceCurrency, Distance, PubDate, AddTime, Phone1, "
                          "Phone2) VALUES (") +
           values + QStringLiteral(");\n");
}

QVariant nullReal()
{
    return QVariant(QMetaType(QMetaType::Double));
}

} // namespace

class TestMarket : public DbTestCase
{
    Q_OBJECT
private:
    // A database of the schema with sql run on it, open on kConnection.
    // On the server row the file is copied to a fresh server database, which
    // is opened instead.
    bool openWith(const QString& sql, int busyTimeoutMs = kBusyTimeoutMs)
    {
        if (!makeDb(m_path, sql))
            return false;
        QString error;
        if (onServer()) {
            m_server = std::make_unique<PgTestDatabase>();
            if (!m_server->made() || !copyToServer(m_path, m_server->address(), &error)) {
                qWarning("%s%s", qPrintable(m_server->error()), qPrintable(error));
                return false;
            }
            m_path = m_server->address();
            return openDbConnection(kConnection, m_path, &error).isOpen();
        }
        QSqlDatabase con = openDbConnection(kConnection, m_path, &error);
        if (!con.isOpen()) {
            qWarning("%s", qPrintable(error));
            return false;
        }
        if (busyTimeoutMs != kBusyTimeoutMs) {
            con.close();
            con.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=") + QString::number(busyTimeoutMs));
            return con.open();
        }
        return true;
    }
    // A file made of sql and opened as the program opens it (on the server
    // row: copied to a server database first).
    void openDb(const QString& sql)
    {
        QVERIFY(makeDb(m_path, sql));
        if (onServer()) {
            QString error;
            m_server = std::make_unique<PgTestDatabase>();
            QVERIFY2(m_server->made(), qPrintable(m_server->error()));
            QVERIFY2(copyToServer(m_path, m_server->address(), &error), qPrintable(error));
            m_path = m_server->address();
        }
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
    }
    bool onServer() const
    {
        QFETCH_GLOBAL(bool, server);
        return server;
    }
    static bool copyToServer(const QString& file, const QString& address, QString* error)
    {
        bool ok = false;
        {
            const QSqlDatabase from = openDbConnection(QStringLiteral("market-from"), file, error);
            const QSqlDatabase to = openDbConnection(QStringLiteral("market-to"), address, error);
            ok = from.isOpen() && to.isOpen() && copyCollection(from, to, {}, nullptr, error);
        }
        closeDbConnection(QStringLiteral("market-from"));
        closeDbConnection(QStringLiteral("market-to"));
        return ok;
    }
    QSqlDatabase con() const { return QSqlDatabase::database(kConnection, false); }
    bool recompute(MarketOutcome* outcome = nullptr)
    {
        MarketOutcome local;
        const bool ok = onServer() ? recomputeMarketOnServer(con(), outcome ? outcome : &local)
                                   : recomputeMarket(con(), outcome ? outcome : &local);
        if (!ok)
            qWarning("%s", qPrintable((outcome ? outcome : &local)->engineText));
        return ok;
    }
    // Twelve ads of one model and year from two telephones, two of them one
    // car listed twice: every market column gets a value.
    static QString passMarket()
    {
        QString sql;
        for (int i = 0; i < 12; ++i)
            sql += adRow(QStringLiteral("'M1', 2000, %1, '$', %2, NULL, '2004-03-%3 10:00:00', '%4', ''")
                             .arg(1000 + 50 * i)
                             .arg(i == 11 ? 100500 : 100000 + 7000 * i)
                             .arg(10 + i, 2, 10, QLatin1Char('0'))
                             .arg(i % 2 ? QStringLiteral("A") : QStringLiteral("B")));
        return sql;
    }
    // The market columns of every row, and the user's own columns.
    static QStringList marketSnapshot(const QSqlDatabase& db)
    {
        QStringList rows;
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT ID, Price, UserNotes, Favorites, ") + marketColumnNames().join(u',') +
               QStringLiteral(" FROM tblAd ORDER BY ID"));
        while (q.next()) {
            QStringList fields;
            for (int c = 0; c < q.record().count(); ++c)
                fields << (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString());
            rows << fields.join(u'|');
        }
        return rows;
    }
    // Makes the market pass wait, between its first reading and its write,
    // for action run by the event loop of this thread; timedOut when the
    // events did not run meanwhile.
    struct PausedPass
    {
        QSemaphore paused, resume;
        std::atomic<bool> timedOut{false};
        std::atomic<bool> once{false};
        QTimer poll;
        explicit PausedPass(std::function<void()> action)
        {
            setMarketPassPause([this] {
                if (once.exchange(true))
                    return;
                paused.release();
                if (!resume.tryAcquire(1, 10000))
                    timedOut = true;
            });
            poll.setInterval(1);
            QObject::connect(&poll, &QTimer::timeout, [this, action] {
                if (!paused.tryAcquire())
                    return;
                poll.stop();
                action();
                resume.release();
            });
            poll.start();
        }
        ~PausedPass() { setMarketPassPause({}); }
    };

    QVariant value(qlonglong id, const QString& column)
    {
        QSqlQuery q(con());
        q.prepare(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM tblAd WHERE ID=?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0) : QVariant(QStringLiteral("no row"));
    }

    std::unique_ptr<PgTestDatabase> m_server;

private slots:
    void initTestCase_data() { addEngineRows(); }
    void init() { setUpDb(); }
    void cleanup()
    {
        closeDbConnection(kConnection);
        tearDownDb();
        m_server.reset();
    }

    // Price in dollars with the rate of the ad's year: PubDate's year, else
    // AddTime's. The rates are the shipped ones.
    void dollarPrice_data()
    {
        QTest::addColumn<QString>("values"); // Price, PriceCurrency, PubDate, AddTime
        QTest::addColumn<QVariant>("usd");
        const QString t2004 = QStringLiteral("'2004-03-02 10:00:00'");
        QTest::newRow("dollar") << QStringLiteral("1250, '$', '2004-03-01', ") + t2004 << QVariant(1250.0);
        QTest::newRow("у.е. is the dollar")
            << QStringLiteral("2500, 'у.е.', '2004-03-01', ") + t2004 << QVariant(2500.0);
        QTest::newRow("rouble 2004") << QStringLiteral("288100, 'руб', '2004-03-01', ") + t2004 << QVariant(10000.0);
        QTest::newRow("euro 2004") << QStringLiteral("8039, 'евро', '2004-03-01', ") + t2004 << QVariant(10000.0);
        QTest::newRow("rouble to the cent")
            << QStringLiteral("1000, 'руб', '2004-03-01', ") + t2004 << QVariant(34.71); // 1000 / 28.81 = 34.7102...
        QTest::newRow("old roubles before 1998")
            << QStringLiteral("5785000, 'руб', '1997-05-01', '1997-05-02 10:00:00'") << QVariant(1000.0);
        QTest::newRow("no euro before 1999") << QStringLiteral("5000, 'евро', '1998-05-01', ") + t2004 << nullReal();
        QTest::newRow("no rate for the year") << QStringLiteral("5000, 'руб', '1990-05-01', ") + t2004 << nullReal();
        // The shipped rates end in 2026: a later year takes that year's rate.
        QTest::newRow("rouble after the last rate")
            << QStringLiteral("800000, 'руб', '2027-01-02', '2027-01-03 10:00:00'") << QVariant(10000.0);
        QTest::newRow("euro years after the last rate")
            << QStringLiteral("8600, 'евро', NULL, '2031-06-01 10:00:00'") << QVariant(10000.0);
        QTest::newRow("unknown currency") << QStringLiteral("5000, 'грн', '2004-03-01', ") + t2004 << nullReal();
        QTest::newRow("no currency") << QStringLiteral("5000, '', '2004-03-01', ") + t2004 << nullReal();
        QTest::newRow("no price") << QStringLiteral("NULL, '$', '2004-03-01', ") + t2004 << nullReal();
        QTest::newRow("AddTime without PubDate")
            << QStringLiteral("609600, 'руб', NULL, '2015-06-01 12:00:00'") << QVariant(10000.0);
        QTest::newRow("PubDate before AddTime")
            << QStringLiteral("288100, 'руб', '2004-12-31', '2015-01-01 12:00:00'") << QVariant(10000.0);
        QTest::newRow("neither date") << QStringLiteral("1000, '$', NULL, NULL") << nullReal();
    }
    void dollarPrice()
    {
        QFETCH(QString, values);
        QFETCH(QVariant, usd);
        QVERIFY(openWith(adRow(QStringLiteral("'ВАЗ-2107', 1995, ") + values.section(QLatin1Char(','), 0, 1) +
                               QStringLiteral(", 50000,") + values.section(QLatin1Char(','), 2) +
                               QStringLiteral(", '', ''"))));
        QVERIFY(recompute());
        const QVariant got = value(1, QStringLiteral("PriceUsd"));
        QCOMPARE(got.isNull(), usd.isNull());
        if (!usd.isNull())
            QCOMPARE(got.toDouble(), usd.toDouble());
    }

    // An ad of a year after the last rate has its dollar price, fair price
    // and deviation from the last year's rate; a rate written for its year
    // later takes its place at the next pass.
    void rateWrittenLaterReplacesTheLastOne()
    {
        QString sql;
        for (int i = 0; i < 8; ++i)
            sql += adRow(QStringLiteral("'ВАЗ-2107', 1995, %1, 'руб', 50000, '2027-01-0%2', '2027-01-09 10:00:00', "
                                        "'', ''")
                             .arg(80000 + 8000 * i)
                             .arg(i + 1));
        QVERIFY(openWith(sql));
        QVERIFY(recompute());
        QCOMPARE(value(1, QStringLiteral("PriceUsd")).toDouble(), 1000.0); // 80 roubles to the dollar in 2026
        QVERIFY(!value(1, QStringLiteral("FairPrice")).isNull());
        QVERIFY(!value(1, QStringLiteral("PriceDeviation")).isNull());

        QSqlQuery q(con());
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tblRates (Currency, Year, PerUsd) VALUES ('руб', 2027, 100)")));
        QVERIFY(recompute());
        QCOMPARE(value(1, QStringLiteral("PriceUsd")).toDouble(), 800.0);
        QCOMPARE(value(8, QStringLiteral("PriceUsd")).toDouble(), 1360.0);
    }

    // A model with few ads gets the median of its ads of the same Year when
    // there are at least 8 priced ones; with 7 it gets no estimate.
    void medianOfSameYear()
    {
        QString sql;
        for (int price : {800, 100, 700, 200, 600, 300, 500, 400}) // median 450
            sql += adRow(QStringLiteral("'ЗАЗ-968', 1985, %1, '$', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''")
                             .arg(price));
        sql += adRow(QStringLiteral("'ЗАЗ-968', 1985, NULL, '', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''"));
        sql += adRow(QStringLiteral("'ЗАЗ-968', 1986, 900, '$', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''"));
        for (int price = 100; price <= 700; price += 100)
            sql += adRow(
                QStringLiteral("'ЛУАЗ', 1990, %1, '$', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''").arg(price));
        // A Year no car has is no age.
        sql += adRow(QStringLiteral("'ЗАЗ-968', -1e12, 500, '$', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''"));
        QVERIFY(openWith(sql));
        QVERIFY(recompute());
        for (int id = 1; id <= 9; ++id)
            QCOMPARE(value(id, QStringLiteral("FairPrice")).toDouble(), 450.0);
        QCOMPARE(value(3, QStringLiteral("PriceDeviation")).toDouble(), 56.0);  // 700 vs 450: +55.6 %
        QCOMPARE(value(6, QStringLiteral("PriceDeviation")).toDouble(), -33.0); // 300 vs 450: -33.3 %
        QVERIFY(value(9, QStringLiteral("PriceDeviation")).isNull());           // no price of its own
        QVERIFY(value(10, QStringLiteral("FairPrice")).isNull());               // alone in its Year
        for (int id = 11; id <= 18; ++id)
            QVERIFY(value(id, QStringLiteral("FairPrice")).isNull());
    }

    // A model with enough ads gets the fit of log price on age and log
    // mileage: on prices that follow such a function exactly the fit gives
    // them back, an ad priced 30 % below does not pull it, and an ad without
    // mileage is taken at the model's typical mileage for its age.
    void fitPerModel()
    {
        auto truth = [](int age, double km) { return 20000 * std::exp(-0.1 * age) * std::pow(km / 50000, -0.15); };
        QString sql;
        QList<double> expected;
        for (int age = 0; age < 10; ++age) {
            for (double share : {0.7, 1.0, 1.0, 1.4}) {
                const double km = 15000 * (age + 1) * share;
                sql += adRow(QStringLiteral("'FORD', %1, %2, '$', %3, '2004-03-01', '2004-03-02 10:00:00', '', ''")
                                 .arg(2004 - age)
                                 .arg(truth(age, km), 0, 'f', 2)
                                 .arg(km));
                expected << truth(age, km);
            }
        }
        // 41: priced 30 % below the market; 42: no mileage, age 4.
        sql += adRow(QStringLiteral("'FORD', 2000, %1, '$', 75000, '2004-03-01', '2004-03-02 10:00:00', '', ''")
                         .arg(0.7 * truth(4, 75000), 0, 'f', 2));
        sql += adRow(QStringLiteral("'FORD', 2000, %1, '$', NULL, '2004-03-01', '2004-03-02 10:00:00', '', ''")
                         .arg(truth(4, 75000), 0, 'f', 2));
        QVERIFY(openWith(sql));
        QVERIFY(recompute());
        for (int id = 1; id <= expected.size(); ++id)
            QVERIFY2(std::abs(value(id, QStringLiteral("FairPrice")).toDouble() - expected.at(id - 1)) <= 1.0,
                     qPrintable(QString::number(id)));
        QCOMPARE(value(41, QStringLiteral("PriceDeviation")).toDouble(), -30.0);
        QVERIFY(std::abs(value(42, QStringLiteral("FairPrice")).toDouble() - truth(4, 75000)) <= 1.0);
        QCOMPARE(value(42, QStringLiteral("PriceDeviation")).toDouble(), 0.0);
    }

    void deviationRounding_data()
    {
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("fair");
        QTest::addColumn<double>("percent");
        QTest::newRow("half down is away from zero") << 87.5 << 100.0 << -13.0;
        QTest::newRow("half up") << 112.5 << 100.0 << 13.0;
        QTest::newRow("below half") << 112.49 << 100.0 << 12.0;
        QTest::newRow("equal") << 100.0 << 100.0 << 0.0;
        QTest::newRow("no price") << kNoValue << 100.0 << kNoValue;
        QTest::newRow("no estimate") << 100.0 << kNoValue << kNoValue;
    }
    void deviationRounding()
    {
        QFETCH(double, price);
        QFETCH(double, fair);
        QFETCH(double, percent);
        const double got = deviationPercent(price, fair);
        QCOMPARE(hasValue(got), hasValue(percent));
        if (hasValue(percent))
            QCOMPARE(got, percent);
    }

    // Telephone A is Phone1 of ads 1, 2 and 4 (twice in 4) and Phone2 of
    // ad 3, with three different cars; B is in ads 3 and 6 with one car.
    void phonesAndDealers_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("dealerA");
        QTest::addColumn<bool>("dealerB");
        QTest::newRow("default 3") << QString() << true << false;
        QTest::newRow("no setting row: 3") << QStringLiteral("DELETE") << true << false;
        QTest::newRow("4") << QStringLiteral("4") << false << false;
        QTest::newRow("1") << QStringLiteral("1") << true << true;
        QTest::newRow("not a number: 3") << QStringLiteral("много") << true << false;
    }
    void phonesAndDealers()
    {
        QFETCH(QString, setting);
        QFETCH(bool, dealerA);
        QFETCH(bool, dealerB);
        const QString tail = QStringLiteral("1000, '$', 50000, '2004-03-01', '2004-03-02 10:00:00', ");
        QString sql = adRow(QStringLiteral("'M1', 2000, ") + tail + QStringLiteral("'A', ''")) +
                      adRow(QStringLiteral("'M1', 2000, ") + tail + QStringLiteral("'A', NULL")) +
                      adRow(QStringLiteral("'M2', 2001, ") + tail + QStringLiteral("'B', 'A'")) +
                      adRow(QStringLiteral("'M3', 2002, ") + tail + QStringLiteral("'A', 'A'")) +
                      adRow(QStringLiteral("'M3', 2002, ") + tail + QStringLiteral("'', 'A'")) +
                      adRow(QStringLiteral("'M2', 2001, ") + tail + QStringLiteral("'B', ''"));
        if (setting == QLatin1String("DELETE"))
            sql += QStringLiteral("DELETE FROM tblSettings WHERE SettingName='DealerMinCars';");
        else if (!setting.isEmpty())
            sql += QStringLiteral("UPDATE tblSettings SET SettingValue='%1' WHERE SettingName='DealerMinCars';")
                       .arg(setting);
        QVERIFY(openWith(sql));
        QVERIFY(recompute());
        const QList<QVariant> ads = {5, 5, 2, 5, QVariant(), 2};
        const QList<bool> dealer = {dealerA, dealerA, dealerB, dealerA, false, dealerB};
        for (int id = 1; id <= 6; ++id) {
            QCOMPARE(value(id, QStringLiteral("PhoneAds")).isNull(), ads.at(id - 1).isNull());
            QCOMPARE(value(id, QStringLiteral("PhoneAds")).toInt(), ads.at(id - 1).toInt());
            QCOMPARE(value(id, QStringLiteral("Dealer")).toInt(), dealer.at(id - 1) ? -1 : 0);
        }
    }

    // The ads of one telephone, Model and Year in time order, as (time,
    // mileage); the position of each one's car's first ad.
    void chainCars_data()
    {
        QTest::addColumn<QList<int>>("times");
        QTest::addColumn<QList<double>>("distances");
        QTest::addColumn<QList<int>>("first");
        QTest::newRow("10 % of the smaller is one car")
            << QList<int>{0, 1} << QList<double>{100000, 110000} << QList<int>{0, 0};
        QTest::newRow("a kilometre more is another")
            << QList<int>{0, 1} << QList<double>{100000, 110001} << QList<int>{0, 1};
        QTest::newRow("lower mileage alike") << QList<int>{0, 1} << QList<double>{110000, 100000} << QList<int>{0, 0};
        QTest::newRow("one time is two cars") << QList<int>{0, 0} << QList<double>{100000, 100000} << QList<int>{0, 1};
        QTest::newRow("a later ad joins the closest")
            << QList<int>{0, 0, 1} << QList<double>{100000, 105000, 104000} << QList<int>{0, 1, 1};
        QTest::newRow("the earlier car on a tie")
            << QList<int>{0, 0, 1} << QList<double>{98000, 102000, 100000} << QList<int>{0, 1, 0};
        QTest::newRow("chained through the latest ad")
            << QList<int>{0, 1, 2} << QList<double>{100000, 109000, 118000} << QList<int>{0, 0, 0};
        QTest::newRow("a car joined at one time is not joined again at it")
            << QList<int>{0, 0, 1, 1, 1} << QList<double>{100000, 100000, 100000, 100000, 100000}
            << QList<int>{0, 1, 0, 1, 4};
        QTest::newRow("neither gives a mileage")
            << QList<int>{0, 1} << QList<double>{kNoValue, kNoValue} << QList<int>{0, 0};
        QTest::newRow("one gives none") << QList<int>{0, 1} << QList<double>{100000, kNoValue} << QList<int>{0, 1};
    }
    void chainCars()
    {
        QFETCH(QList<int>, times);
        QFETCH(QList<double>, distances);
        QFETCH(QList<int>, first);
        std::vector<ListedCar> group;
        for (qsizetype i = 0; i < times.size(); ++i)
            group.push_back({times.at(i), distances.at(i)});
        const std::vector<int> got = ::chainCars(group);
        QCOMPARE(QList<int>(got.begin(), got.end()), first);
    }

    // Ads 2 and 3 have one time, so they are two cars; ad 1, later, is as
    // close to both and joins the earlier car, ad 2's. Ad 4 has another
    // telephone, ad 5 another Year.
    void relistings()
    {
        const QString t1 = QStringLiteral("'2004-01-10 10:00:00'"), t2 = QStringLiteral("'2004-02-10 10:00:00'");
        QVERIFY(
            openWith(adRow(QStringLiteral("'BMW', 1997, 9000, '$', 100000, NULL, %1, '(812)3000000', ''").arg(t2)) +
                     adRow(QStringLiteral("'BMW', 1997, 8000, '$', 98000, NULL, %1, '(812)3000000', ''").arg(t1)) +
                     adRow(QStringLiteral("'BMW', 1997, 7000, '$', 102000, NULL, %1, '(812)3000000', ''").arg(t1)) +
                     adRow(QStringLiteral("'BMW', 1997, 6000, '$', 100000, NULL, %1, '(812)3111111', ''").arg(t1)) +
                     adRow(QStringLiteral("'BMW', 1998, 5000, '$', 100000, NULL, %1, '(812)3000000', ''").arg(t1))));
        QVERIFY(recompute());
        QCOMPARE(value(1, QStringLiteral("FirstSeen")).toString(), QStringLiteral("2004-01-10 10:00:00"));
        QCOMPARE(value(1, QStringLiteral("FirstPrice")).toDouble(), 8000.0);
        QCOMPARE(value(2, QStringLiteral("FirstPrice")).toDouble(), 8000.0);
        QCOMPARE(value(3, QStringLiteral("FirstPrice")).toDouble(), 7000.0);
        QCOMPARE(value(4, QStringLiteral("FirstPrice")).toDouble(), 6000.0);
        QCOMPARE(value(5, QStringLiteral("FirstSeen")).toString(), QStringLiteral("2004-01-10 10:00:00"));
        QCOMPARE(sameCarAds(con(), 1), (QList<qlonglong>{2, 1}));
        QCOMPARE(sameCarAds(con(), 2), (QList<qlonglong>{2, 1}));
        QCOMPARE(sameCarAds(con(), 3), QList<qlonglong>{3});
        QCOMPARE(sameCarAds(con(), 5), QList<qlonglong>{5});
        QString error;
        QVERIFY(sameCarAds(con(), 99, &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    // Only the rows whose values change are written.
    void writesOnlyChanges()
    {
        QVERIFY(openWith(adRow(QStringLiteral("'M1', 2000, 1000, '$', 1, NULL, '2004-03-02 10:00:00', 'A', ''")) +
                         adRow(QStringLiteral("'M2', 2000, 1000, '$', 1, NULL, '2004-03-02 10:00:00', 'B', ''"))));
        MarketOutcome outcome;
        QVERIFY(recompute(&outcome));
        QCOMPARE(outcome.changed, 2);
        QVERIFY(recompute(&outcome));
        QCOMPARE(outcome.changed, 0);
        QSqlQuery(con()).exec(QStringLiteral("UPDATE tblAd SET Price=1200 WHERE ID=2"));
        QVERIFY(recompute(&outcome));
        QCOMPARE(outcome.ads, 2);
        QCOMPARE(outcome.changed, 1);
    }

    // Another program holds the file: the write is waited for through the
    // busy timeout, then refused with the engine's busy code and nothing
    // changed; a lock let go within the timeout is waited out.
    void busyFile()
    {
        if (onServer())
            QSKIP("a file held by another program");
        QVERIFY(openWith(adRow(QStringLiteral("'M1', 2000, 1000, '$', 1, NULL, '2004-03-02 10:00:00', 'A', ''")), 300));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        MarketOutcome outcome;
        QVERIFY(!recomputeMarket(con(), &outcome));
        QCOMPARE(outcome.sqliteCode & 0xFF, SQLITE_BUSY);
        QVERIFY(!outcome.reading);
        QVERIFY(dbFailureText(m_path, outcome.sqliteCode, outcome.engineText).contains(m_path));
        QVERIFY(value(1, QStringLiteral("PriceUsd")).isNull());

        std::atomic<bool> released{false};
        std::thread holder([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            released = true;
        });
        con().close();
        con().setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        QVERIFY(con().open());
        const bool ok = recomputeMarket(con(), &outcome);
        holder.join();
        sqlite3_close(other);
        QVERIFY(ok);
        QCOMPARE(value(1, QStringLiteral("PriceUsd")).toDouble(), 1000.0);
    }

    // The fill works the market columns out with the others, Clear empties
    // them with the others, and filling again gives everything back.
    void clearAndFill()
    {
        QString sql = QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, PubDate, AddTime, Phone1, Phone2) VALUES ");
        for (int i = 0; i < 9; ++i)
            sql += QStringLiteral("%1('ВАЗ 2107, 1995 г.в., пробег %2 тыс. км, белый, %3$, т. 312-45-67', 'Изрук', "
                                  "'2004-03-01', '2004-03-0%4 10:00:00', '', '')")
                       .arg(i ? QStringLiteral(", ") : QString())
                       .arg(80 + i)
                       .arg(1000 + 100 * i)
                       .arg(1 + i % 3);
        openDb(sql + QLatin1Char(';'));
        auto snapshot = [] {
            QStringList rows;
            QSqlQuery q(Db().connection());
            q.exec(QStringLiteral("SELECT * FROM tblAd ORDER BY ID"));
            while (q.next()) {
                QStringList fields;
                for (int c = 0; c < q.record().count(); ++c)
                    fields << (q.isNull(c) ? QStringLiteral("NULL") : q.value(c).toString());
                rows << fields.join(QLatin1Char('|'));
            }
            return rows;
        };
        auto count = [](const QString& where) {
            QSqlQuery q(Db().connection());
            q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE ") + where);
            return q.next() ? q.value(0).toInt() : -1;
        };
        AdFill(Db()).run(QString());
        QCOMPARE(count(QStringLiteral("PriceUsd IS NOT NULL AND FairPrice=1400 AND PhoneAds=9 AND Dealer=0 AND "
                                      "FirstSeen IS NOT NULL")),
                 9);
        const QStringList filled = snapshot();
        AdFill(Db()).clear(QString());
        QCOMPARE(count(QStringLiteral("PriceUsd IS NULL AND FairPrice IS NULL AND PriceDeviation IS NULL AND PhoneAds "
                                      "IS NULL AND Dealer=0 AND FirstSeen IS NULL AND FirstPrice IS NULL")),
                 9);
        AdFill(Db()).run(QString());
        QCOMPARE(snapshot(), filled);
    }

    // The fill's rows are written, then the market columns are refused: the
    // fill fails with the file's name and the engine's reason, says no
    // "Заполнили.", and the market columns stay as they were.
    void refusedMarketWriteFailsTheFill_data()
    {
        QTest::addColumn<bool>("onThread");
        QTest::newRow("on this thread") << false;
        QTest::newRow("on a thread of its own") << true;
    }
    void refusedMarketWriteFailsTheFill()
    {
        QFETCH(bool, onThread);
        m_io->waitsWithEvents = onThread;
        const QString row = QStringLiteral("INSERT INTO tblAd (Ad, Newspaper, AddTime, Phone1, Phone2) VALUES "
                                           "('ВАЗ 2107, 1995 г.в., белый, 1500$, т. 312-45-67', 'Изрук', "
                                           "'2004-03-01 10:00:00', '', '');");
        if (onServer()) {
            openDb(row);
            QCOMPARE(m_server->exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                                    "$$BEGIN RAISE EXCEPTION 'market refused'; END$$;"
                                    "CREATE TRIGGER refuse BEFORE UPDATE OF priceusd ON tblad FOR EACH ROW "
                                    "EXECUTE FUNCTION refuse()"),
                     QString());
        } else {
            openDb(row + QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE OF PriceUsd ON tblAd BEGIN "
                                        "SELECT RAISE(ABORT, 'market refused'); END;"));
        }
        try {
            AdFill(Db()).run(QString());
            QFAIL("the fill reported no failure");
        } catch (const KvError& e) {
            QVERIFY2(e.description().contains(m_path) && e.description().contains(QStringLiteral("market refused")),
                     qPrintable(e.description()));
        }
        QVERIFY(!m_io->statusHistory.contains(QStringLiteral("Заполнили.")));
        QSqlQuery q(Db().connection());
        QVERIFY(q.exec(QStringLiteral("SELECT Model, PriceUsd, PhoneAds FROM tblAd")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("ВАЗ-2107"));
        QVERIFY(q.value(1).isNull());
        QVERIFY(q.value(2).isNull());
    }

    // The pass on its own connection writes what the pass on the program's
    // connection writes. Another connection writing while the values are
    // worked out makes it read again, at most a few times, and the last
    // reading is under the write lock: no value comes from rows that
    // changed since.
    void passOnItsOwnConnection_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<int>("reads");
        QTest::newRow("nobody writes") << 0 << 1;
        QTest::newRow("one write meanwhile") << 1 << 2;
        QTest::newRow("writes keep coming") << 5 << kMarketReadAttempts;
    }
    void passOnItsOwnConnection()
    {
        if (onServer())
            QSKIP("on a server the pass runs on the program's connection");
        QFETCH(int, writes);
        QFETCH(int, reads);
        QVERIFY(openWith(passMarket()));
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        int written = 0;
        setMarketPassPause([&] {
            if (written < writes && sqlite3_exec(other, "UPDATE tblAd SET Price=Price+100 WHERE ID=1", nullptr, nullptr,
                                                 nullptr) == SQLITE_OK)
                ++written;
        });
        MarketOutcome outcome;
        DetachedMarketPass pass(m_path, kBusyTimeoutMs);
        const bool ok = pass.run(&outcome);
        setMarketPassPause({});
        sqlite3_close(other);
        QVERIFY2(ok, qPrintable(outcome.engineText));
        QCOMPARE(outcome.reads, reads);
        QCOMPARE(outcome.ads, 12);
        QCOMPARE(outcome.changed, 12);
        QCOMPARE(value(1, QStringLiteral("PriceUsd")).toDouble(), 1000.0 + 100 * std::min(writes, reads - 1));
        const QStringList threaded = marketSnapshot(con());
        QSqlQuery q(con());
        QVERIFY(q.exec(QStringLiteral("UPDATE tblAd SET PriceUsd=NULL, FairPrice=NULL, PriceDeviation=NULL, "
                                      "PhoneAds=NULL, Dealer=0, FirstSeen=NULL, FirstPrice=NULL")));
        QVERIFY(recompute());
        QCOMPARE(threaded, marketSnapshot(con()));
        QVERIFY(!threaded.join(u'\n').contains(QStringLiteral("|NULL|NULL")));
    }

    // In the window the pass runs while the events do: a note and a
    // favourite set meanwhile stay, the values are worked out over them, and
    // the pass counts as a fill while it runs.
    void editDuringThePassStays()
    {
        if (onServer())
            QSKIP("on a server the pass runs on the program's connection");
        QVERIFY(makeDb(m_path, passMarket()));
        QString name = m_path;
        Db().connectToDb(name);
        m_io->waitsWithEvents = true;
        bool edited = false;
        bool counted = false; // as a fill: no other fill or watch starts meanwhile
        PausedPass pause([&] {
            counted = Db().fillRunning();
            QSqlQuery q(Db().connection());
            edited = q.exec(QStringLiteral("UPDATE tblAd SET UserNotes='звонил', Favorites=1, Price=3000 WHERE ID=2"));
        });
        QVERIFY(MarketPass(Db()).run());
        QVERIFY(!pause.timedOut);
        QVERIFY(edited);
        QVERIFY(counted);
        QVERIFY(!Db().fillRunning());
        QSqlQuery q(Db().connection());
        QVERIFY(q.exec(QStringLiteral("SELECT UserNotes, Favorites, PriceUsd FROM tblAd WHERE ID=2")) && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("звонил"));
        QCOMPARE(q.value(1).toInt(), 1);
        QCOMPARE(q.value(2).toDouble(), 3000.0);
    }

    // Closing the database or opening another while the pass runs stops it
    // with nothing written and no error.
    void closingDuringThePass_data()
    {
        QTest::addColumn<bool>("openAnother");
        QTest::newRow("closed") << false;
        QTest::newRow("another opened") << true;
    }
    void closingDuringThePass()
    {
        if (onServer())
            QSKIP("on a server the pass runs on the program's connection");
        QFETCH(bool, openAnother);
        QVERIFY(makeDb(m_path, passMarket()));
        const QString another = m_dir->filePath(QStringLiteral("another.sqlite"));
        QVERIFY(makeDb(another, QString()));
        QString name = m_path;
        Db().connectToDb(name);
        m_io->waitsWithEvents = true;
        PausedPass pause([&] {
            if (openAnother) {
                QString path = another;
                Db().connectToDb(path);
            } else {
                Db().closeConnection();
            }
        });
        QVERIFY(!MarketPass(Db()).run());
        QVERIFY(!pause.timedOut);
        QCOMPARE(Db().filePath(), openAnother ? another : QString());
        QSqlDatabase check = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        check.setDatabaseName(m_path);
        QVERIFY(check.open());
        {
            QSqlQuery q(check);
            QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*) FROM tblAd WHERE PriceUsd IS NOT NULL")) && q.next());
            QCOMPARE(q.value(0).toInt(), 0);
        }
        check.close();
        check = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("check"));
    }

    // A file of this version made before the rates existed gets the table
    // and its rows on open.
    void olderFileGetsTheRates()
    {
        if (onServer())
            QSKIP("an older file");
        QVERIFY(makeDb(m_path, QStringLiteral("DROP TABLE tblRates;")));
        QString name = m_path;
        Db().connectToDb(name);
        QSqlQuery q(Db().connection());
        QVERIFY(q.exec(QStringLiteral("SELECT COUNT(*), MIN(Year), MAX(Year) FROM tblRates WHERE Currency='руб'")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 32);
        QCOMPARE(q.value(1).toInt(), 1995);
        QCOMPARE(q.value(2).toInt(), 2026);
    }
};

QTEST_GUILESS_MAIN(TestMarket)
#include "tst_market.moc"
