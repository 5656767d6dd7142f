/*
 * Feeds classified car ads, written as plain strings, to AdText and compares what it reads from
 * them with expected answers, under Qt Test. Two small in-memory ColorTable classes supply colour
 * rows and car makes, so the results depend on no database. Most slots are data-driven: a slot
 * ending in _data fills a table of ads with checks of the form "Name=expected", and the slot of
 * the same name runs once per row, many of them through the shared checkProperties(). An AdText
 * keeps state between calls, for example reading the price also fills the currency, so the order
 * of the checks within a row matters and objects are built afresh where carried-over values would
 * disturb the result.
 */
#include "analysis/AdText.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"
#include "analysis/MakeTable.h"

#include <QHash>
#include <QTest>

namespace {

// A colour table of a few rows, enough to see what Color looks up.
class TestColors : public ColorTable
{
public:
    // The three values of a row reach the caller as colorDesc(), colorExample() and metallic() of
    // AdText. The key has to be the colour as color() returns it, in small letters and in its full
    // form, because lookup() compares it exactly.
    TestColors()
    {
        m_rows.insert("белый", {"белый", "16777215", false});
        m_rows.insert("брызги шампанского", {"бежевый металлик", "12639424", true});
        // The empty example is deliberate: colorLookup() uses this row to show that an example
        // found earlier stays when the new row has none.
        m_rows.insert("мокрый асфальт", {"серый", "", false});
        // The example is written as a decimal with ".0", and colorLookup() expects it back as
        // 12632256, without the fraction.
        m_rows.insert("серебристый", {"", "12632256.0", true});
        // Leading zeros must go when the example is read as a number: "007" comes back as "7".
        m_rows.insert("голубой", {"", "007", false});
    }
    // Records the question before answering it, so a test can see the key even when no row
    // matches. A miss gives nullopt, which AdText must tell apart from a row with empty fields.
    std::optional<ColorRow> lookup(const QString& name) const override
    {
        ++lookups;
        last = name;
        // constFind() looks without inserting, which operator[] on a non-const hash would do, and
        // lets a missing key be told from a stored empty row.
        const auto it = m_rows.constFind(name);
        if (it == m_rows.constEnd())
            return std::nullopt;
        return *it;
    }
    mutable int lookups = 0;
    // Mutable because lookup() is const in the base class. colorLookup() reads it to prove that
    // the whole phrase "брызги шампанского" was asked for and not one word of it.
    mutable QString last;

private:
    QHash<QString, ColorRow> m_rows;
};

// A colour table with a few makes, as a database with tblMakes gives them.
class TestReference : public ColorTable
{
public:
    // With two arguments add() ties a written form to a make. With three it ties a model word to
    // its make and to the model's name, so "камри" alone is enough for TOYOTA-КАМРИ. The written
    // forms are in small letters, while the ads use capitals freely.
    TestReference()
    {
        // Three case forms lead to one make, so "Продам Ладу Калину 2010" gives ЛАДА-КАЛИНУ: the
        // make is put in its base form, the word after it stays as written.
        for (const char* s : {"лада", "ладу", "лады"})
            m_makes.add(s, "ЛАДА");
        m_makes.add("lada", "LADA");
        m_makes.add("ваз", "ВАЗ");
        m_makes.add("тойота", "ТОЙОТА");
        m_makes.add("toyota", "TOYOTA");
        m_makes.add("шевроле", "ШЕВРОЛЕ");
        m_makes.add("шеви", "ШЕВРОЛЕ");
        // The written form has a blank and the make a hyphen. This entry covers a make of two
        // words, which a reader taking the first word alone would cut to LAND.
        m_makes.add("land rover", "LAND-ROVER");
        m_makes.add("mercedes-benz", "MERCEDES-BENZ");
        // This form is also the ordinary word for gas. makeAndModel_data() has both sides:
        // "газ-бензин" must not become a make, "ГАЗ 3110" must.
        m_makes.add("газ", "ГАЗ");
        m_makes.add("камри", "TOYOTA", "КАМРИ");
        // Here the model implies ВАЗ, but a make written right after it wins: "Нива Шевроле 2007
        // г.в." gives ШЕВРОЛЕ-НИВА.
        m_makes.add("нива", "ВАЗ", "НИВА");
        m_makes.add("ниву", "ВАЗ", "НИВА");
        m_makes.add("приору", "ЛАДА", "ПРИОРА");
        m_makes.add("фокус", "FORD", "ФОКУС");
    }
    // Knows no colour at all, so in the tests that use this table the colour and the metallic flag
    // come from the words of the ad alone.
    std::optional<ColorRow> lookup(const QString&) const override { return std::nullopt; }
    // Hands out a pointer to a member, which is good only while this object lives. The table
    // therefore has to outlive the AdText objects built on it.
    const MakeTable* makes() const override { return &m_makes; }

private:
    MakeTable m_makes;
};

// Each row of a table asks one fresh object (with the makes of TestReference)
// for properties in order, "Name=expected", on the ad as written and after
// prepareAd; newspaper "Изрук", city 812.
void checkProperties()
{
    QFETCH(QString, ad);
    QFETCH(QStringList, checks);
    // Static, so the makes are entered once for all rows and slots, and the table outlives the
    // AdText objects that hold its address. Being const, it carries nothing from one row to the
    // next.
    static const TestReference reference;
    // The object is built inside the loop on purpose. Answers such as telephones and colour
    // examples stay in an AdText, so a shared object could pass the second round with values left
    // from the first.
    for (const bool prepared : {false, true}) {
        AdText a(&reference);
        a.init(ad, "Изрук", "812");
        if (prepared)
            a.prepareAd();
        for (const QString& check : checks) {
            const QString name = check.section('=', 0, 0);
            // IsAutoAd is asked through its own method, the other names through property(). Both
            // may fill stored values, so checks run strictly in the order in which the row lists
            // them.
            const QVariant v = name == u"IsAutoAd" ? QVariant(a.isAutoAd()) : a.property(name);
            // An invalid variant turns into an empty string, so without this test a misspelt name
            // in a row such as "Color=" would pass unnoticed.
            QVERIFY2(v.isValid(), qPrintable(name));
            const QString got = v.typeId() == QMetaType::Bool ? (v.toBool() ? "true" : "false") : v.toString();
            // The name and the round go into both sides, so that a failure message shows which
            // property failed and whether prepareAd() had run. QCOMPARE leaves the function at the
            // first mismatch, and the later checks of that row are not reached.
            QCOMPARE((prepared ? "prepared " : "") + name + '=' + got, (prepared ? "prepared " : "") + check);
        }
    }
}

// Has to run before the first caseRow() of a data slot, since Qt Test needs the columns before a
// row. The column names are those that checkProperties() fetches.
void addColumns()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QStringList>("checks");
}

// Taking QString and QStringList as parameters turns the literals into the exact types of the
// columns. Streaming a bare literal would put another type into the row, and Qt Test stops on such
// a mismatch.
void caseRow(const char* name, const QString& ad, const QStringList& checks)
{
    QTest::newRow(name) << ad << checks;
}

// Writes a value the way the rows spell it: flags as true or false, the rest as text. Joined to
// the name afterwards, a null string looks like an empty one, which is why properties() treats
// "<null>" separately.
QString text(const QVariant& v)
{
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? "true" : "false") : v.toString();
}

} // namespace

// Qt Test finds the private slots by name and runs them in the order of declaration. A slot X with
// a partner X_data runs once for each row the partner adds, so the two names must be changed
// together. The slots that only call checkProperties() need data with the columns of addColumns();
// the others declare columns of their own.
class TestAdText : public QObject
{
    Q_OBJECT

private slots:
    void setterIgnoresBrowserErrorText();
    void defaultCityCode_data();
    void defaultCityCode();
    void isAutoAd();
    void prepareAd_data();
    void prepareAd();
    void shrinkAd_data();
    void shrinkAd();
    void properties_data();
    void properties();
    void todaysAds_data();
    void todaysAds();
    void wantedAdIsNoSale();
    void saleOrNot_data();
    void saleOrNot() { checkProperties(); }
    void makeAndModel_data();
    void makeAndModel() { checkProperties(); }
    void gearbox_data();
    void gearbox() { checkProperties(); }
    void marketPrices_data();
    void marketPrices() { checkProperties(); }
    void mileageMarks_data();
    void mileageMarks() { checkProperties(); }
    void colourWords_data();
    void colourWords() { checkProperties(); }
    void metallicWords_data();
    void metallicWords() { checkProperties(); }
    void corrosionWords_data();
    void corrosionWords() { checkProperties(); }
    void badState_data();
    void badState() { checkProperties(); }
    void groupedTelephones_data();
    void groupedTelephones() { checkProperties(); }
    void impossibleYear_data();
    void impossibleYear() { checkProperties(); }
    void yearOfOwnership_data();
    void yearOfOwnership() { checkProperties(); }
    void makeHeadingOfSecondPaper();
    void colorLookup();
    void phonesKeepEarlierValues();
    void propertyLookup();
    void answersFollowEveryInput();
};

// The text a browser shows on a failed page must not count as an ad. With init() the ad stays
// empty, with setAd() the text from before is kept.
void TestAdText::setterIgnoresBrowserErrorText()
{
    AdText ad;
    ad.init("Click the Refresh button, or try again later.", "", "");
    QCOMPARE(ad.ad(), QString());
    // A real ad goes in first, since on an empty object a refused text and a cleared one would
    // look the same.
    ad.setAd("ВАЗ 2107");
    ad.setAd("Click the Refresh button, or try again later.");
    QCOMPARE(ad.ad(), QString("ВАЗ 2107"));
}

// The paper "Шанс" supplies the code 812 when none is given. Another paper gets no such default,
// and a code given by the caller wins over it.
void TestAdText::defaultCityCode_data()
{
    QTest::addColumn<QString>("newspaper");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::newRow("second paper assumes 812") << "Шанс"
                                              << ""
                                              << "812";
    QTest::newRow("first paper keeps it empty") << "Изрук"
                                                << ""
                                                << "";
    QTest::newRow("given code kept") << "Шанс"
                                     << "095"
                                     << "095";
}

void TestAdText::defaultCityCode()
{
    QFETCH(QString, newspaper);
    QFETCH(QString, code);
    QFETCH(QString, result);
    AdText ad;
    ad.init("x", newspaper, code);
    QCOMPARE(ad.defaultCityCode(), result);
}

