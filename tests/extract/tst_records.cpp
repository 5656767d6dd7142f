// The records of real pages (loaded in QtWebEngine, read through the
// snapshot): which blocks are ads, the text, the link and the city of each,
// the page's structured data, and the script-built list read to its end.
#include "analysis/AdText.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ListingWalk.h"
#include "extract/PageRecords.h"
#include "extract/WebDocument.h"
#include "tests/support/FixtureServer.h"
#include "tests/support/WebTestMain.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineProfile>

class TestRecords : public QObject
{
    Q_OBJECT

    std::unique_ptr<FixtureServer> m_server;
    std::unique_ptr<QWebEngineProfile> m_profile;

    PageSnapshot load(QWebEnginePage& page, const QString& path)
    {
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(m_server->url(path));
        if (!loaded.wait(30000) || !loaded.first().at(0).toBool())
            return {};
        return takeSnapshot(&page);
    }

    // What the page gave before records: the innermost cells, failing those
    // the paragraphs, that read as ads.
    static QStringList cellsAndParagraphs(const PageSnapshot& doc)
    {
        for (const QString& tag : {QStringLiteral("TD"), QStringLiteral("P")}) {
            QStringList texts;
            for (const PageElement& e : doc.elements)
                if (e.tag == tag && e.text.size() >= 30 && !e.hasTable && AnyPageExtractor::readsAsAd(e.text.trimmed()))
                    texts << e.text.trimmed();
            if (!texts.isEmpty())
                return texts;
        }
        return {};
    }

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<FixtureServer>(QStringLiteral(KARVISTA_TEST_DATA "/extract"));
        QVERIFY(m_server->start());
        m_profile = std::make_unique<QWebEngineProfile>();
    }
    void cleanupTestCase()
    {
        m_profile.reset();
        m_server.reset();
    }

    // Each row: the page, the start of each record's text, the path of its
    // link ("" for the page itself) and its city code.
    void recordsOfPages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("starts");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QStringList>("cities");
        QTest::newRow("cards in rows of a grid, hashed classes; furniture with telephones")
            << "/modern/cards.html"
            << QStringList{"Kia Rio, 2015. 1 150 000 ₽. 85 000 км, 1.6 л, автомат. Один "
                           "владелец",
                           "Лада Веста, 2020. 1 250 000 ₽.", "Ford Focus 3, 2012. 455 000 ₽.",
                           "Hyundai Solaris, 2017. 980 000 ₽."}
            << QStringList{"/ad/101.html", "/ad/102.html", "/ad/103.html", "/ad/104.html"}
            << QStringList{"812", "495", "843", "383"};
        QTest::newRow("a table whose rows are ads over several cells")
            << "/modern/rows.html"
            << QStringList{"Renault. Logan. 2015. 590 000 руб. Гнили нет", "Kia. Sportage. 2016. 1 620 000 руб.",
                           "Nissan. Juke. 2012. 850 000 руб. Вариатор"}
            << QStringList{"/modern/show?id=1", "/modern/show?id=2", "/modern/show?id=3"}
            << QStringList{"812", "861", "343"};
        QTest::newRow("a page of one ad beside similar ones")
            << "/modern/detail.html" << QStringList{"Toyota Camry, 2018. 2,15 млн ₽. 2018 г. 70 000 км."}
            << QStringList{""} << QStringList{"812"};
        QTest::newRow("a thread: the one post that sells")
            << "/modern/forum.html" << QStringList{"Сергей. Продаю свою Ладу Гранту 2018 г.в."} << QStringList{""}
            << QStringList{""};
        QTest::newRow("sections with structured data beside a dealer's banner")
            << "/modern/ldjson.html"
            << QStringList{"Skoda Octavia, 2017. от 19 900 ₽/мес. 1 290 000 ₽.", "Mazda 6, 2014. $12 500."}
            << QStringList{"/lot/11", "/lot/12"} << QStringList{"", ""};
    }
    void recordsOfPages()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, starts);
        QFETCH(QStringList, links);
        QFETCH(QStringList, cities);
        QWebEnginePage page(m_profile.get());
        const PageSnapshot doc = load(page, path);
        QVERIFY(doc.valid);
        const QList<PageRecord> found = AnyPageExtractor::records(doc);
        QStringList texts;
        for (const PageRecord& r : found)
            texts << r.text;
        QCOMPARE(found.size(), starts.size());
        for (qsizetype i = 0; i < found.size(); ++i) {
            const PageRecord& r = found.at(i);
            QVERIFY2(r.text.startsWith(starts.at(i)), qPrintable(r.text));
            // No link of its own: stored with the page's address.
            if (links.at(i).isEmpty())
                QVERIFY(r.link.isEmpty() || r.link == doc.url);
            else
                QCOMPARE(r.link, m_server->baseUrl() + links.at(i));
            QCOMPARE(r.cityCode, cities.at(i));
            // The record's controls and the page's furniture are no part of any ad.
            for (const char* word :
                 {"Показать телефон", "В избранное", "Написать", "Ответить", "Принять", "Похожие", "2 400 000", "выкуп",
                  "©", "cookies", "Кредит на авто", "Автомир", "Популярные", "Вернуться", "Марка", "(51 230)", "Олег"})
                QVERIFY2(!r.text.contains(QString::fromUtf8(word)), qPrintable(word + (": " + r.text)));
        }
    }

    // The newspaper-style pages give the very texts they gave as cells and paragraphs.
    void newspaperPagesUnchanged_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* file : {"/nested.html", "/paragraphs.html", "/pages1.html", "/pages2.html", "/snapshot.html"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void newspaperPagesUnchanged()
    {
        QFETCH(QString, path);
        QWebEnginePage page(m_profile.get());
        const PageSnapshot doc = load(page, path);
        QVERIFY(doc.valid);
        QStringList texts;
        for (const PageRecord& r : AnyPageExtractor::records(doc)) {
            texts << r.text;
            QCOMPARE(r.link, QString()); // stored with the page's address
        }
        QCOMPARE(texts, cellsAndParagraphs(doc));
    }

    // JSON-LD and microdata give price, currency, year and mileage; where the
    // card alone would be read otherwise (a monthly credit before the price),
    // the stored text makes the analysis agree with them.
    void structuredData()
    {
        QWebEnginePage page(m_profile.get());
        PageSnapshot doc = load(page, QStringLiteral("/modern/ldjson.html"));
        QList<PageRecord> found = AnyPageExtractor::records(doc);
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).facts.price, QStringLiteral("1290000"));
        QCOMPARE(found.at(0).facts.currency, QStringLiteral("руб"));
        QCOMPARE(found.at(0).facts.year, QStringLiteral("2017"));
        QCOMPARE(found.at(0).facts.km, QStringLiteral("96000"));
        QCOMPARE(found.at(1).facts.currency, QStringLiteral("$"));

        AdText plain;
        plain.init(found.at(0).text, QString(), QString());
        QVERIFY(plain.price() != QLatin1String("1290000")); // the fault the facts mend
        for (const PageRecord& r : std::as_const(found)) {
            AdText ad;
            ad.init(AnyPageExtractor::adTextOf(r, QString()), QString(), QString());
            ad.prepareAd();
            QCOMPARE(ad.price(), r.facts.price);
            QCOMPARE(ad.priceCurrency(), r.facts.currency);
            QCOMPARE(ad.year(), r.facts.year);
            QVERIFY(ad.model().startsWith(r.text.left(4).toUpper()));
        }

        doc = load(page, QStringLiteral("/modern/detail.html"));
        found = AnyPageExtractor::records(doc);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.at(0).facts.price, QStringLiteral("2150000"));
        QCOMPARE(found.at(0).facts.currency, QStringLiteral("руб"));
    }

    // A list a script builds after the load is read once it has settled, and
    // "Показать ещё" is pressed until the list is whole; each card once.
    void scriptBuiltList()
    {
        QWebEnginePage page(m_profile.get());
        PageSnapshot doc = load(page, QStringLiteral("/modern/feed.html"));
        QVERIFY(doc.valid);
        QCOMPARE(AnyPageExtractor::records(doc).size(), 0); // nothing yet at the load
        const QList<PageRecord> first = readListing(&page, doc, AnyPageExtractor::records, false, false, 2000);
        QCOMPARE(first.size(), 2);
        const QList<PageRecord> all = readListing(&page, doc, AnyPageExtractor::records, true, false, 2000);
        QCOMPARE(all.size(), 6);
        QSet<QString> links;
        for (const PageRecord& r : all)
            links.insert(r.link);
        QCOMPARE(links.size(), 6);
        QVERIFY(all.last().text.startsWith(QStringLiteral("Haval Jolion, 2022")));
        QCOMPARE(findMoreButton(doc), -1); // the button went with the last cards

        // An endless list is scrolled to its end until nothing new comes.
        doc = load(page, QStringLiteral("/modern/scroll.html"));
        QCOMPARE(readListing(&page, doc, AnyPageExtractor::records, true, true, 2000).size(), 6);

        // The bound of ads stops the pressing.
        doc = load(page, QStringLiteral("/modern/feed.html"));
        QCOMPARE(readListing(&page, doc, AnyPageExtractor::records, true, false, 3).size(), 3);
    }
};

KARVISTA_WEB_TEST_MAIN(TestRecords)
#include "tst_records.moc"
