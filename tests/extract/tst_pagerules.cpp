// The extractors' page rules over snapshots built by hand: no browser, no database.
#include "extract/ChanceExtractor.h"
#include "extract/IzrukExtractor.h"
#include "extract/AnyPageExtractor.h"
#include "extract/ExtractDates.h"
#include "extract/ListingWalk.h"
#include "extract/PageRecords.h"
#include "extract/PageFunctions.h"
#include "tests/extract/SnapshotBuilder.h"

#include "analysis/AdText.h"
#include "analysis/KvError.h"

#include <QDate>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test finds the tests through the meta-object: each private slot is run as a test of its own.
// A slot whose name ends in _data is not a test; it runs first and fills the table for the slot of
// the same name, which then runs once per row and reads its row with QFETCH. A plain helper must
// therefore not stand among the private slots, or it would be run as a test too.
class TestPageRules : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test. Test mode moves the writable QStandardPaths locations to
    // separate directories, so a path the tested code takes from there does not touch the user's
    // real data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Near misses are put in before or beside the wanted elements, and the helpers are compared
    // with the index that add(), input() or image() returned. A looser rule would answer with the
    // index of the wrong element instead of passing by luck.
    void findHelpers()
    {
        SnapshotBuilder b;
        // A search by prefix or substring would stop here, since this caption begins with the
        // wanted word and comes first. The link expected is the next one, which matches after its
        // spaces and line break are trimmed and its letter case is ignored.
        b.add(QStringLiteral("A"), QStringLiteral("Автотранспорт и запчасти"));
        const int link = b.add(QStringLiteral("A"), QStringLiteral("  автотранспорт \n"));
        // Same caption as the submit button below but another type. Asking for "submit" has to
        // pass over this one although it comes earlier.
        b.input(QStringLiteral("button"), QStringLiteral("Просмотр объявлений"));
        const int submit = b.input(QStringLiteral("submit"), QStringLiteral(" Просмотр объявлений "));
        const int show = b.input(QStringLiteral("button"), QStringLiteral("показать"));
        // The address has a host, a folder, capital letters and a trailing space, yet is to be
        // found by the bare name irr_i.gif. The name irr.gif must not be found: its letters do not
        // stand together in IRR_I.GIF.
        const int img = b.image(QStringLiteral("http://x/IMG/IRR_I.GIF "));
        const PageSnapshot& doc = b.doc();

        QCOMPARE(findLink(doc, QStringLiteral("Автотранспорт")), link);
        QCOMPARE(findLink(doc, QStringLiteral(" Автотранспорт")), -1); // the caption is not trimmed
        QCOMPARE(findInput(doc, QStringLiteral("Просмотр объявлений"), QStringLiteral("submit")), submit);
        // Without a type the search takes the plain button. The next check asks for the same
        // caption as "submit" and gets -1, because the type narrows the search and is not a mere
        // preference.
        QCOMPARE(findInput(doc, QStringLiteral("Показать")), show);
        QCOMPARE(findInput(doc, QStringLiteral("Показать"), QStringLiteral("submit")), -1);
        QCOMPARE(findImage(doc, QStringLiteral("irr_i.gif")), img);
        QCOMPARE(findImage(doc, QStringLiteral("irr.gif")), -1);
        QCOMPARE(countCheckBoxes(doc), 0);
        checkAllBoxes(nullptr, doc); // nothing to tick: no page is needed

        // A second snapshot, because the check above needs one with no boxes at all. Each checkRow
        // adds one box, so two rows give 2, and the input typed CHECKBOX in capitals must leave
        // the count there.
        SnapshotBuilder rows;
        const int table = rows.add(QStringLiteral("TABLE"));
        rows.checkRow(table, {QStringLiteral("a"), QStringLiteral("b")});
        rows.checkRow(table, {QStringLiteral("c"), QStringLiteral("d")});
        rows.input(QStringLiteral("CHECKBOX"), QStringLiteral("x")); // types compare exactly
        QCOMPARE(countCheckBoxes(rows.doc()), 2);
    }

    // The page column is a key which izrukPageRule() turns into elements, and rule is the number
    // pageRule() must return. A new key needs its own branch there: without one the page would
    // hold just a DIV and the picture, whatever its row is called.
    void izrukPageRule_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("rule");
        QTest::newRow("nearly empty document") << "empty" << 1;
        QTest::newRow("city list") << "cities" << 2;
        // Same link as the "cities" page, but under the title "x". The link alone does not make a
        // city list, so the page falls through to the last rule.
        QTest::newRow("city list needs the paper's title") << "cities-other-title" << 10;
        QTest::newRow("city home page") << "city" << 3;
        QTest::newRow("on-line page") << "online" << 4;
        QTest::newRow("waiting page") << "wait" << 5;
        QTest::newRow("rubric list") << "rubrics" << 6;
        QTest::newRow("search form") << "form" << 7;
        QTest::newRow("result list reached by hand") << "list" << 8;
        QTest::newRow("another page of the site") << "site" << 9;
        QTest::newRow("unknown page") << "other" << 10;
    }
    // Builds the smallest page that should trigger the rule of its row: one DIV, one telling
    // element, and for the pages of the site the picture as well. The order of the rules is tested
    // along with the rules, as those pages satisfy the picture rule too.
    void izrukPageRule()
    {
        QFETCH(QString, page);
        QFETCH(int, rule);
        SnapshotBuilder b(page == QLatin1String("cities") ? QStringLiteral("Газета Из рук в руки")
                                                          : QStringLiteral("x"));
        // Keeps the page from counting as nearly empty, which would give rule 1 before the other
        // rules had a say. The "empty" branch takes this DIV out again to reach that very rule.
        b.add(QStringLiteral("DIV"));
        if (page == QLatin1String("empty"))
            b.doc().elements.removeLast();
        else if (page.startsWith(QLatin1String("cities")))
            b.add(QStringLiteral("A"), QStringLiteral("Барнаул"));
        else if (page == QLatin1String("city"))
            b.add(QStringLiteral("A"), QStringLiteral("Из рук в руки ON-LINE"));
        else if (page == QLatin1String("online"))
            b.input(QStringLiteral("submit"), QStringLiteral("Просмотр объявлений"));
        else if (page == QLatin1String("wait"))
            b.add(QStringLiteral("A"), QStringLiteral("ПОЖАЛУЙСТА, ПОДОЖДИТЕ ..."));
        else if (page == QLatin1String("rubrics"))
            b.add(QStringLiteral("A"), QStringLiteral("Автотранспорт"));
        else if (page == QLatin1String("form"))
            b.input(QStringLiteral("submit"), QStringLiteral("Показать"));
        else if (page == QLatin1String("list"))
            b.input(QStringLiteral("submit"), QStringLiteral("Полный текст"), QStringLiteral("GET_RF"));
        else if (page == QLatin1String("site"))
            b.image(QStringLiteral("/i/irr_i.gif"));
        // Every page of the site carries the picture; the earlier rules win over it.
        if (page != QLatin1String("other") && page != QLatin1String("empty") &&
            page != QLatin1String("cities-other-title"))
            b.image(QStringLiteral("/i/irr_i.gif"));
        QCOMPARE(IzrukExtractor::pageRule(b.doc()), rule);
    }

    // Both snapshots are a single paragraph and differ in the text alone, so the answer must come
    // from the wording. The second guards the other direction: a comparison that ignored letter
    // case would take it for a failure page.
    void izrukServerProblem()
    {
        SnapshotBuilder b;
        b.add(QStringLiteral("P"), QStringLiteral("В связи с большим числом обращений сервер занят"));
        QVERIFY(IzrukExtractor::isServerProblem(b.doc()));
        SnapshotBuilder ok;
        ok.add(QStringLiteral("P"), QStringLiteral("невозможно отобразить страницу")); // case-sensitive
        QVERIFY(!IzrukExtractor::isServerProblem(ok.doc()));
    }

    // Each list item becomes one ad on one line: "\n" and "\r\n" both turn into a single space.
    // The empty item yields no entry, so three items give two texts, and a position in the result
    // is not the position of the item in the list.
    void izrukAdTexts()
    {
        SnapshotBuilder b;
        const int ul = b.add(QStringLiteral("UL"));
        b.add(QStringLiteral("LI"), QStringLiteral("ВАЗ 2107,\n1998 г.в.\r\nт. 123-45-67"), ul);
        b.add(QStringLiteral("LI"), QString(), ul);
        b.add(QStringLiteral("LI"), QStringLiteral("Москвич 412"), ul);
        QCOMPARE(IzrukExtractor::adTexts(b.doc()),
                 QStringList({QStringLiteral("ВАЗ 2107, 1998 г.в. т. 123-45-67"), QStringLiteral("Москвич 412")}));
    }

    // An expected date is text in the form yyyy-MM-dd, and "no date" is an invalid QVariant, not
    // an empty string. The rows fix both what is read and what must be refused without an error.
    void izrukPubDate_data()
    {
        QTest::addColumn<QString>("ad");
        QTest::addColumn<QVariant>("date");
        QTest::newRow("note with a date")
            << "ВАЗ 2107. Опубликовано: 05.03.04" << QVariant(QStringLiteral("2004-03-05"));
        QTest::newRow("text after the date")
            << "ВАЗ. Опубликовано: 31.12.99 ред." << QVariant(QStringLiteral("1999-12-31"));
        // This row and the next stand on the two sides of the split for two-digit years: 29 is the
        // last year put into the 2000s and 30 the first put into the 1900s. Moving the split by
        // one year breaks one of them.
        QTest::newRow("year 29 is 2029, 30 is 1930")
            << "x Опубликовано: 01.01.29" << QVariant(QStringLiteral("2029-01-01"));
        QTest::newRow("year 30") << "x Опубликовано: 01.01.30" << QVariant(QStringLiteral("1930-01-01"));
        QTest::newRow("no note") << "ВАЗ 2107, 1998 г.в." << QVariant();
        QTest::newRow("note in other letter case") << "x опубликовано: 05.03.04" << QVariant();
        // The note has the right shape, two digits three times, but February has no 31st day. The
        // date must be checked against the calendar, and not rolled over into March.
        QTest::newRow("no such day") << "x Опубликовано: 31.02.04" << QVariant();
        QTest::newRow("not digits") << "x Опубликовано: вчера" << QVariant();
    }
    void izrukPubDate()
    {
        QFETCH(QString, ad);
        QFETCH(QVariant, date);
        QCOMPARE(IzrukExtractor::pubDateFromText(ad), date);
    }

    // Codes are compared as text, which keeps a leading zero such as 093 and allows an entry that
    // is no number at all. A title with no known city gives an empty string.
    void cityCode_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("code");
        // Without regard to letter case, "Томск" contains "омск". If the pattern for Omsk were
        // tried first, this title would get 3812 instead of 3822, so the order of the patterns
        // matters.
        QTest::newRow("Tomsk before Omsk") << "Из рук в руки - Томск"
                                           << "3822";
        QTest::newRow("Omsk") << "Из рук в руки - Омск"
                              << "3812";
        QTest::newRow("no listed city") << "Из рук в руки - Урюпинск"
                                        << "";
        QTest::newRow("wildcards inside") << "Кавказские Минеральные Воды"
                                          << "87922";
        // The title is written with a small ё and must still match once upper-cased, so ё has to
        // become Ё like any other letter.
        QTest::newRow("ё upper-cased") << "Орёл и область"
                                       << "0862";
        // The listed code is returned unchanged even when it is not made of digits. A caller
        // cannot take a non-empty answer for a number that can be dialled.
        QTest::newRow("question marks as they stand") << "Набережные Челны"
                                                      << "???";
        QTest::newRow("leading zero kept") << "ИВАНОВО"
                                           << "093";
        QTest::newRow("first listed wins") << "Барнаул, Черкассы"
                                           << "3852";
        QTest::newRow("last pattern") << "Черкассы"
                                      << "47";
    }
    void cityCode()
    {
        QFETCH(QString, title);
        QFETCH(QString, code);
        QCOMPARE(IzrukExtractor::cityCodeFromTitle(title), code);
    }

    void chanceTitleAndHost()
    {
        QCOMPARE(ChanceExtractor::hostOf(QStringLiteral("http://www.shans.example/")), QStringLiteral("shans.example"));
        QCOMPARE(ChanceExtractor::hostOf(QStringLiteral("http://127.0.0.1:8080")), QStringLiteral("127.0.0.1:8080"));
        QVERIFY(ChanceExtractor::isFormTitle(QStringLiteral("SHANS.EXAMPLE :: Найти объявление"),
                                             QStringLiteral("shans.example")));
        QVERIFY(!ChanceExtractor::isFormTitle(QStringLiteral("shans.example :: Найти объявление"),
                                              QStringLiteral("shans.example")));
        QVERIFY(!ChanceExtractor::isFormTitle(QStringLiteral("Найти объявление SHANS.EXAMPLE"),
                                              QStringLiteral("shans.example")));
    }

    // Three check boxes give one row. A box counts when it sits in a table row whose ad cell has
    // text, so the row with an empty first cell and the box outside the table drop out.
    void chanceRows()
    {
        SnapshotBuilder b;
        const int table = b.add(QStringLiteral("TABLE"));
        b.checkRow(table, {QStringLiteral("12. ВАЗ: ВАЗ-2106\n[05.03.04 14:20]"), QStringLiteral("3500$")});
        b.checkRow(table, {QString(), QStringLiteral("100")});                       // no ad text: not a candidate
        const int loose = b.input(QStringLiteral("checkbox"), QStringLiteral("on")); // no row around it
        Q_UNUSED(loose);
        const QList<ChanceExtractor::Row> rows = ChanceExtractor::rows(b.doc());
        QCOMPARE(rows.size(), 1);
        // The ad text ends at the line break, which leaves out the bracketed date below it. The
        // leading "12. " is still there, since removing it is the work of rewriteAd(). The price
        // cell likewise comes through as written, with its dollar sign.
        QCOMPARE(rows.at(0).adText, QStringLiteral("12. ВАЗ: ВАЗ-2106"));
        QCOMPARE(rows.at(0).priceCell, QStringLiteral("3500$"));
    }

    // Rows come in pairs where they can: one text that must change and a close neighbour that must
    // stay as it is. The unchanged ones matter as much, because rewriteAd() would otherwise damage
    // ads that merely look similar.
    void chanceRewrite_data()
    {
        QTest::addColumn<QString>("prepared");
        QTest::addColumn<QString>("rewritten");
        // Two steps in one ad. The leading "12. " goes, leaving "ВАЗ: ВАЗ-21063, 1990 г.в."; then,
        // as the text after the colon repeats the heading, the model number moves into the heading
        // and the repetition goes with its comma: "ВАЗ 21063: 1990 г.в.".
        QTest::newRow("number and repeated heading") << "12. ВАЗ: ВАЗ-21063, 1990 г.в."
                                                     << "ВАЗ 21063: 1990 г.в.";
        QTest::newRow("heading not repeated") << "ВАЗ: Москвич 412, 1990 г.в."
                                              << "ВАЗ: Москвич 412, 1990 г.в.";
        // The heading already holds the start of the number. "31" is replaced by the full "31029"
        // from the text, not joined to it, and here no comma follows the model.
        QTest::newRow("dashed heading") << "ГАЗ 31: ГАЗ-31029 1995 г.в."
                                        << "ГАЗ 31029: 1995 г.в.";
        // Counted from one, the colon is character 25: "Продаю автомобиль " takes 18 and "ВАЗ 21"
        // six more. That is too far in for a heading, so the text stays although the words after
        // the colon do repeat.
        QTest::newRow("colon at 25 is no heading") << "Продаю автомобиль ВАЗ 21: ВАЗ-21063"
                                                   << "Продаю автомобиль ВАЗ 21: ВАЗ-21063";
        // A short number with a point, like "12." above, is the ad's place in the list. Five
        // digits are not taken for one and stay in the text.
        QTest::newRow("five digits are no leading number") << "12345. ВАЗ"
                                                           << "12345. ВАЗ";
        // The first "Т." has a code in brackets but no telephone after it, as another "Т." follows
        // at once. The empty note is removed whole, together with its code, and the second one
        // keeps the number.
        QTest::newRow("empty code note") << "ВАЗ 2106, Т.(812) Т.123-45-67"
                                         << "ВАЗ 2106, Т.123-45-67";
        QTest::newRow("zero code note") << "ВАЗ 2106, Т.(0) Т.123-45-67"
                                        << "ВАЗ 2106, Т.123-45-67";
        // The same empty note as in the row above, but with nothing in front of it, and here it
        // must stay.
        QTest::newRow("note at the very start stays") << "Т.(0) Т.123-45-67 ВАЗ"
                                                      << "Т.(0) Т.123-45-67 ВАЗ";
        // Here the number follows its code directly, so the note is kept and just the leading 8 of
        // the code is taken off: 8162 becomes 162.
        QTest::newRow("trunk 8 dropped") << "ВАЗ 2106, Т.(8162)12-34-56"
                                         << "ВАЗ 2106, Т.(162)12-34-56";
        // When two codes stand side by side, the one next to the number is kept: (812) goes and
        // (42172) stays.
        QTest::newRow("first of two codes dropped") << "ВАЗ 2106, Т.(812)(42172)12-34-56"
                                                    << "ВАЗ 2106, Т.(42172)12-34-56";
        QTest::newRow("note before the last one") << "ВАЗ 2106 Т.(3812) Т.12-34-56"
                                                  << "ВАЗ 2106 Т.12-34-56";
        QTest::newRow("lower-case note") << "ВАЗ 2106, т.(812) т.123-45-67"
                                         << "ВАЗ 2106, т.123-45-67";
    }
    void chanceRewrite()
    {
        QFETCH(QString, prepared);
        QFETCH(QString, rewritten);
        QCOMPARE(ChanceExtractor::rewriteAd(prepared), rewritten);
    }

    // Dates come from the cell of the ad, after the line break. Rows without a year, or with a
    // time alone, take the missing part from the day passed in by chancePubDate().
    void chancePubDate_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QVariant>("date");
        const QDate today(2026, 12, 19);
        QTest::newRow("bracketed date and time")
            << "ВАЗ 2106\n[05.03.04 14:20]" << QVariant(QStringLiteral("2004-03-05"));
        // A time without a date means the ad came in today, so the result is the day passed in and
        // the time itself is lost.
        QTest::newRow("time alone is today") << "ВАЗ 2106\n14:20" << QVariant(QStringLiteral("2026-12-19"));
        QTest::newRow("day.month this year") << "ВАЗ\n05.03" << QVariant(QStringLiteral("2026-03-05"));
        QTest::newRow("four-digit year") << "ВАЗ\r\n05.03.2004" << QVariant(QStringLiteral("2004-03-05"));
        QTest::newRow("note in brackets removed") << "ВАЗ\n(Сб) 05.03.98" << QVariant(QStringLiteral("1998-03-05"));
        QTest::newRow("no such day") << "ВАЗ\n31.02.04" << QVariant();
        // The four digits of the model must not be read as a day and month or as a year.
        QTest::newRow("no date") << "ВАЗ 2106 недорого" << QVariant();
    }
    // The current day is an argument, so the results do not depend on the clock of the machine.
    // The two rows expecting a date in 2026 rely on the value given here and have to change with
    // it.
    void chancePubDate()
    {
        QFETCH(QString, cell);
        QFETCH(QVariant, date);
        QCOMPARE(ChanceExtractor::pubDateFromCell(cell, QDate(2026, 12, 19)), date);
    }

    // A price is a number, and a cell without one gives an invalid QVariant, not 0, so "no price"
    // stays apart from a price of nothing. Spaces around the amount and the dollar sign are
    // ignored: " 3500$ " gives 3500.
    void chancePrice_data()
    {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QVariant>("price");
        QTest::newRow("dollars") << " 3500$ " << QVariant(3500.0);
        // The cell holds a digit and still gives no price: a text of one character is refused for
        // its length, just as the dash below it is.
        QTest::newRow("one character is no price") << "5" << QVariant();
        QTest::newRow("dash") << "-" << QVariant();
        QTest::newRow("empty") << "" << QVariant();
        QTest::newRow("words") << "договорная" << QVariant();
    }
    void chancePrice()
    {
        QFETCH(QString, cell);
        QFETCH(QVariant, price);
        QCOMPARE(ChanceExtractor::priceFromCell(cell), price);
    }

    void urlCandidatesAndSource()
    {
        // Ads in the rows of a table inside a layout cell: the rows are the records,
        // each with its cell's text; the layout cell, which holds them all, is none.
        SnapshotBuilder b;
        const int outer = b.add(QStringLiteral("TD"), QStringLiteral("Продаю ВАЗ 2107 1998 г.в. т. 123-45-67 и ещё"));
        // The builder is told outright that this cell holds a table. Its own text reads like an
        // ad, so the mark and the nested rows are what set a layout cell apart from a record.
        b.at(outer).hasTable = true;
        const int table = b.add(QStringLiteral("TABLE"), QStringLiteral("…"), outer);
        // Row and cell carry the same text, as they do in a real page, yet each ad must be found
        // once, and as the TR. The middle row is too poor in content to be an ad.
        for (const QString& cell :
             {QStringLiteral("  Продаю ВАЗ 2107, 1998 г.в., т. 123-45-67  "), QStringLiteral("Короткий текст"),
              QStringLiteral("Продаю ВАЗ 2109, 1999 г.в., т. 123-45-68\nторг")}) {
            const int tr = b.add(QStringLiteral("TR"), cell, table);
            b.add(QStringLiteral("TD"), cell, tr);
        }
        // Reads like a complete ad but stands alone outside the table. The count of 2 below shows
        // that it is left out in favour of the rows that repeat.
        b.add(QStringLiteral("P"), QStringLiteral("Продаю Москвич 412, 1985 г.в., т. 234-56-78"));
        const QList<PageRecord> found = AnyPageExtractor::records(b.doc());
        QCOMPARE(found.size(), 2);
        QCOMPARE(found.at(0).text, QStringLiteral("Продаю ВАЗ 2107, 1998 г.в., т. 123-45-67"));
        QCOMPARE(b.at(found.at(0).element).tag, QStringLiteral("TR"));

        // A line break inside a record (a <br> in a cell) counts as CR LF:
        // the ad is stored on one line and its telephone read as on one line.
        const QStringList texts{AnyPageExtractor::adTextOf(found.at(1), QString())};
        QCOMPARE(texts, QStringList(QStringLiteral("Продаю ВАЗ 2109, 1999 г.в., т. 123-45-68\r\nторг")));
        // The same ad twice, once with the line break and once with a space in its place. Both
        // must give the same telephone, and the check that it is not empty keeps two failed
        // readings from passing as equal.
        AdText multi, single;
        multi.init(texts.first(), QString(), QString());
        single.init(QStringLiteral("Продаю ВАЗ 2109, 1999 г.в., т. 123-45-68 торг"), QString(), QString());
        QVERIFY(!multi.prepareAd().contains(QLatin1Char('\n')));
        QCOMPARE(multi.phone1(), single.phone1());
        QVERIFY(!multi.phone1().isEmpty());

        QCOMPARE(AnyPageExtractor::sourceName(QStringLiteral("http://www.avto.example/list/1.html"), {}),
                 QStringLiteral("www.avto.example"));
        // The name is cut to 30 characters: "a-very-long-host-name-of-a-car" is exactly that long,
        // and "-market.example" is lost.
        QCOMPARE(
            AnyPageExtractor::sourceName(QStringLiteral("http://a-very-long-host-name-of-a-car-market.example/x"), {}),
            QStringLiteral("a-very-long-host-name-of-a-car"));
        QCOMPARE(AnyPageExtractor::sourceName(QStringLiteral("https://secure.example/x"), {}),
                 QStringLiteral("secure.example"));
        // A page at tempHtmlPath() was converted from a text file, so the source is that file,
        // given as the second argument. For other local pages the path of the page itself is used,
        // even if a text file is named as well.
        QCOMPARE(AnyPageExtractor::sourceName(QUrl::fromLocalFile(tempHtmlPath()).toString(),
                                              QStringLiteral("/home/u/ads.txt")),
                 QStringLiteral("/home/u/ads.txt"));
        // Another process's converted page is a page like any other.
        QCOMPARE(AnyPageExtractor::sourceName(QStringLiteral("file:///tmp/cache/Temp.htm"),
                                              QStringLiteral("/home/u/ads.txt")),
                 QStringLiteral("/tmp/cache/Temp.htm"));
        QCOMPARE(AnyPageExtractor::sourceName(QStringLiteral("file:///home/u/page.html"), {}),
                 QStringLiteral("/home/u/page.html"));
    }

    // Cards of one list are records whatever their extra mark; a pair of
    // blocks elsewhere that read as ads (an "about" text and a buy-out offer)
    // are not, nor is a block alone.
    void recordsOfOneList()
    {
        // The first snapshot holds three groups: four cards in one DIV, two ad-like paragraphs in
        // another, and a footer. The texts of all three name a car, a year and a telephone, so the
        // wording alone cannot decide; the four cards also share a class.
        SnapshotBuilder b;
        const int list = b.add(QStringLiteral("DIV"), QStringLiteral("…"));
        const QStringList cars{QStringLiteral("Kia Rio"), QStringLiteral("Лада Веста"), QStringLiteral("Ford Focus"),
                               QStringLiteral("Toyota Camry")};
        for (int i = 0; i < cars.size(); ++i) {
            // The index goes into the last digit of the telephone, 555-12-30 to 555-12-33, so that
            // no two cards have the same text or number.
            const QString text = QStringLiteral("Продаю %1, 2015 г.в., т. 555-12-3%2").arg(cars.at(i)).arg(i);
            const int card = b.add(QStringLiteral("DIV"), text, list);
            // The last card has another class in front and lacks the second class of its
            // neighbours. What all four share is Card_root__x7Yq2, so comparing the whole class
            // attribute, or its first word, would lose this card.
            b.at(card).className = i == 3 ? QStringLiteral("Vip_card__q1 Card_root__x7Yq2")
                                          : QStringLiteral("Card_root__x7Yq2 Card_new__a1");
            // Set by hand, like hasTable in the test above: the builder is not told by the text
            // alone that it belongs to the element itself.
            b.at(card).ownText = true;
        }
        const int about = b.add(QStringLiteral("DIV"), QStringLiteral("…"));
        for (const QString& text :
             {QStringLiteral("Продажа Kia Rio 2015 года у нас: средняя цена 890 000, т. 555-00-00"),
              QStringLiteral("Выкуп Lada Granta 2018 в любом состоянии, т. 8 800 555-19-19")})
            b.add(QStringLiteral("P"), text, about);
        b.add(QStringLiteral("FOOTER"), QStringLiteral("© 2025 Продажа Kia Rio 2015, поддержка 8 800 555-90-90"));
        // Each record is shortened to the part before its first comma, enough to tell the cars
        // apart. Comparing whole lists checks three things at once: nothing is missing, nothing
        // extra got in, and the order of the page is kept.
        QStringList found;
        for (const PageRecord& r : AnyPageExtractor::records(b.doc()))
            found << r.text.section(QLatin1Char(','), 0, 0);
        QCOMPARE(found, QStringList({QStringLiteral("Продаю Kia Rio"), QStringLiteral("Продаю Лада Веста"),
                                     QStringLiteral("Продаю Ford Focus"), QStringLiteral("Продаю Toyota Camry")}));

        // The parts of a card joined as one ad: a currency of its own stays with its number.
        SnapshotBuilder cards;
        const int grid = cards.add(QStringLiteral("UL"), QStringLiteral("…"));
        // Two cards, because a block alone is not a record. They differ in the price and nowhere
        // else.
        for (const QString& price : {QStringLiteral("1 150 000"), QStringLiteral("980 000")}) {
            const int li = cards.add(QStringLiteral("LI"), QStringLiteral("…"), grid);
            cards.add(QStringLiteral("A"), QStringLiteral("Kia Rio, 2015"), li);
            cards.add(QStringLiteral("SPAN"), price, li);
            cards.add(QStringLiteral("SPAN"), QStringLiteral("₽"), li);
            cards.add(QStringLiteral("DIV"), QStringLiteral("Один владелец, т. 8 921 555-12-34"), li);
            // The item's own text runs the parts together with spaces, as a browser would. The
            // expected record instead puts a point between the parts, so it has to be built from
            // the children: "Kia Rio, 2015" + ". " + "1 150 000 ₽" + ". " and the rest. The lone
            // "₽" joins the number before it without a point.
            cards.at(li).text = QStringLiteral("Kia Rio, 2015 ") + price +
                                QStringLiteral(" ₽ Один владелец, т. 8 921 555-12-34");
        }
        const QList<PageRecord> joined = AnyPageExtractor::records(cards.doc());
        QCOMPARE(joined.size(), 2);
        QCOMPARE(joined.at(0).text,
                 QStringLiteral("Kia Rio, 2015. 1 150 000 ₽. Один владелец, т. 8 921 555-12-34"));
    }

    // The way on from page 1, among a listing's usual neighbours: the page
    // itself ("1"), the way back, a record's control, an anchor on the page.
    void nextPage_data()
    {
        // The row gives one candidate element; nextPage() places it among the neighbours. The
        // extra column says what makes it work besides an address: a script, a form or rel=next.
        // An empty extra means a plain link.
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("href");
        QTest::addColumn<QString>("extra"); // "rel", "script", "form"
        QTest::addColumn<bool>("found");
        const QString page2 = QStringLiteral("http://avto.example/list?page=2");
        QTest::newRow("Следующая →") << "A"
                                     << "Следующая →"
                                     << "http://avto.example/list/2"
                                     << "" << true;
        QTest::newRow("Далее") << "A"
                               << "Далее"
                               << "http://avto.example/list/2"
                               << "" << true;
        QTest::newRow("Вперёд") << "A"
                                << "Вперёд"
                                << "http://avto.example/p2/"
                                << "" << true;
        QTest::newRow("След.") << "A"
                               << "След."
                               << "http://avto.example/p2/"
                               << "" << true;
        QTest::newRow("›") << "A"
                           << "›"
                           << "http://avto.example/p2/"
                           << "" << true;
        QTest::newRow("»") << "A"
                           << "»"
                           << "http://avto.example/p2/"
                           << "" << true;
        QTest::newRow("number") << "A"
                                << "2"
                                << "http://avto.example/p2/"
                                << "" << true;
        QTest::newRow("Страница 2") << "A"
                                    << "Страница 2"
                                    << "http://avto.example/list-2.html"
                                    << "" << true;
        // No caption to go by: the address alone must show that this is page 2 of the same list.
        // The last row has the same query under another host and must be refused.
        QTest::newRow("?page=N without a caption") << "A"
                                                   << "" << page2 << "" << true;
        QTest::newRow("numbered script button") << "BUTTON"
                                                << "2"
                                                << ""
                                                << "script" << true;
        QTest::newRow("form button") << "INPUT"
                                     << "Следующие 12 объявлений"
                                     << ""
                                     << "form" << true;
        QTest::newRow("rel=next in the head") << "LINK"
                                              << "" << page2 << "rel" << true;
        // From page 1 the next page is 2. A link to 3 would skip a page of ads, so it is no way
        // on.
        QTest::newRow("a page further on") << "A"
                                           << "3"
                                           << "http://avto.example/p3/"
                                           << "" << false;
        // The caption is right, but the address differs from the current page in its fragment
        // alone. Following it would load the same list again.
        QTest::newRow("Далее to an anchor of the page") << "A"
                                                        << "Далее"
                                                        << "http://avto.example/list#more"
                                                        << "" << false;
        QTest::newRow("?page=N of another address") << "A"
                                                    << ""
                                                    << "http://other.example/list?page=2"
                                                    << "" << false;
    }
    void nextPage()
    {
        QFETCH(QString, tag);
        QFETCH(QString, caption);
        QFETCH(QString, href);
        QFETCH(QString, extra);
        QFETCH(bool, found);
        SnapshotBuilder b;
        // The page needs an address of its own, since the same-page and same-list checks compare
        // links with it.
        b.doc().url = QStringLiteral("http://avto.example/list");
        // From here to the form come the distractors: a way back that also carries a page number,
        // the number of the current page as plain text, and a scripted button which belongs to an
        // ad. All are added before the candidate, so taking the first thing that looks usable
        // gives the wrong index.
        const int back = b.add(QStringLiteral("A"), QStringLiteral("Назад"));
        b.at(back).href = QStringLiteral("http://avto.example/list?page=0");
        b.add(QStringLiteral("SPAN"), QStringLiteral("1"));
        const int phone = b.add(QStringLiteral("BUTTON"), QStringLiteral("Показать телефон"));
        b.at(phone).onClick = true;
        const int form = b.add(QStringLiteral("FORM"));
        int i = -1;
        // A submit button needs its form twice: as its parent in the tree and in its form field.
        // The other tags stand outside the form and get an address or a script mark instead.
        if (tag == QLatin1String("INPUT")) {
            i = b.input(QStringLiteral("submit"), caption, QString(), form);
            b.at(i).form = form;
        } else {
            i = b.add(tag, caption);
            b.at(i).href = href;
            b.at(i).onClick = extra == QLatin1String("script");
            if (extra == QLatin1String("rel"))
                b.at(i).rel = QStringLiteral("next");
        }
        // The 1 is the number of the page being shown, so a numbered control has to say 2.
        const NextPage next = findNextPage(b.doc(), 1);
        QCOMPARE(next.kind != NextPage::Kind::None, found);
        // For rows that expect no way on, kind None is the whole result, and there is no address
        // or element left to compare.
        if (!found)
            return;
        // A result of kind Load carries an address to open, and it must be the candidate's own.
        // Other kinds name an element of the page, which must be the candidate and not one of the
        // distractors.
        if (next.kind == NextPage::Kind::Load)
            QCOMPARE(next.url, href);
        else
            QCOMPARE(next.element, i);
        // A control that leads to another page must not pass for one that extends the present
        // page. This also covers "Следующие 12 объявлений", which has a count just like the
        // captions in moreButton_data().
        QCOMPARE(findMoreButton(b.doc()), -1);
    }

    // Both spellings, ё and е, are accepted, and a count may follow. One shared word is not
    // enough: "Показать" with a telephone is a control of one ad, and "ещё" by itself belongs to a
    // card.
    void moreButton_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("more");
        QTest::newRow("Показать ещё") << "Показать ещё" << true;
        QTest::newRow("Показать еще 20 объявлений") << "Показать еще 20 объявлений" << true;
        QTest::newRow("Загрузить ещё") << "Загрузить ещё" << true;
        QTest::newRow("Ещё 20 объявлений") << "Ещё 20 объявлений" << true;
        QTest::newRow("Показать телефон") << "Показать телефон" << false;
        QTest::newRow("a card's own ещё") << "ещё" << false;
    }
    // The button is the sole candidate, so the result is either its index or -1.
    void moreButton()
    {
        QFETCH(QString, caption);
        QFETCH(bool, more);
        SnapshotBuilder b;
        const int i = b.add(QStringLiteral("BUTTON"), caption);
        QCOMPARE(findMoreButton(b.doc()), more ? i : -1);
    }

    // A place names the city whose code a telephone without one gets.
    void cityOfPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("code");
        QTest::newRow("Санкт-Петербург") << "Санкт-Петербург"
                                         << "812";
        // A suburb gets the code of its city, and the time words after the comma do not get in the
        // way.
        QTest::newRow("a suburb") << "Колпино, вчера"
                                  << "812";
        QTest::newRow("Москва in brackets") << "(Москва)"
                                            << "495";
        QTest::newRow("a regional centre") << "г. Екатеринбург · сегодня"
                                           << "343";
        QTest::newRow("Нижний Новгород") << "Нижний Новгород"
                                         << "831";
        // "Омская" begins with the name of a city but is another word. Names must match as whole
        // words; otherwise an ad from the region would get the code of Omsk.
        QTest::newRow("a word that holds a name") << "Омская область, Тарский район"
                                                  << "";
        QTest::newRow("none") << "сегодня в 14:05"
                              << "";
    }
    void cityOfPlace()
    {
        QFETCH(QString, place);
        QFETCH(QString, code);
        QCOMPARE(cityCodeOf(place), code);
    }

    // The walk ends at a page seen before, at one without new records, and at its bound.
    void walkGuard()
    {
        // Two records with different texts and telephones. Which of them each page brings decides
        // what counts as new below.
        PageRecord a, b2;
        a.text = QStringLiteral("Продаю ВАЗ 2107, т. 123-45-67");
        b2.text = QStringLiteral("Продаю ВАЗ 2109, т. 123-45-68");
        ListingWalk walk(3);
        // notePage() takes the records of a page and returns those not met before. On the first
        // page that is the one record given.
        QCOMPARE(walk.notePage(QStringLiteral("http://a.example/1"), {a}).size(), 1);
        QVERIFY(walk.mayGoTo(QStringLiteral("http://a.example/2")));
        // The address differs from page 1 in its fragment alone, so it counts as a page already
        // seen.
        QVERIFY(!walk.mayGoTo(QStringLiteral("http://a.example/1#top")));
        // Page 2 repeats the first record and adds one. Just the added one comes back, so an ad
        // that slides to the next page during the walk is not taken twice.
        QCOMPARE(walk.notePage(QStringLiteral("http://a.example/2"), {a, b2}).size(), 1);
        QVERIFY(walk.mayGoTo(QString())); // a script button: its address is not known before
        QCOMPARE(walk.notePage(QStringLiteral("http://a.example/3"), {b2}).size(), 0);
        QVERIFY(!walk.mayGoTo(QStringLiteral("http://a.example/4"))); // nothing new came
        // Both pages bring something new and the third address has not been visited, which leaves
        // the bound of 2 as the one reason to stop.
        ListingWalk bounded(2);
        bounded.notePage(QStringLiteral("http://a.example/1"), {a});
        bounded.notePage(QStringLiteral("http://a.example/2"), {b2});
        QVERIFY(bounded.atBound());
        QVERIFY(!bounded.mayGoTo(QStringLiteral("http://a.example/3")));
    }

    // dbDate() takes year, month and day. A two-digit year is completed (4 gives 2004, 99 gives
    // 1999) and an impossible day gives an invalid QVariant: 30 February fails even in the leap
    // year 2004. A year text of three characters, "004", is refused, not read as 4.
    void dates()
    {
        QCOMPARE(dbDate(4, 3, 5), QVariant(QStringLiteral("2004-03-05")));
        QCOMPARE(dbDate(99, 3, 5), QVariant(QStringLiteral("1999-03-05")));
        QCOMPARE(dbDate(2004, 2, 30), QVariant());
        QCOMPARE(dbDateFromTexts(QStringLiteral("03"), QStringLiteral("05"), QStringLiteral("004")), QVariant());
        // Seconds are cut off, not rounded: 09:05:41 becomes 09:05:00, where rounding would give
        // 09:06.
        QCOMPARE(addTimeText(QDateTime(QDate(2004, 3, 7), QTime(9, 5, 41))), QStringLiteral("2004-03-07 09:05:00"));
    }

    void textFileToHtml_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("paragraphs");
        // Each line of the file becomes one paragraph, and markup in it is escaped, so the script
        // tag arrives as text to read and is not run when the page is opened. The last line has no
        // line break and must not be lost.
        QTest::newRow("markup is shown as text")
            << QByteArray("ВАЗ 2107 <b>дёшево</b>\r\n<script>alert(1)</script> & т.\r\nтретья")
            << QStringList({QStringLiteral("<p>ВАЗ 2107 &lt;b&gt;дёшево&lt;/b&gt;</p>"),
                            QStringLiteral("<p>&lt;script&gt;alert(1)&lt;/script&gt; &amp; т.</p>"),
                            QStringLiteral("<p>третья</p>")});
        // These bytes cannot be UTF-8, where C2 must be followed by a byte from 80 to BF and here
        // C0 follows, so they have to be read as Windows-1251. The row also uses a bare "\n" as
        // its line end. When editing the literal, note that a \x escape swallows all hex digits
        // after it: the space before 2107 is what ends \xc7.
        QTest::newRow("Windows-1251 bytes")
            << QByteArray("\xc2\xc0\xc7 2107\n\xb8\xcb\xca\xc0")
            << QStringList({QStringLiteral("<p>ВАЗ 2107</p>"), QStringLiteral("<p>ёЛКА</p>")});
    }
    // Writes the bytes to a temporary file, converts it and reads the page back. The directory and
    // the input file go away with dir at the end of the test.
    void textFileToHtml()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, paragraphs);
        QTemporaryDir dir;
        QFile in(dir.filePath(QStringLiteral("ads.txt")));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        // Closing flushes the buffered bytes to disk. Without it the conversion could find the
        // file still empty.
        in.close();
        // The leading :: is needed because this slot has the same name as the function under test
        // and would hide it inside the class.
        const QString page = ::textFileToHtml(in.fileName());
        QCOMPARE(page, tempHtmlPath());
        QFile out(page);
        QVERIFY(out.open(QIODevice::ReadOnly));
        // The page ends its lines with CR LF. Skipping empty parts removes the empty piece after a
        // final line end, so that last() is the closing tag.
        const QStringList lines = QString::fromUtf8(out.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QCOMPARE(lines.first(), QStringLiteral("<html>"));
        QVERIFY(lines.at(1).contains(QLatin1String("charset=\"utf-8\"")));
        // Two lines come before the paragraphs and one after, hence the start at 2 and the length
        // of size - 3. With three paragraphs there are 6 lines, and mid(2, 3) returns exactly
        // those.
        QCOMPARE(lines.mid(2, lines.size() - 3), paragraphs);
        QCOMPARE(lines.last(), QStringLiteral("</html>"));
    }

    // A missing file and an empty one must both end in a KvError, so a caller does not get a page
    // without ads in their place.
    void textFileToHtmlErrors()
    {
        QTemporaryDir dir;
        QVERIFY_THROWS_EXCEPTION(KvError, ::textFileToHtml(dir.filePath(QStringLiteral("missing.txt"))));
        QFile empty(dir.filePath(QStringLiteral("empty.txt")));
        // Opening for writing creates the file with no bytes in it. The second check therefore
        // meets a file that exists and is empty, not a second missing one.
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY_THROWS_EXCEPTION(KvError, ::textFileToHtml(empty.fileName()));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The .moc file
// included after it is needed because the Q_OBJECT class is defined in a .cpp file; without it the
// meta-object code would not be compiled in.
QTEST_GUILESS_MAIN(TestPageRules)
#include "tst_pagerules.moc"