// isAutoAd() needs a text of some length and a telephone in it. For the telephone it runs
// phone1(), which also stores the second number; the order of the calls below makes that visible.
void TestAdText::isAutoAd()
{
    AdText ad;
    // Make, year and telephone are all there, yet the text is refused for its length. QString
    // counts a Cyrillic letter as one character, so the size is 29 and not the larger number of
    // UTF-8 bytes.
    ad.init("ВАЗ 2107, 1995 г.в. Т.1968552", "", ""); // 29 characters
    QCOMPARE(ad.ad().size(), 29);
    QVERIFY(!ad.isAutoAd());
    QCOMPARE(ad.phone2(), QString()); // Phone1 did not run
    QCOMPARE(ad.phone1(), QString("1968552"));

    AdText full;
    // phone2() is read here without a call of phone1() before it. The value can only come from
    // isAutoAd(), which ran phone1() itself.
    full.init("ВАЗ 2107, 1995 г.в., отл. сост., Т.196-85-52, 216-25-64", "", "");
    QVERIFY(full.isAutoAd());
    QCOMPARE(full.phone2(), QString("2162564")); // Phone1 ran and stored both

    AdText noPhone;
    // Has a make and a year and is longer than the refused text above, so the missing telephone
    // decides.
    noPhone.init("ВАЗ 2107, 1995 г.в., отличное состояние, звонить", "", "");
    QVERIFY(!noPhone.isAutoAd());
}

void TestAdText::prepareAd_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("result");

    // Three steps meet in one row: a blank goes before the bracket glued to 2107, the mark "т."
    // turns into "Т.", and the blanks between mark, code and number go. ", т. (812) 123-45-67"
    // ends as ", Т.(812)123-45-67".
    QTest::newRow("bracket, phone mark and area code") << "ВАЗ 2107(1995 г.), т. (812) 123-45-67"
                                                       << "ВАЗ 2107 (1995 г.), Т.(812)123-45-67";
    QTest::newRow("у. е. before a comma") << "цена: 3000 у. е., торг"
                                          << "цена: 3000 у.е., торг";
    // The pair "у. е." is joined when something follows it, as the comma does in the row above. At
    // the very end of the text it stays as it is.
    QTest::newRow("у. е. at the end stays") << "цена 3000 у. е."
                                            << "цена 3000 у. е.";
    QTest::newRow("space after a colon") << "звонить:вечером"
                                         << "звонить: вечером";
    // A blank is put in after a colon before a letter, as in "звонить:вечером", but not before a
    // digit.
    QTest::newRow("colon before digits stays") << "тел:123"
                                               << "тел:123";
    // The country code goes together with the hyphen behind it, so the number does not begin with
    // a stray "-".
    QTest::newRow("country code with hyphen") << "+7-812-123-45-67"
                                              << "812-123-45-67";
    // Removing "+7 " and gluing the mark work together: once the country code is gone, "т." still
    // has to find the bracket and close up to it.
    QTest::newRow("country code with space") << "ВАЗ, т. +7 (812) 1234567"
                                             << "ВАЗ, Т.(812)1234567";
    // The line break is dropped with nothing in its place, so the words on both sides run
    // together. The small "ё" becomes "е", while the capital "Ё" at the start is left alone.
    QTest::newRow("line breaks joined, ё replaced") << "Ёлка\r\nзелёная"
                                                    << "Ёлказеленая";
    QTest::newRow("lower т. glued") << "ВАЗ, т.123-45-67"
                                    << "ВАЗ, Т.123-45-67";
    // The point and semicolon between two numbers become a single comma: "12-34.; 56-78" is then
    // an ordinary list, "12-34, 56-78".
    QTest::newRow("list of numbers") << "ВАЗ, Т.12-34.; 56-78"
                                     << "ВАЗ, Т.12-34, 56-78";
    // A blank after the decimal comma would split the volume into two figures. It is removed when
    // one digit stands before the comma and a unit such as "л" or "инж" follows.
    QTest::newRow("engine volume") << "ВАЗ, дв. 2, 5 л"
                                   << "ВАЗ, дв. 2,5 л";
    QTest::newRow("engine volume after a comma") << "ВАЗ, 1, 6 инж"
                                                 << "ВАЗ, 1,6 инж";
    // Two digits before the comma make no engine volume, so "12, 5 л" remains two separate
    // figures.
    QTest::newRow("two-digit figure before the volume stays") << "ВАЗ, 12, 5 л"
                                                              << "ВАЗ, 12, 5 л";
    // The "у" here ends a longer word. Joining needs a non-letter before it, otherwise the ends of
    // ordinary words would turn into a currency mark.
    QTest::newRow("у. е. after a letter stays") << "цена 3000 ду. е. торг"
                                                << "цена 3000 ду. е. торг";
    QTest::newRow("bracket at the very start") << "(ВАЗ) 2107"
                                               << "(ВАЗ) 2107";
    // The blank before a bracket is put in near the start of the text only. Here the bracket is at
    // index 33 and stays glued; in the first row it is at index 8 and is moved off.
    QTest::newRow("glued bracket only past the head stays") << "Продам ВАЗ 2107, 1995 г.в., белый(отличный)"
                                                            << "Продам ВАЗ 2107, 1995 г.в., белый(отличный)";
    // Several marks follow one another with just a number between them. Each has to be found, also
    // when the blank that ends one number is the one that leads to the next mark.
    QTest::newRow("every phone mark in a row") << "ВАЗ 2107(1995), т. 123-45-67 т. (812)1234567 т.8-921 Т. 555-12-12"
                                               << "ВАЗ 2107 (1995), Т.123-45-67 Т.(812)1234567 Т.8-921 Т.555-12-12";
    // A telephone mark is recognised by what stands before it, so the one that opens the text is
    // not changed. The colon at the end has nothing after it and gets no blank.
    QTest::newRow("phone mark at the very start stays") << "т. 123-45-67, ВАЗ:"
                                                        << "т. 123-45-67, ВАЗ:";
}

// The result is both returned and stored in the object, so later calls such as phone1() read the
// prepared text. Both ways are compared.
void TestAdText::prepareAd()
{
    QFETCH(QString, ad);
    QFETCH(QString, result);
    AdText a;
    a.init(ad, "", "");
    QCOMPARE(a.prepareAd(), result);
    QCOMPARE(a.ad(), result);
}

// The rows follow shrinkAd() through its stages: tidy the blanks, shorten known words while the
// text is still over 255 characters, pack the punctuation, and in the end cut.
void TestAdText::shrinkAd_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("result");

    // Padded to exactly 255, the limit itself. No shortening is needed, but the double blank is
    // still reduced, which leaves 254 characters.
    const QString t255 = QString("a  b").leftJustified(255, 'c');
    QTest::newRow("255 characters: only the clean-up") << t255 << QString(t255).replace("  ", " ");
    // Three characters over the limit. "шумоизоляция" shortened to "шумоиз." saves five and leaves
    // 253, so the work stops there and "в отличном" keeps its full form.
    const QString noise = "ВАЗ, шумоизоляция, в отличном, " + QString("ы").repeated(227); // 258 characters
    QTest::newRow("first abbreviation suffices") << noise << "ВАЗ, шумоиз., в отличном, " + QString("ы").repeated(227);
    // The text has 286 characters and no digit, so it ends in a plain cut at 255: "Отличное " and
    // 246 letters. The first word must come through whole, because a stem at the very start is not
    // abbreviated.
    const QString opening = "Отличное " + QString("о").repeated(250) + " отличн";
    QTest::newRow("stem at the start is not shortened")
        << opening + QString(" z").repeated(10)
        << QString(opening + QString(" z").repeated(10)).replace(",", "").left(255);
    // Together 276 characters. The cut falls after the last digit of the number, at 253, so the
    // telephone survives and the words behind it are lost. A cut at 255 would have left a scrap of
    // the next word.
    const QString tail = QString("ф").repeated(240) + " т. 123-45-67 звонить вечером всегда";
    QTest::newRow("cut after the last digit") << tail << QString("ф").repeated(240) + " т. 123-45-67";
    // 40 times 7 is 280 characters. Without the blank after each comma it is 40 times 6, or 240,
    // which already fits, so no word is lost.
    const QString words = QString("слово, ").repeated(40);
    QTest::newRow("no digit: commas and points packed") << words << QString("слово,").repeated(40).left(255);
    // From 260 characters down to 245: the calling hours go, and so does the mark "т." that no
    // number follows.
    QTest::newRow("calling hours removed")
        << QString("ж").repeated(245) + " с 10 до 18, т." << QString("ж").repeated(245);
}

// The limit is checked apart from the result, so a row whose expected text is itself too long
// fails as well.
void TestAdText::shrinkAd()
{
    QFETCH(QString, ad);
    QFETCH(QString, result);
    AdText a;
    a.init(ad, "", "");
    const QString shrunk = a.shrinkAd();
    QVERIFY(shrunk.size() <= 255);
    QCOMPARE(shrunk, result);
}

// Each row asks one fresh object for properties in order: "Name=expected".
void TestAdText::properties_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("newspaper");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QStringList>("checks");

    // Newspaper and city are empty unless a row names them. Telephones without a code of their own
    // therefore come back bare, as "1968552", in most of these rows.
    auto row = [](const char* name, const QString& ad, const QStringList& checks, const QString& newspaper = {},
                  const QString& city = {}) { QTest::newRow(name) << ad << newspaper << city << checks; };

    // Model
    row("model joins make and model", "ВАЗ 2107, 1995 г.в., отл. сост.", {"Model=ВАЗ-2107"});
    row("model after продаю", "продаю ВАЗ 2109, 1995 г.в.", {"Model=ВАЗ-2109"});
    // A Latin make of this length stands alone, without the model word after it. The shorter "Mb"
    // below is joined to its figure and gives MB-190.
    row("model of a long Latin make", "Ford Focus, 2001 г.в.", {"Model=FORD"});
    row("model with a golf number", "Гольф 3, 1990 г.в.", {"Model=ГОЛЬФ-3"});
    // The number belongs to the golf: make, model and number are joined into three parts, where a
    // plain "Гольф 3" gives two.
    row("model with make and golf", "VW гольф 3 1990 г.в.", {"Model=VW-ГОЛЬФ-3"});
    row("model, make of nine letters stays apart", "Запорожец 968, 1985 г.в.", {"Model=ЗАПОРОЖЕЦ"});
    row("model, capital make of four letters", "ЛАДА 2110 2005 г. в.", {"Model=ЛАДА-2110", "Year=2005"});
    row("model, Latin make of two letters", "Mb 190, 1990 г.в.", {"Model=MB-190"});
    row("model, golf after a sale word", "Продам Гольф 3, 1992 г.в.", {"Model=ГОЛЬФ-3"});
    // In this paper the word before the colon is a heading, and the model is read from the text
    // after it. With another paper the same shape gives "ВАЗ", as answersFollowEveryInput() shows.
    row("model under a heading", "ВАЗ: ВАЗ 2107, 1995 г.в., хор. сост.", {"Model=ВАЗ-2107"}, "Шанс");
    // Heading and text give the same make, which must not become ВАЗ-ВАЗ.
    row("model heading not repeated", "ВАЗ: ВАЗ, 1995 г.в.", {"Model=ВАЗ"}, "Шанс");
    row("model without any word", "", {"Model="});
    // Price
    row("price in у.е.", "ВАЗ, 2500 у.е., торг", {"Price=2500", "PriceCurrency=у.е."});
    row("price in thousands", "ВАЗ, 3 тыс. у.е., торг", {"Price=3000", "PriceCurrency=у.е."});
    // The fraction is multiplied before it is written as a whole number: 2,5 times 1000 gives
    // 2500.
    row("fractional thousands of dollars", "ВАЗ, 2,5 тыс. $, торг", {"Price=2500", "PriceCurrency=$"});
    row("dollar sign first", "ВАЗ, $2500, торг", {"Price=2500", "PriceCurrency=$"});
    // A figure after "цена" without a currency word is taken as dollars when it is small. From
    // 100,000 on it counts as roubles, see marketPrices_data().
    row("price after цена counts as dollars", "ВАЗ, цена 10000, торг", {"Price=10000", "PriceCurrency=$"});
    row("price in roubles", "ВАЗ, 80000 руб., торг", {"Price=80000", "PriceCurrency=руб"});
    row("glued roubles", "ВАЗ, 80000руб., торг", {"Price=80000", "PriceCurrency=руб"});
    row("price in euro", "ВАЗ, 4000 евро, торг", {"Price=4000", "PriceCurrency=евро"});
    // A currency mark without a figure is no price. Price then gives the text NULL and the
    // currency stays empty, so a currency is not reported without a sum.
    row("no figure at the mark", "ВАЗ, цена в у.е. договорная", {"Price=NULL", "PriceCurrency="});
    // Outside roubles a sum keeps its first six digits, so 1234567 becomes 123456. The row of
    // nines below is the exception, and rouble sums keep their millions.
    row("seven digits cut to six", "ВАЗ, 1234567 у.е.", {"Price=123456"});
    row("nines stay whole", "ВАЗ, 9999999 у.е.", {"Price=9999999"});
    // Of "2000-2500" the figure next to the currency mark counts, so the upper end is the price.
    row("range gives its upper end", "ВАЗ, 2000-2500 у.е., торг", {"Price=2500"});
    row("digit groups joined", "ВАЗ, 1 500 у.е., торг", {"Price=1500"});
    row("у. е. written apart", "ВАЗ, 1500 у. е., торг", {"Price=1500", "PriceCurrency=у.е."});
    row("no digits before тыс", "ВАЗ, дешево тыс. у.е.", {"Price=NULL", "PriceCurrency="});
    row("no price at all", "ВАЗ 2107 в хорошем состоянии", {"Price=NULL", "PriceCurrency="});
    // Year
    row("year with г.в.", "ВАЗ, 1995 г.в., торг", {"Year=1995"});
    row("two-digit nineties", "ВАЗ, 95 г.в., торг", {"Year=1995"});
    // The century depends on the two digits: 95 is 1995 and 03 is 2003. The rows of
    // todaysAds_data() add 15, which is 2015.
    row("two-digit noughties", "ВАЗ, 03 г.в., торг", {"Year=2003"});
    row("year word", "ВАЗ, 1998 год, торг", {"Year=1998"});
    row("year glued to г", "ВАЗ, 1998г, торг", {"Year=1998"});
    row("year by itself", "ВАЗ, 1987, торг", {"Year=1987"});
    row("год выпуска", "ВАЗ, год выпуска 1996, торг", {"Year=1996"});
    row("no year", "ВАЗ, торг", {"Year=NULL"});
    // The pattern needs something before the figure. At the very start of an ad the year is not
    // found, even with its mark.
    row("year pattern only at the start", "95 г.в. ВАЗ", {"Year=NULL"});
    // Distance
    row("mileage in thousands", "ВАЗ, пробег 90 тыс. км, торг", {"Distance=90000"});
    row("glued т.км", "ВАЗ, 90т.км, торг", {"Distance=90000"});
    row("plain kilometres", "ВАЗ, 120000 км, торг", {"Distance=120000"});
    // The point here groups digits and is no decimal point: 90.000 is ninety thousand, not ninety.
    row("grouped kilometres", "ВАЗ, 90.000 км, торг", {"Distance=90000"});
    row("mileage after a hyphen", "ВАЗ, пробег-120 тыс., торг", {"Distance=120000"});
    row("mileage before the word", "ВАЗ, 45 тыс. пробег, торг", {"Distance=45000"});
    row("no mileage", "ВАЗ, торг", {"Distance=NULL"});
    // The ad's own " ." is tidied before the marks are read; the spaces put in
    // after a point between letters make none.
    row("year and mileage after a stray space", "ВАЗ, 90 т .км, 1995г .в, торг", {"Distance=90000", "Year=1995"});
    row("year and mileage beside pairs to tidy", "ВАЗ , 1995г.в. ,пробег 90т.км ,торг",
        {"Distance=90000", "Year=1995"});
    // State
    row("qualifier dropped", "ВАЗ, техническое состояние отличное", {"State=отл."});
    row("condition word before", "ВАЗ в хорошем состоянии", {"State=хор."});
    row("condition abbreviated", "ВАЗ в отличном сост.", {"State=отл."});
    row("as new", "ВАЗ, состояние нового автомобиля", {"State=нов."});
    // The longer phrase has to be tried before "на ходу", which it contains. Otherwise a car that
    // does not run would be reported as running.
    row("not drivable", "машина не на ходу", {"State=не на ходу"});
    row("drivable at the start", "на ходу, ВАЗ", {"State=на ходу"});
    // Two conditions fit this text, and the better word "идеал." comes before "на ходу".
    row("ideal wins", "идеально на ходу", {"State=идеал."});
    row("not working", "ВАЗ, не рабочее сост.", {"State=не рабочее"});
    row("no condition", "ВАЗ 2107, 1995 г.в.", {"State="});
    // Flags
    row("corrosion denied", "ВАЗ без коррозии", {"Corrosion=false"});
    row("rot denied", "ВАЗ, не гнилой", {"Corrosion=false"});
    // The denial begins with a capital after a full stop. Missing it would turn "Без коррозии"
    // into a report of corrosion.
    row("capitalised denial", "ВАЗ. Без коррозии", {"Corrosion=false"});
    row("capitalised rot denial", "ВАЗ. Не гнилой", {"Corrosion=false"});
    row("some corrosion", "ВАЗ, небольшая коррозия", {"Corrosion=true"});
    row("bugs", "ВАЗ, жучки на крыле", {"Corrosion=true"});
    row("automatic gearbox", "ВАЗ, АКПП", {"Automat=true"});
    row("gearbox spelled out", "ВАЗ, КПП-автомат", {"Automat=true"});
    // The word "автомат" alone is not enough here: joined to the carburettor it says nothing about
    // the gearbox, while "КПП-автомат" in the row above does.
    row("carburettor automatic", "ВАЗ, карбюратор-автомат", {"Automat=false"});
    row("gearbox word", "ВАЗ, коробка автомат", {"Automat=true"});
    row("capitalised automatic", "ВАЗ. Автомат", {"Automat=true"});
    row("capitalised equipment", "ВАЗ 2107, Инжектор, ЦЗ, Тонировка, Шумоизоляция, Металлик",
        {"Injector=true", "CenterLock=true", "Tonic=true", "AntiNoise=true", "Metallic=true"});
    // An equipment word counts when a non-letter stands before it, and the first word of the text
    // has nothing before it. The same rule keeps such words from being found inside longer ones.
    row("equipment word must follow a non-letter", "Инжектор", {"Injector=false"});
    row("no equipment", "ВАЗ 2107, синий",
        {"Injector=false", "CenterLock=false", "Tonic=false", "AntiNoise=false", "Farkop=false", "MulTLock=false",
         "Automat=false", "Corrosion=false"});
    row("lock and tow bar", "ВАЗ, фаркоп, Мультилок, ц/з", {"Farkop=true", "MulTLock=true", "CenterLock=true"});
    // Colour
    row("colour word", "ВАЗ, цвет белый", {"Color=белый"});
    // A colour is returned in its masculine base form, which is also the form looked up in the
    // colour table: "белая" gives "белый".
    row("feminine colour", "ВАЗ, машина белая, торг", {"Color=белый"});
    row("genitive colour", "ВАЗ, серебристого цвета", {"Color=серебристый"});
    row("silver", "ВАЗ, серебро", {"Color=серебряный"});
    row("shade kept", "ВАЗ, темно-синий", {"Color=темно-синий"});
    row("shade hyphen added", "ВАЗ, темносиний", {"Color=темно-синий"});
    // Two similar abbreviations part ways. With the hyphen, "син.-мет." is kept as a compound,
    // "сине-мет"; in the next row the stem after "т.-" is completed to "синий" and the shade is
    // dropped.
    row("abbreviated with hyphen", "ВАЗ, цвет син.-мет., торг", {"Color=сине-мет"});
    row("abbreviated shade", "ВАЗ, т.-син. мет., торг", {"Color=синий"});
    row("wet asphalt", "ВАЗ, мокрый асфальт", {"Color=мокрый асфальт"});
    row("wet asphalt abbreviated", "ВАЗ, цвет мок. асф.", {"Color=мокрый асфальт"});
    row("snow queen", "ВАЗ, снежная королева", {"Color=снежная королева"});
    row("aubergine", "ВАЗ, баклажан", {"Color=баклажановый"});
    // Steel is both a material and a colour. It counts as a colour when a mark such as a comma
    // follows it, as in the next row.
    row("steel without a mark", "ВАЗ, сталь металлик", {"Color="});
    row("steel with a mark", "ВАЗ, сталь, металлик", {"Color=сталь"});
    row("colour word at the start", "Белый, ВАЗ", {"Color="});
    row("paint name", "ВАЗ, цвет авантюрин", {"Color=авантюрин"});
    // A colour of several words is returned as it stands, since changing its ending would spoil
    // the phrase and the table would no longer find it.
    row("several words keep their ending", "ВАЗ, брызги шампанского", {"Color=брызги шампанского"});
    row("bright shade", "ВАЗ, ярко зеленый", {"Color=ярко-зеленый"});
    // The base colour is found first here, so the shade is lost, while "ярко зеленый" above keeps
    // it and gets a hyphen.
    row("base colour before the shade", "ВАЗ, ярко красный", {"Color=красный"});
    row("black stem", "ВАЗ, черн.", {"Color=черный"});
    // Nothing found looks different from one property to another: Color and ColorDesc are empty,
    // ColorExample is the text NULL.
    row("no colour", "ВАЗ 2107", {"Color=", "ColorDesc=", "ColorExample=NULL"});
    row("metallic", "ВАЗ, металлик", {"Metallic=true"});
    row("not metallic", "ВАЗ, неметаллик", {"Metallic=false"});
    row("separate не denies too", "ВАЗ, не металлик", {"Metallic=false"});
    row("capitalised denial", "ВАЗ, НЕметаллик", {"Metallic=false"});
    row("metallic mark", "ВАЗ, син. мет.", {"Metallic=true"});
    row("no metallic word", "ВАЗ, синий", {"Metallic=false"});
    // Telephones
    row("one number with code", "ВАЗ, хор. сост., Т.(812)196-85-52, Олег", {"Phone1=(812)1968552", "Phone2="});
    // The default code is put before both numbers, not just the first. The next row has the same
    // text without a city, and both numbers come back bare.
    row("two numbers, default code", "ВАЗ, Т.196-85-52, 216-25-64", {"Phone1=(812)1968552", "Phone2=(812)2162564"}, "",
        "812");
    row("two numbers, no code", "ВАЗ, Т.196-85-52, 216-25-64", {"Phone1=1968552", "Phone2=2162564"});
    // The leading 8 is the trunk prefix and not part of the code: 8-921-196-85-52 gives the code
    // 921 and the number 1968552.
    row("trunk prefix with hyphens", "ВАЗ, Т.8-921-196-85-52", {"Phone1=(921)1968552"});
    row("trunk prefix before brackets", "ВАЗ, Т.8(921)1968552", {"Phone1=(921)1968552"});
    row("trunk inside brackets", "ВАЗ, Т.(8-812)196-85-52", {"Phone1=(812)1968552"});
    // No blank or comma parts the two numbers, so the second opening bracket has to end the first
    // number.
    row("two bracketed numbers glued", "ВАЗ, Т.(812)1968552(812)2162564",
        {"Phone1=(812)1968552", "Phone2=(812)2162564"});
    row("two bracketed numbers in one run", "ВАЗ, Т.(812)196-85-52 (812) 216-25-64",
        {"Phone1=(812)1968552", "Phone2=(812)2162564"});
    // There is a telephone mark, but the figures 10 and 18 are too short to be numbers and must
    // not be joined into one.
    row("calling hours are no number", "ВАЗ, т. вечером с 10 до 18", {"Phone1=", "Phone2="});
    row("same number twice", "ВАЗ, Т.196-85-52, 196-85-52", {"Phone1=1968552", "Phone2="});
    row("number without a mark", "ВАЗ, хор. сост., Олег 196-85-52", {"Phone1=1968552"});
    // Ten digits in a row carry their own code: the first three, 921, go into brackets and the
    // other seven are the number.
    row("ten digits", "ВАЗ, Т.9211968552", {"Phone1=(921)1968552"});
    row("second paper's default code", "ВАЗ, Т.196-85-52", {"Phone1=(812)1968552"}, "Шанс");
    // The code in brackets is remembered across the word between, and is joined to the number when
    // that comes.
    row("code apart from the number", "ВАЗ, Т.(812) звонить 123-45-67", {"Phone1=(812)1234567"});
    row("tel word", "ВАЗ, тел. 196-85-52", {"Phone1=1968552"});
    // The digits of the date would otherwise be read as a telephone, as the ad has no number of
    // its own.
    row("publication footer dropped", "ВАЗ, хор. сост. Опубликовано: 12.05.2003", {"Phone1="});
    row("no number", "ВАЗ, хорошее состояние", {"Phone1=", "Phone2="});
    // Three places look like a mark. "14т.км" is mileage, and the mark "т." directly before a
    // bracket is preferred to the plain "Т" ahead of it, so 216-25-64 is not reported.
    row("a mark before a bracket wins over an earlier one", "ВАЗ, 14т.км, Т 216-25-64, т.(812)196-85-52",
        {"Phone1=(812)1968552", "Phone2="});
    row("т and a space before the number", "ВАЗ, 120т. км, т 196-85-52", {"Phone1=1968552"});
    row("a mark at the very start", "Т.(812)196-85-52 ВАЗ", {"Phone1=(812)1968552"});
    // Unlike "Phone2=", which accepts null and empty alike, this form insists on a null string.
    row("no second number is null", "ВАЗ, Т.196-85-52, Олег", {"Phone1=1968552", "Phone2=<null>"});
    row("the same number twice is null", "ВАЗ, Т.196-85-52, 196-85-52", {"Phone2=<null>"});
    row("no number is null", "ВАЗ, хорошее состояние, т. вечером", {"Phone1=<null>", "Phone2=<null>"});
}

// Works like checkProperties() but with the paper and city of the row, without a colour table and
// on the ad as written only. One object answers the whole row, so Price comes before
// PriceCurrency, which it fills.
void TestAdText::properties()
{
    QFETCH(QString, ad);
    QFETCH(QString, newspaper);
    QFETCH(QString, city);
    QFETCH(QStringList, checks);
    AdText a;
    a.init(ad, newspaper, city);
    for (const QString& check : checks) {
        const QString name = check.section('=', 0, 0);
        // Takes everything after the first "=", so an expected value may itself contain that sign.
        const QString expected = check.section('=', 1);
        QVERIFY2(AdText::hasProperty(name), qPrintable(name));
        if (expected == u"<null>") { // no value at all: the upkeep stores NULL, not ''
            // Qt calls a null string and an empty one equal when compared, so isNull() is the one
            // test that tells them apart.
            QVERIFY2(a.property(name).toString().isNull(), qPrintable(check));
            continue;
        }
        QCOMPARE(name + '=' + text(a.property(name)), check);
    }
    QCOMPARE(a.ad(), ad); // properties never change the text
}

// Ads as people write them today, read as written (as karvista-cli analyse
// reads them) and after prepareAd (as the stored text is read): both must
// give what a reader sees. Newspaper "Изрук", city 812 unless given.
void TestAdText::todaysAds_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QStringList>("checks");
    // The city defaults to 812 here, so a number without a code is expected with (812) before it.
    auto row = [](const char* name, const QString& ad, const QStringList& checks, const QString& city = "812") {
        QTest::newRow(name) << ad << city << checks;
    };
    // Telephones: the hyphens of a number with no trunk shape go with it.
    row("phone 921 after т.", "ВАЗ 2114, 2007 г.в., т. 921 555-20-20", {"Phone1=(921)5552020"});
    // The bracket of the code is never closed. The code is then taken from the digits after the
    // bracket, and the blank ends it.
    row("phone with an unclosed code", "ВАЗ 2114, 2007 г.в., т. (812 555-12-34", {"Phone1=(812)5551234"});
    // Telephones with the country code or the trunk prefix.
    row("+7(", "Kia Rio, 2015 г.в. +7(921)555-20-20", {"Phone1=(921)5552020", "Phone2="});
    row("+7 (", "Kia Rio, 2015 г.в. +7 (931) 555-72-18", {"Phone1=(931)5557218"});
    // The city code 343 must not replace or precede the code written in the number, since "912"
    // already completes ten digits.
    row("+7 spaced, city 343", "Kia Rio, 2015 г.в. +7 912 555-33-22", {"Phone1=(912)5553322"}, "343");
    row("+7 all spaces", "Kia Rio, 2015 г.в. +7 981 555 02 02", {"Phone1=(981)5550202"});
    row("+7 glued", "Kia Rio, 2015 г.в. +79215551234", {"Phone1=(921)5551234"});
    row("8 glued", "Kia Rio, 2015 г.в. 89225553412", {"Phone1=(922)5553412"});
    row("8 (999)", "Kia Rio, 2015 г.в. 8 (999) 555-23-67", {"Phone1=(999)5552367"});
    row("8-999-", "Kia Rio, 2015 г.в. 8-999-555-23-67", {"Phone1=(999)5552367"});
    // Code and number make ten digits together, so a code of four digits leaves a number of six:
    // 8352 and 554433.
    row("8 (8352)", "Kia Rio, 2015 г.в. 8 (8352) 55-44-33", {"Phone1=(8352)554433"});
    row("mobile without 8, city 095", "Kia Rio, 2015 г.в. 921 555-47-47", {"Phone1=(921)5554747"}, "095");
    row("mobile spaced, city 095", "Kia Rio, 2015 г.в. 916 555 03-03", {"Phone1=(916)5550303"}, "095");
    row("+7(383), city 383", "Kia Rio, 2015 г.в. +7(383)555-77-66", {"Phone1=(383)5557766"}, "383");
    // The "+7" starts a new number, though only a blank parts it from the one before. The first
    // number gets the city code, the second keeps its own.
    row("country code glues nothing", "ВАЗ 2107, т. 555-30-23 +79606350009",
        {"Phone1=(812)5553023", "Phone2=(960)6350009"});
    row("country code right after a number", "ВАЗ 2107, т. 555-30-23+79606350009",
        {"Phone1=(812)5553023", "Phone2=(960)6350009"});
    // "14т." has the same letters as a telephone mark, but the figure before it makes it
    // thousands. Taken as a mark, it would lead the search to the price, 10900.
    row("т. after a figure is no mark", "Пассат, пробег 14т. Цена 10900$, звонить (095) 926-00-09",
        {"Phone1=(095)9260009", "Price=10900", "PriceCurrency=$"}, "095");
    // Telephone from other figures.
    row("figures with marks are no telephone", "ГАЗ 31105 2006 г.в., 190000 руб. 8-928-555-00-88",
        {"Phone1=(928)5550088", "Phone2=", "Year=2006", "Price=190000", "PriceCurrency=руб"}, "863");
    // Year.
    row("2015 г.в.", "Kia Rio, 2015 г.в.", {"Year=2015"});
    row("15 г.в.", "Kia Rio, 15 г.в.", {"Year=2015"});
    row("95 г.в.", "Kia Rio, 95 г.в.", {"Year=1995"});
    row("bare 2021", "Kia Rio 2021, отл. сост.", {"Year=2021"});
    // The figure 2000 could be a year, but the currency after it makes it a price. In the next row
    // a bare 1998 stands beside such a price, and both are found.
    row("a price is no year", "ВАЗ 2106, белый, на ходу, 2000 у.е.", {"Year=NULL", "Price=2000"});
    row("a year before a price", "ВАЗ 2106, 1998, 2000 у.е.", {"Year=1998", "Price=2000"});
    // Price.
    row("roubles keep millions", "Skoda Octavia, 2017 г.в., 1 150 000 руб.",
        {"Price=1150000", "PriceCurrency=руб", "Year=2017"});
    row("млн", "Toyota Camry, 2018 г.в., 1,2 млн руб.", {"Price=1200000", "PriceCurrency=руб"});
    // Without a currency word millions are taken as roubles, unlike a small sum after "цена",
    // which counts as dollars.
    row("млн alone", "Toyota Camry, 2018 г.в., цена 2 млн, торг", {"Price=2000000", "PriceCurrency=руб"});
    row("р glued", "Kia Rio, 950000р", {"Price=950000", "PriceCurrency=руб"});
    row("₽", "Kia Rio, 1 790 000 ₽", {"Price=1790000", "PriceCurrency=руб"});
    row("т.р.", "ВАЗ 2110, 850 т.р.", {"Price=850000", "PriceCurrency=руб"});
    // Capital marks are found as the small ones are.
    row("Т.Р.", "ВАЗ 2110, 850 Т.Р.", {"Price=850000", "PriceCurrency=руб"});
    row("Р glued", "Kia Rio, 950000Р", {"Price=950000", "PriceCurrency=руб"});
    row("МЛН", "Toyota Camry, 1,2 МЛН", {"Price=1200000", "PriceCurrency=руб"});
    // Thousands and currency are written in capitals, glued to the figure, with the last point
    // missing: 1,5 times 1000 gives 1500 in "у.е.".
    row("Т.У.Е", "ВАЗ, 1,5Т.У.Е", {"Price=1500", "PriceCurrency=у.е."});
    row("тыс. р.", "ВАЗ 2110, 170 тыс. р.", {"Price=170000", "PriceCurrency=руб"});
    row("рублей", "ВАЗ 2110, 170000 рублей", {"Price=170000", "PriceCurrency=руб"});
    row("руб at the end", "ВАЗ 2110, 170000 руб", {"Price=170000", "PriceCurrency=руб"});
    row("цена with р.", "ВАЗ 2110, Цена 590000р.", {"Price=590000", "PriceCurrency=руб"});
    row("т.у.е.", "Audi A4, 1,5т.у.е.", {"Price=1500", "PriceCurrency=у.е."});
    // The letter "т" has three meanings in this ad: thousands of money, thousands of kilometres
    // and the telephone mark. What follows it decides, so the price is 1500 and not 80000.
    row("т.у.е without its point", "ВАЗ-2107, 95г.в, 1,5т.у.е, 80т.км, т.5551234",
        {"Price=1500", "PriceCurrency=у.е."});
    row("у.е without its point", "Audi A4, 1500 у.е, торг", {"Price=1500", "PriceCurrency=у.е."});
    // The "т." after the comma belongs to the telephone. Read as thousands it would make 4100 into
    // 4100000.
    row("т. before a telephone is no thousand", "ВАЗ 2109, цена 4100, т. 527-39-84",
        {"Price=4100", "PriceCurrency=$", "Phone1=(812)5273984"});
    // "р" followed by a hyphen and a letter is part of a word, so the 3 before it is no price and
    // the search goes on to 2500.
    row("р-н is no rouble", "ВАЗ 2109, 3 р-н, 2500 у.е.", {"Price=2500", "PriceCurrency=у.е."});
    // Spaces copied from web pages.
    row("no-break spaces", QString::fromUtf8("Kia Rio, 650\u00A0000\u00A0руб."), {"Price=650000", "PriceCurrency=руб"});
    // Web pages part digit groups with blanks other than the plain one. The figure space and the
    // narrow no-break space count as group blanks too, or the price would shrink to 150000 or
    // less.
    row("figure and narrow spaces", QString::fromUtf8("Kia Rio, 1\u2007150\u202F000 руб."), {"Price=1150000"});
    // Model.
    row("продам", "Продам ВАЗ 2107, 1995 г.в.", {"Model=ВАЗ-2107"});
    row("срочно продаю а/м", "Срочно! Продаю а/м ВАЗ 2107", {"Model=ВАЗ-2107"});
    row("продается автомобиль", "ПРОДАЕТСЯ автомобиль Лада Гранта", {"Model=ЛАДА-ГРАНТА"});
    row("ам", "ам ВАЗ 2109", {"Model=ВАЗ-2109"});
    row("авто is no make", "Авто: ВАЗ 2109, 2003 г.в.", {"Model=ВАЗ-2109"});
    // The sale words are compared as whole words. "Автобус" begins with "авто" but must not lose
    // those letters or be skipped.
    row("a make that begins like a sale word", "Автобус ПАЗ 3205", {"Model=АВТОБУС-ПАЗ"});
    // State.
    row("Не на ходу", "ВАЗ 2109, Не на ходу", {"State=не на ходу"});
    row("НЕ рабочее сост.", "ВАЗ 2109, НЕ рабочее сост.", {"State=не рабочее"});
    // Corrosion and the other flags.
    row("rust and corrosion denied", "ВАЗ 2109, ржавчины и коррозии нет", {"Corrosion=false"});
    row("rot denied after", "ВАЗ 2109, гнили нет", {"Corrosion=false"});
    row("corrosion denied after", "ВАЗ 2109, коррозии нет", {"Corrosion=false"});
    // A denial holds within its own clause. The comma ends the one about corrosion, so the "нет"
    // that belongs to "торга" does not reach it.
    row("нет in the next clause", "ВАЗ 2109, коррозия, торга нет", {"Corrosion=true"});
    row("rust", "ВАЗ 2109, есть ржавчина", {"Corrosion=true"});
    row("рыжики", "ВАЗ 2109, есть рыжики", {"Corrosion=true"});
    row("no rust", "ВАЗ 2109, без ржавчины", {"Corrosion=false"});
    row("rust denied after", "ВАЗ 2109, ржавчины нет", {"Corrosion=false"});
    // The word contains the stem for rust and means the opposite, so the letters before the stem
    // count as well.
    row("stainless is no rust", "ВАЗ 2109, нержавеющий глушитель", {"Corrosion=false"});
    row("без фаркопа", "ВАЗ 2109, без фаркопа", {"Farkop=false"});
    // "машине" ends in the letters "не". A denial has to be a word of its own, otherwise this ad
    // would lose its tow bar.
    row("на машине фаркоп", "ВАЗ 2109, на машине фаркоп", {"Farkop=true"});
    row("denied flags", "ВАЗ 2109, не тонирована, без ц/з, без инжектора, без шумоизоляции",
        {"Tonic=false", "CenterLock=false", "Injector=false", "AntiNoise=false"});
    // One denied mention does not settle the flag: the search goes on, and a later mention without
    // a denial makes it true.
    row("one denied, one held", "ВАЗ 2109, без тонировки, задние стекла: тонировка", {"Tonic=true"});
    // Gearbox.
    row("вариатор", "Nissan Qashqai, Вариатор", {"Automat=true"});
    row("робот", "Ford Focus, коробка робот", {"Automat=true"});
    row("DSG", "VW Passat, dsg", {"Automat=true"});
    row("CVT", "Nissan Note, CVT", {"Automat=true"});
    row("PowerShift", "Ford Focus, Powershift", {"Automat=true"});
    row("типтроник", "Audi A6, Типтроник", {"Automat=true"});
    row("без АКПП", "ВАЗ 2109, без АКПП", {"Automat=false"});
    row("не автомат", "ВАЗ 2109, коробка не автомат", {"Automat=false"});
    // Metallic.
    row("не металлик", "ВАЗ 2109, синий, не металлик", {"Metallic=false"});
    row("Не металлик", "ВАЗ 2109. Не металлик", {"Metallic=false"});
    // Colour.
    row("model is no paint", "Хонда Аккорд, черный", {"Color=черный"});
    // The second word after the sale words belongs to the model, so a model that shares its name
    // with a paint is passed over and the real colour further on is found.
    row("second word after sale words", "Продам Рено Лагуна, черный", {"Color=черный"});
    row("Рено Лагуна", "Рено Лагуна, черный", {"Color=черный"});
    row("не такси", "ВАЗ 2107, черный, не такси", {"Color=черный"});
    row("без признаков", "ВАЗ 2107, зеленый, без признаков коррозии", {"Color=зеленый"});
    // A name after the telephone mark is a person to ask for and not a paint. The row "a paint
    // that counts" has the same word before the mark, where it is a colour.
    row("name after the phone mark", "ВАЗ 2107, цвет черный, т. 555-12-34, Валентина", {"Color=черный"});
    row("paint inside a word", "ВАЗ 2107, черный, с сюрпризом", {"Color=черный"});
    row("a paint that counts", "ВАЗ 2107, цвет валентина, т. 555-12-34", {"Color=валентина"});
    // Distance.
    row("пробег родной", "Мазда 626, пробег родной", {"Distance=NULL"});
    row("пробег небольшой", "ВАЗ 2107, 1995, пробег небольшой", {"Distance=NULL"});
    // The figure stands directly before the word, so it counts, although nothing but "родной"
    // follows.
    row("figure right before пробег", "ВАЗ 2107, 120000 пробег родной", {"Distance=120000"});
}

// Like checkProperties(), but the city comes from the row and no table of makes is given, so the
// models here are found from the text alone.
void TestAdText::todaysAds()
{
    QFETCH(QString, ad);
    QFETCH(QString, city);
    QFETCH(QStringList, checks);
    for (const bool prepared : {false, true}) {
        AdText a;
        a.init(ad, "Изрук", city);
        if (prepared)
            a.prepareAd();
        for (const QString& check : checks) {
            const QString name = check.section('=', 0, 0);
            const QVariant v = a.property(name);
            QVERIFY2(v.isValid(), qPrintable(name));
            QCOMPARE((prepared ? "prepared " : "") + name + '=' + text(v), (prepared ? "prepared " : "") + check);
        }
    }
}

// An ad that begins with "Куплю" asks for a car and is no sale, whatever make and telephone it
// has.
void TestAdText::wantedAdIsNoSale()
{
    // The second text has leading blanks and capitals, so the word must be found without regard to
    // either.
    for (const QString& ad : {QString("Куплю ВАЗ 2107 в любом состоянии, т. 555-12-34"),
                              QString("  КУПЛЮ ВАЗ 2107 в любом состоянии, т. 555-12-34")}) {
        AdText a;
        a.init(ad, "Изрук", "812");
        QVERIFY2(!a.isAutoAd(), qPrintable(ad));
    }
    // The same sentence with a sale word must pass. This shows that the first word decides and not
    // the length or the telephone.
    AdText sale;
    sale.init("Продам ВАЗ 2107 в любом состоянии, т. 555-12-34", "Изрук", "812");
    QVERIFY(sale.isAutoAd());
}

// Follows the colour values through one object with several texts. color() does the lookup and
// stores description, example and metallic flag; the other getters return what it stored, so the
// calls must keep this order.
void TestAdText::colorLookup()
{
    // Declared before the AdText that holds its address, so it is destroyed after it.
    TestColors colors;
    AdText a(&colors);
    a.init("ВАЗ, брызги шампанского, торг", "", "");
    QCOMPARE(a.colorExample(), QString("NULL")); // before Color
    QCOMPARE(a.color(), QString("брызги шампанского"));
    QCOMPARE(colors.last, QString("брызги шампанского"));
    QCOMPARE(a.colorDesc(), QString("бежевый металлик"));
    QCOMPARE(a.colorExample(), QString("12639424"));
    QVERIFY(a.metallic()); // from the table, the text says nothing

    // A row without an example keeps the earlier one; no row keeps everything.
    a.setAd("ВАЗ, мокрый асфальт");
    QCOMPARE(a.color(), QString("мокрый асфальт"));
    QCOMPARE(a.colorDesc(), QString("серый"));
    QCOMPARE(a.colorExample(), QString("12639424"));
    QVERIFY(a.metallic()); // never set back
    // The table has no row for this colour. The description "серый" from the text before stays,
    // although it does not belong to the new colour.
    a.setAd("ВАЗ, оранжевый");
    QCOMPARE(a.color(), QString("оранжевый"));
    QCOMPARE(a.colorDesc(), QString("серый"));

    AdText b(&colors);
    b.init("ВАЗ, серебристого цвета", "", "");
    // Called for what it stores and not for its result: without it colorExample() would still give
    // NULL.
    b.color();
    QCOMPARE(b.colorExample(), QString("12632256")); // shortest number text
    QCOMPARE(b.colorDesc(), QString());
    // Another fresh object, because the example of the one before would stay where a row has none.
    AdText c(&colors);
    c.init("ВАЗ, голубой", "", "");
    QCOMPARE(c.color(), QString("голубой"));
    QCOMPARE(c.colorExample(), QString("7")); // as a number: no leading zeros
}

// phone1() replaces the stored pair only when it finds a number. A text without one leaves both
// old numbers in place, while a text with a single number sets the first and clears the second.
void TestAdText::phonesKeepEarlierValues()
{
    AdText a;
    a.init("ВАЗ, Т.196-85-52, 216-25-64", "", "");
    QCOMPARE(a.phone1(), QString("1968552"));
    a.setAd("ВАЗ, звонить вечером");
    QCOMPARE(a.phone1(), QString("1968552"));
    QCOMPARE(a.phone2(), QString("2162564"));
    a.setAd("ВАЗ, Т.123-45-67");
    QCOMPARE(a.phone1(), QString("1234567"));
    QCOMPARE(a.phone2(), QString());
}

// Shows the rules of access by name: the case of the letters does not matter, the type of the
// value is kept, an unknown name gives an invalid variant.
void TestAdText::propertyLookup()
{
    AdText a;
    a.init("ВАЗ 2107, 1995 г.в., инжектор, 2500 у.е.", "", "");
    QCOMPARE(a.property("Year"), QVariant(QString("1995")));
    QCOMPARE(a.property("Injector"), QVariant(true));
    // Still empty, because nothing has asked for the price yet. The call with "price" below fills
    // the currency, and the same question then gives "у.е.".
    QCOMPARE(a.property("PriceCurrency"), QVariant(QString()));
    QCOMPARE(a.property("price"), QVariant(QString("2500")));
    QCOMPARE(a.property("PriceCurrency"), QVariant(QString("у.е.")));
    // The text itself is reached through ad() and is not offered as a property.
    QVERIFY(!a.property("Ad").isValid());
    QVERIFY(!AdText::hasProperty("ID"));
}

void TestAdText::answersFollowEveryInput()
{
    // Fresh objects one after another on the same text: each answers for its
    // own newspaper and city code, whatever the previous object was asked.
    const QString text = "ВАЗ: ВАЗ 2107, 1995 г.в., Т.196-85-52, 216-25-64";
    struct Case
    {
        QString newspaper, city, model, phone1, phone2;
    };
    // The paper changes the model, since only "Шанс" has a heading before the colon, and it
    // supplies 812 when the city is empty. A given 095 goes before both numbers under either
    // paper.
    const QList<Case> cases = {
        {"", "", "ВАЗ", "1968552", "2162564"},
        {"", "095", "ВАЗ", "(095)1968552", "(095)2162564"},
        {"Шанс", "", "ВАЗ-2107", "(812)1968552", "(812)2162564"},
        {"Шанс", "095", "ВАЗ-2107", "(095)1968552", "(095)2162564"},
    };
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            // The second round goes backwards, 3, 2, 1, 0 after 0, 1, 2, 3, so a case is met after
            // different neighbours. A value kept outside the objects would show up in one
            // direction at least.
            const Case& c = cases.at(round == 0 ? i : cases.size() - 1 - i);
            // This object is asked first with the same input, and the answers are then taken from
            // a new one. They must not depend on what another object has already worked out.
            AdText probe;
            probe.init(text, c.newspaper, c.city);
            QVERIFY(probe.isAutoAd());
            AdText ad;
            ad.init(text, c.newspaper, c.city);
            QCOMPARE(ad.model(), c.model);
            QCOMPARE(ad.phone1(), c.phone1);
            QCOMPARE(ad.phone2(), c.phone2);
        }
    }
    // A text without a number after one with numbers: nothing carries over.
    AdText none;
    none.init("ВАЗ 2107, 1995 г.в., хорошее состояние, звонить вечером", "", "");
    QCOMPARE(none.phone1(), QString());
    QCOMPARE(none.phone2(), QString());
    QVERIFY(!none.isAutoAd());
}

void TestAdText::saleOrNot_data()
{
    addColumns();
    caseRow("sale word for a car wins", "Продаю или меняю ВАЗ 2109, 1995 г.в., т. 555-12-34", {"IsAutoAd=true"});
    caseRow("rent", "Сдаю в аренду грузовую Газель с водителем, 8-911-555-17-19", {"IsAutoAd=false"});
    // The word for rent counts anywhere in the text, also after a make and model that would pass
    // for a sale.
    caseRow("rent anywhere", "ВАЗ 2107 в аренду под такси, посуточно, т. 555-12-34", {"IsAutoAd=false"});
    // Here the car is offered only in exchange. In the next row exchange is one possibility beside
    // a price, and the ad remains a sale.
    caseRow("exchange only", "Меняю Toyota Camry 2012 на квартиру, с доплатой. 8 (918) 555-91-14", {"IsAutoAd=false"});
    caseRow("exchange as an alternative", "Toyota Camry 2012, 900 т.р., возможен обмен, 8 (918) 555-91-14",
            {"IsAutoAd=true"});
    caseRow("wrecking", "Разбор ВАЗ 2110, любые запчасти в наличии, 8-921-555-90-45", {"IsAutoAd=false"});
    // The sale word refers to the parts. In the next row a car is sold "на запчасти", so the same
    // word for parts must not refuse it.
    caseRow("parts sold", "Продаю запчасти ВАЗ 2106: двигатель, КПП, двери. 8-921-555-90-45", {"IsAutoAd=false"});
    caseRow("a whole car for parts", "Продам ВАЗ 2106 на запчасти, не на ходу, 8-921-555-90-45", {"IsAutoAd=true"});
    // The make comes after "от" and names what the wheels fit. With the make first and the wheels
    // after it, as in the next row, the whole car is for sale.
    caseRow("wheels alone", "Продам литые диски R17 от Kia Sportage, 24 000 р. Тел. 8 (928) 555-33-71",
            {"IsAutoAd=false"});
    caseRow("wheels with the car", "Продам Kia Sportage, литые диски, 924 000 р. Тел. 8 (928) 555-33-71",
            {"IsAutoAd=true"});
    caseRow("buy-out service", "Выкуп авто в любом состоянии, дорого, быстро. 8-921-555-00-11", {"IsAutoAd=false"});
    caseRow("tow truck", "Эвакуатор круглосуточно, недорого, по городу и области. 8-921-555-00-11", {"IsAutoAd=false"});
    caseRow("number plates", "Продам номера красивые 777, недорого, звоните 8-921-555-00-11", {"IsAutoAd=false"});
    caseRow("garage", "Продам гаражный бокс в ГСК, 18 кв. м, 350 000 руб. Тел. 555-48-48", {"IsAutoAd=false"});
}

void TestAdText::makeAndModel_data()
{
    addColumns();
    // The first word is the make as written: as it always was.
    caseRow("make as written", "ВАЗ 2107, 1995 г.в.", {"Model=ВАЗ-2107"});
    caseRow("Latin make as written", "Toyota Camry 2012", {"Model=TOYOTA"});
    // Openings before the make.
    caseRow("emoji", "🔥 Toyota Camry 2012", {"Model=TOYOTA"});
    caseRow("general opening", "Продаю авто в отличном состоянии! Toyota Camry 2012", {"Model=TOYOTA"});
    caseRow("dealer opening", "АВТОСАЛОН «Невский». В наличии новые LADA Granta 2024 г.", {"Model=LADA"});
    // The table turns "приору" into make and model, and the figure after it is joined as well,
    // though it is a year: ЛАДА-ПРИОРА-2012.
    caseRow("short sale word", "прод приору 2012 седан 1.6", {"Model=ЛАДА-ПРИОРА-2012"});
    caseRow("Latin sale words", "FOR SALE: Toyota Camry 2012", {"Model=TOYOTA"});
    // The make is found behind the figure and the reading goes on from there. The figure after it
    // is joined, and the 2114 before it is not used.
    caseRow("figure before the make", "Продам 2114 ваз 2009 г.в", {"Model=ВАЗ-2009"});
    // When no make of the table occurs, the first word is the answer, as it would be without a
    // table.
    caseRow("no known make anywhere", "Автосервис «Гараж 21»: ремонт", {"Model=АВТОСЕРВИС"});
    // The table's forms and makes of several words.
    caseRow("case form", "Продам Ладу Калину 2010", {"Model=ЛАДА-КАЛИНУ"});
    caseRow("another spelling", "Продам шеви лачетти 2010", {"Model=ШЕВРОЛЕ-ЛАЧЕТТИ"});
    // The two words are matched as one make and replaced by its hyphenated form. The Latin make
    // stands without its model.
    caseRow("two words", "Land Rover Discovery 3, 2008", {"Model=LAND-ROVER"});
    caseRow("hyphenated make", "Mercedes-Benz E 200 2016 г.в.", {"Model=MERCEDES-BENZ"});
    // Models that name their make.
    caseRow("model alone", "СРОЧНО продаю камри 40 2008г", {"Model=TOYOTA-КАМРИ-40"});
    caseRow("model in a case form", "Продам Ниву 21214 2012г.", {"Model=ВАЗ-НИВА-21214"});
    // The figure stays glued to the model word, while the word is still recognised without it.
    caseRow("model glued to a figure", "меняю/продам фокус2 08г 1.6мех", {"Model=FORD-ФОКУС2"});
    // The table ties this model to ВАЗ, but a make written beside it is stronger and comes first
    // in the result.
    caseRow("make after the model", "Нива Шевроле 2007 г.в.", {"Model=ШЕВРОЛЕ-НИВА"});
    // A short Russian make is also a word: only in capitals or before a figure.
    caseRow("gas is no make", "Продаю авто, газ-бензин, Toyota Camry", {"Model=TOYOTA"});
    // Capitals mark the short word as the make. The small letters of "газ-бензин" in the row
    // before do not.
    caseRow("capital short make", "Отдам даром ГАЗ 3110 на металлолом", {"Model=ГАЗ-3110"});
}

void TestAdText::gearbox_data()
{
    addColumns();
    caseRow("AT after a volume", "Toyota Camry 2.5 AT 2019", {"Automat=true"});
    caseRow("Russian АТ", "Subaru Forester 2010 г., 2.5 АТ", {"Automat=true"});
    // Small "ат" counts because a volume stands right before it. The figure after it belongs to
    // the mileage.
    caseRow("small ат", "тойота королла 2005 г в 1.5 ат 175 тк", {"Automat=true"});
    caseRow("automatic", "BMW X3 2015, diesel, automatic", {"Automat=true"});
    caseRow("AKPP", "Kia Rio 2015, AKPP", {"Automat=true"});
    caseRow("S tronic", "Audi A4 2.0 S tronic", {"Automat=true"});
    caseRow("Tiptronic", "Porsche Cayenne, Tiptronic", {"Automat=true"});
    caseRow("MT", "Hyundai Solaris 1.6 MT 2014", {"Automat=false"});
    caseRow("manual", "Kia Rio 2015, manual", {"Automat=false"});
    // Without a volume before it, "at" is an English word and says nothing about the gearbox.
    caseRow("English at", "Toyota Camry at a good price", {"Automat=false"});
    caseRow("inside a word", "ВАЗ 2107, АТАКА, MATIZ", {"Automat=false"});
}

void TestAdText::marketPrices_data()
{
    addColumns();
    // No currency word: roubles from 100,000 on, every digit kept.
    caseRow("цена in roubles", "Kia Rio 2015, цена 2 150 000, торг", {"Price=2150000", "PriceCurrency=руб"});
    caseRow("цена with thousands", "Kia Rio 2015, цена 380 тыс, торг", {"Price=380000", "PriceCurrency=руб"});
    // Below the limit of 100,000 a bare "цена" still means dollars, so 2500 and 2150000 get
    // different currencies from the same wording.
    caseRow("small цена stays dollars", "ВАЗ 2107, цена 2500, торг", {"Price=2500", "PriceCurrency=$"});
    caseRow("bare thousands", "камри 40 2008г акпп черная 650тыс торг", {"Price=650000", "PriceCurrency=руб"});
    // The same "тыс" as in the row above, but after "пробег" it counts kilometres. Nothing else
    // looks like a price, so both answers stay empty.
    caseRow("bare thousands of mileage", "Kia Rio 2015, пробег 150 тыс, торг", {"Price=NULL", "PriceCurrency="});
    // The part after the comma is kopecks and is dropped. Joined to the digits before it, it would
    // make the price a hundred times too large.
    caseRow("kopecks", "Skoda Kodiaq 2019, цена 2 890 000,00 ₽", {"Price=2890000", "PriceCurrency=руб"});
    caseRow("roubles at the end of a line", "Лада Приора 2011\nцена 265 000 р\n89375552204",
            {"Price=265000", "PriceCurrency=руб"});
    caseRow("РУБ at the end of a line", "Chevrolet Cruze 2013\nЦЕНА 690 000 РУБ\nКредит",
            {"Price=690000", "PriceCurrency=руб"});
    // The first figure with a currency is the payment of 0. A figure after the word "Цена" is
    // preferred, so the order in the text does not decide.
    caseRow("Цена over a first payment", "Kia Rio, первый взнос от 0 ₽, Цена: 1 390 000 ₽",
            {"Price=1390000", "PriceCurrency=руб"});
    caseRow("first of two currencies", "Toyota Camry. Цена 690 000 руб. или 8 000 $.",
            {"Price=690000", "PriceCurrency=руб"});
    // Shorthand multipliers.
    caseRow("тр", "тойота королла 2005 г в 1.5 ат 175 тк 420 тр 8913 555 20 84", {"Price=420000", "PriceCurrency=руб"});
    caseRow("т р", "Kia Rio 2008, 210 т р", {"Price=210000", "PriceCurrency=руб"});
    caseRow("т.р", "Kia Rio 2008, 150 т.р, торг", {"Price=150000", "PriceCurrency=руб"});
    caseRow("к", "опель астра h 2007 1.8 акпп 290к торг", {"Price=290000", "PriceCurrency=руб"});
    // The currency stands before the figure and the multiplier after it, and both must be read: 12
    // times 1000 dollars.
    caseRow("$ and k", "Toyota Camry 2008, $12k", {"Price=12000", "PriceCurrency=$"});
    caseRow("k and $", "Toyota Camry 2008, 12k$", {"Price=12000", "PriceCurrency=$"});
    caseRow("млн", "Toyota Camry 2018, 1,2 млн", {"Price=1200000", "PriceCurrency=руб"});
    // Of the two decimal figures, 2.5 is the engine volume; the "M" and the currency mark 1.65 as
    // the price, 1650000.
    caseRow("M", "Toyota Camry 2.5 AT 2019, 1.65M rub", {"Price=1650000", "PriceCurrency=руб"});
    caseRow("mln", "Toyota Land Cruiser 2012. Price 3.9 mln rub.", {"Price=3900000", "PriceCurrency=руб"});
    // Latin currency words.
    caseRow("rub", "Renault Logan 2017 - 690 000 rub - 8 (981) 555-24-43", {"Price=690000", "PriceCurrency=руб"});
    caseRow("RUB", "Hyundai Solaris 2014 | 540 000 RUB | 8-912-555-63-77", {"Price=540000", "PriceCurrency=руб"});
    caseRow("rubles", "Skoda Octavia 2011, 750 000 rubles", {"Price=750000", "PriceCurrency=руб"});
    caseRow("r.", "VAZ 2107 2008, 75 000 r.", {"Price=75000", "PriceCurrency=руб"});
    caseRow("USD", "Toyota Camry 2008, 9000 USD", {"Price=9000", "PriceCurrency=$"});
    caseRow("eur", "Audi A4 2008, 9000 eur", {"Price=9000", "PriceCurrency=евро"});
    caseRow("€", "Audi A4 2008, 9000 €", {"Price=9000", "PriceCurrency=евро"});
    // Not prices.
    caseRow("a 20-digit sum", "ВАЗ 2107, 99999999999999999999 у.е.", {"Price=NULL", "PriceCurrency="});
    // "123 л.с." stands before the price and must be passed over, and it must not disturb the
    // reading of the year either.
    caseRow("power is no price", "Kia Rio 2015, 123 л.с., цена 700 тыс. руб.", {"Price=700000", "Year=2015"});
}

void TestAdText::mileageMarks_data()
{
    addColumns();
    caseRow("т км", "Toyota Corolla 2005, 105т км", {"Distance=105000"});
    // The two shorthands differ in their last letter: "тк" makes 175 thousand kilometres, "тр"
    // makes 420 thousand roubles. marketPrices_data() reads the price from the same wording.
    caseRow("тк", "тойота королла 2005 г в 1.5 ат 175 тк 420 тр", {"Distance=175000"});
    caseRow("ткм", "Kia Rio 2008, 170 ткм", {"Distance=170000"});
    caseRow("tkm", "Toyota Land Cruiser 2012. Odometer 240 tkm.", {"Distance=240000"});
    caseRow("t.km", "Toyota Land Cruiser 2012, 240 t.km", {"Distance=240000"});
    caseRow("km", "Hyundai Solaris 2014 | 128 000 km | silver", {"Distance=128000"});
    caseRow("k km", "BMW X3 2015, automatic, 150k km, white", {"Distance=150000"});
    caseRow("mileage", "Toyota Camry 2019, mileage 64 000 km", {"Distance=64000"});
    caseRow("probeg", "VAZ 2107 2008, probeg 85 tys km", {"Distance=85000"});
    // "т." after a figure means thousands here because "пробег" stands before it; no word for
    // kilometres follows.
    caseRow("пробег т.", "ВАЗ 2107 2008, пробег 400 т., торг", {"Distance=400000"});
    caseRow("пробег к", "Mitsubishi Pajero 2011, пробег 190к, цена 1.35 млн руб.", {"Distance=190000"});
    caseRow("millions", "Kia Rio 2008, 0,19 млн км", {"Distance=190000"});
    // The heading uses "пробегом" without a figure. The search has to go on to the later mention,
    // where 155 stands.
    caseRow("dealer heading", "Салон — авто с пробегом с гарантией. Chevrolet Cruze 2013, пробег 155 тыс км",
            {"Distance=155000"});
    // The figure after the word carries "т.р." and is a price, so the mileage is the 150 thousand
    // before the word.
    caseRow("priced figure after пробег", "шеви лачетти 2010 г., 150 тыс пробег 350т.р. 8(918)555-07-37",
            {"Distance=150000"});
}

void TestAdText::colourWords_data()
{
    addColumns();
    // The town begins with the letters of a colour stem. The next row has the town and the real
    // colour together, and the colour must still be found.
    caseRow("city", "Меняю Toyota Camry на квартиру в Краснодаре", {"Color="});
    caseRow("red", "ВАЗ 2107, красная, в Краснодаре", {"Color=красный"});
    // The "т." in "270 т. км" is no telephone mark. Taken for one, it would hide the paint behind
    // it, as the mark in the next row rightly hides the name.
    caseRow("paint after a figure and т.", "ВАЗ 2110, пробег 270 т. км, цвет - искра", {"Color=искра"});
    caseRow("paint after the telephone mark", "ВАЗ 2110, т. 555-12-34 Валентина", {"Color="});
    caseRow("black", "Skoda Octavia 2011, 152 000 km, black", {"Color=черный"});
    // The English word leads to "серебристый", while the Russian "серебро" in properties_data()
    // leads to "серебряный".
    caseRow("silver", "Hyundai Solaris 2014 | silver | 540 000 RUB", {"Color=серебристый"});
    caseRow("grey", "Kia Rio 2014, grey", {"Color=серый"});
    caseRow("a paint of today", "Лада Приора 2011, цвет \"Сочи\"", {"Color=сочи"});
    caseRow("khaki", "УАЗ Патриот 2015, хаки", {"Color=хаки"});
}

void TestAdText::metallicWords_data()
{
    addColumns();
    // The stem for metal alone is not enough: scrap metal and an all-metal body contain it without
    // speaking of paint.
    caseRow("scrap metal", "Отдам ВАЗ 2106 на металлолом", {"Metallic=false"});
    caseRow("all-metal body", "УАЗ 452, цельнометаллический кузов", {"Metallic=false"});
    caseRow("metallic", "ВАЗ 2110, серый металлик", {"Metallic=true"});
    caseRow("denied beside the paint", "ВАЗ 2110, серебристый (не металлик)", {"Metallic=false"});
}

void TestAdText::corrosionWords_data()
{
    addColumns();
    caseRow("rustproofing", "Chevrolet Niva 2015, антикоррозийная обработка в 2022", {"Corrosion=false"});
    caseRow("антикор", "ВАЗ 2110, антикор, фаркоп", {"Corrosion=false"});
    // The word for rustproofing contains the word for corrosion and is skipped, but the search
    // must go on behind it to the real corrosion.
    caseRow("rustproofing and rust", "ВАЗ 2110, антикоррозийная обработка, коррозия порогов", {"Corrosion=true"});
}

void TestAdText::badState_data()
{
    addColumns();
    caseRow("после аварии", "ВАЗ 2110, после аварии, 50 т.р.", {"State=авар."});
    caseRow("после ДТП", "ВАЗ 2110, после ДТП, 50 т.р.", {"State=авар."});
    caseRow("было ДТП", "ВАЗ 2110, было ДТП, 50 т.р.", {"State=авар."});
    caseRow("битая", "ВАЗ 2110, битая, 50 т.р.", {"State=авар."});
    // The denial belongs to the damage word. No other condition is named, so the answer is empty
    // and not a good state.
    caseRow("не битый", "ВАЗ 2110, не битый, не крашеный", {"State="});
    caseRow("не бит", "ВАЗ 2110, не бит, не крашен", {"State="});
    caseRow("не заводится", "Volvo XC90 2008, не заводится, стоит 2 года", {"State=не на ходу"});
    caseRow("требует ремонта", "ВАЗ 2109, требует ремонта", {"State=не рабочее"});
    caseRow("треб. ремонта", "ВАЗ 2109, треб. ремонта", {"State=не рабочее"});
    caseRow("требует вложений", "ВАЗ 2110, ржавчина по низу, требует вложений", {"State=не рабочее"});
    // An expressed condition comes before the signs of damage, which are used when the ad names no
    // condition.
    caseRow("a condition word stays", "ВАЗ 2110, состояние хорошее, после ДТП", {"State=хор."});
}

void TestAdText::groupedTelephones_data()
{
    addColumns();
    // The prefix 8 is glued to the code, and the last four digits are not split: 8926 555 4411
    // gives (926)5554411. The figures 40, 2008 and 650 before it must not join in.
    caseRow("8 and groups of four, three, four", "камри 40 2008г акпп 650тыс торг звони 8926 555 4411",
            {"Phone1=(926)5554411", "IsAutoAd=true"});
    caseRow("8 and groups of three, three, two, two", "Kia Rio 2008г звоните 8 926 555 44 11", {"Phone1=(926)5554411"});
    // The price ends in a point and a blank right before the "+7". Its digits must not run into
    // the number.
    caseRow("price before +7", "Kia Rio 2008, цена 3 150 000. +7 (928) 555-73-60", {"Phone1=(928)5557360"});
    // Ten digits remain after the 8, and the hyphens put five of them into the code: 813-70 and
    // 555-12.
    caseRow("five-digit code", "ВАЗ 2107, 1995 г.в., т. 8-813-70-555-12", {"Phone1=(81370)55512"});
    caseRow("double parentheses", "ВАЗ 2107, 1995 г.в., т. ((812)) 555-12-34", {"Phone1=(812)5551234"});
    // Too many digits for a number. The run is refused as a whole, and no ten digits are cut out
    // of it.
    caseRow("a 20-digit run", "ВАЗ 2107, 1995 г.в., т. 99999999999999999999", {"Phone1="});
    caseRow("numbers of a run kept", "ВАЗ 2107, т. (812)555-12-34(812)555-43-21", {"Phone1=(812)5551234"});
}

void TestAdText::impossibleYear_data()
{
    addColumns();
    // The mark "г.в." does not make a year of just any four digits: 3000 is outside the possible
    // range and gives NULL.
    caseRow("3000 г.в.", "ВАЗ 2107, 3000 г.в., торг", {"Year=NULL"});
    caseRow("3000 г.", "ВАЗ 2107, 3000 г., торг", {"Year=NULL"});
    caseRow("1995 г.в.", "ВАЗ 2107, 1995 г.в., торг", {"Year=1995"});
    caseRow("2015 г.", "ВАЗ 2107, 2015 г., торг", {"Year=2015"});
}

void TestAdText::yearOfOwnership_data()
{
    addColumns();
    // The year the owner got the car gives way to the car's year written elsewhere.
    caseRow("в собственности с, bare year before", "Hyundai Solaris 2014, цена 650 000 руб., в собственности с 2017 г.",
            {"Year=2014"});
    caseRow("владею с, the year after it", "Kia Rio 2017, владею с 2019 года, торг", {"Year=2017"});
    // The two digits stand for 2005, the purchase. The bare 1999 is earlier and so can be the year
    // of the car.
    caseRow("в одних руках с, two-digit year", "ВАЗ 2107 1999, в одних руках с 05 г., торг", {"Year=1999"});
    caseRow("куплен в", "Ford Focus 2011, куплен в 2013 г. у дилера, торг", {"Year=2011"});
    caseRow("куплен новым в, capitals", "Ford Focus 2011, КУПЛЕН НОВЫМ В 2012 г., торг", {"Year=2011"});
    // Both phrases of ownership have to be passed over. Giving up only the first would leave 2018
    // as the answer.
    caseRow("two dates of ownership", "Kia Rio 2016, у меня с 2019 г., куплен в 2018 г., торг", {"Year=2016"});
    // No other year, or another one later than the purchase: the year read stays.
    caseRow("only the year of ownership", "Kia Rio, в собственности с 2016 г., торг", {"Year=2016"});
    // A car is not built after it was bought, so 2019 cannot replace 2016 and the year already
    // read stays.
    caseRow("the other figure later", "Kia Rio, в собственности с 2016 г., ТО 2019, торг", {"Year=2016"});
    // Only a phrase of ownership moves the reading.
    caseRow("с before a year alone", "Kia Rio 2015, с 2016 г. не бит, торг", {"Year=2016"});
}

void TestAdText::makeHeadingOfSecondPaper()
{
    // The heading may hold the make alone, make and model, or a make that the text repeats. In the
    // second pair the figure after the colon is the year, so 2112 comes from the heading and 2001
    // must not be joined.
    for (const auto& [ad, model] : {std::pair{"ВАЗ: 2112, 2001 г.в., т. 555-12-34", "ВАЗ-2112"},
                                    std::pair{"ВАЗ 2112: 2001 г.в., т. 555-12-34", "ВАЗ-2112"},
                                    std::pair{"ВАЗ: ВАЗ 21099, 2001 г., т. 555-12-34", "ВАЗ-21099"},
                                    std::pair{"Ford: Ford Mondeo, 1997 г.в., т. 555-47-74", "FORD-MONDEO"}}) {
        // Built without a table of makes, so the heading rule of this paper has to work from the
        // text alone.
        AdText a;
        a.init(QString::fromUtf8(ad), "Шанс", "812");
        QCOMPARE(a.model(), QString::fromUtf8(model));
    }
}

// The main function made here creates no application object, as the tests use neither an event
// loop nor windows. The include after it brings in the moc code, which Q_OBJECT needs for a class
// defined in a .cpp file.
QTEST_APPLESS_MAIN(TestAdText)
#include "tst_adtext.moc"
