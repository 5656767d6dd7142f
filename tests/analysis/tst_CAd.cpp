/*
 * Checks what CAd reads out of the text of a Russian newspaper car ad: model, price, year,
 * mileage, condition, equipment, colour and telephones, besides its clean-up and shortening of the
 * text. Tables of samples drive the clean-up, shortening and property tests, while separate tests
 * cover what an object remembers from one question or text to the next. That memory makes the
 * order of calls part of several tests: Price fills PriceCurrency, Color fills the description and
 * example, and Phone1 fills Phone2. A small colour table in memory stands behind the colour
 * look-up test.
 */
#include "analysis/CAd.h"
#include "analysis/ColorTable.h"
#include "analysis/KvError.h"

#include <QHash>
#include <QTest>

namespace {

// A colour table of a few rows, enough to see what Color looks up.
class TestColors : public ColorTable
{
public:
    TestColors()
    {
        // The fields are the description, the example colour as number text, and whether the paint
        // is metallic. The rows differ in what they leave empty, which is what colorLookup()
        // relies on.
        m_rows.insert("белый", {"белый", "16777215", false});
        m_rows.insert("брызги шампанского", {"бежевый металлик", "12639424", true});
        m_rows.insert("мокрый асфальт", {"серый", "", false});
        m_rows.insert("серебристый", {"", "12632256.0", true});
    }
    std::optional<ColorRow> lookup(const QString& name) const override
    {
        ++lookups;
        // Noted before the search, so a test can see the name asked for even when no row has it.
        // The member is mutable because lookup() is const.
        last = name;
        const auto it = m_rows.constFind(name);
        if (it == m_rows.constEnd())
            return std::nullopt;
        return *it;
    }
    mutable int lookups = 0;
    mutable QString last;

private:
    QHash<QString, ColorRow> m_rows;
};

QString text(const QVariant& v)
{
    // Gives flags and texts one written form, so a row can say "Injector=true" or "Year=1995". An
    // invalid variant would come out as an empty text, which is why properties() asks
    // HasProperty() first.
    return v.typeId() == QMetaType::Bool ? (v.toBool() ? "true" : "false") : v.toString();
}

} // namespace

// QTest runs the private slots as tests. A slot whose name ends in _data is not a test itself: it
// fills the table for the slot named before the ending, which then runs once for each row.
class TestCAd : public QObject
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
    void colorLookup();
    void phonesKeepEarlierValues();
    void propertyLookup();
    void answersFollowEveryInput();
};

void TestCAd::setterIgnoresBrowserErrorText()
{
    CAd ad;
    ad.Init("Click the Refresh button, or try again later.", "", "");
    QCOMPARE(ad.Ad(), QString());
    // A good text goes in first, so that the refused one has something to leave in place. The
    // check above covers the refusal by Init() on a fresh object.
    ad.setAd("ВАЗ 2107");
    ad.setAd("Click the Refresh button, or try again later.");
    QCOMPARE(ad.Ad(), QString("ВАЗ 2107"));
}

void TestCAd::defaultCityCode_data()
{
    QTest::addColumn<QString>("newspaper");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    // An empty code is filled in for this newspaper only; the last row shows that a code given by
    // the caller wins over it.
    QTest::newRow("second paper assumes 812") << "Шанс" << "" << "812";
    QTest::newRow("first paper keeps it empty") << "Изрук" << "" << "";
    QTest::newRow("given code kept") << "Шанс" << "095" << "095";
}

void TestCAd::defaultCityCode()
{
    QFETCH(QString, newspaper);
    QFETCH(QString, code);
    QFETCH(QString, result);
    CAd ad;
    ad.Init("x", newspaper, code);
    QCOMPARE(ad.DefaultCityCode(), result);
}

void TestCAd::isAutoAd()
{
    CAd ad;
    ad.Init("ВАЗ 2107, 1995 г.в. Т.1968552", "", ""); // 29 characters
    // Pins the length the case depends on, so an edit of the sample cannot change it unnoticed.
    QCOMPARE(ad.Ad().size(), 29);
    QVERIFY(!ad.IsAutoAd());
    QCOMPARE(ad.Phone2(), QString()); // Phone1 did not run
    // The telephone can be read when asked for, so a missing number is not why the ad was turned
    // down.
    QCOMPARE(ad.Phone1(), QString("1968552"));

    CAd full;
    full.Init("ВАЗ 2107, 1995 г.в., отл. сост., Т.196-85-52, 216-25-64", "", "");
    QVERIFY(full.IsAutoAd());
    QCOMPARE(full.Phone2(), QString("2162564")); // Phone1 ran and stored both

    // At 48 characters this is longer than the first sample, and it has digits in the model and
    // year, but none of them is a telephone.
    CAd noPhone;
    noPhone.Init("ВАЗ 2107, 1995 г.в., отличное состояние, звонить", "", "");
    QVERIFY(!noPhone.IsAutoAd());
}

void TestCAd::prepareAd_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("result");

    // Three changes at once: a space goes in before the first bracket, the mark becomes a capital
    // Т., and the spaces around the area code go.
    QTest::newRow("bracket, phone mark and area code")
        << "ВАЗ 2107(1995 г.), т. (812) 123-45-67" << "ВАЗ 2107 (1995 г.), Т.(812)123-45-67";
    QTest::newRow("у. е. before a comma") << "цена: 3000 у. е., торг" << "цена: 3000 у.е., торг";
    // Partner of the row above: the two letters are joined before the comma but left apart when
    // nothing follows.
    QTest::newRow("у. е. at the end stays") << "цена 3000 у. е." << "цена 3000 у. е.";
    QTest::newRow("space after a colon") << "звонить:вечером" << "звонить: вечером";
    // Partner of the row above: a space is put after a colon before a letter, not before a digit.
    QTest::newRow("colon before digits stays") << "тел:123" << "тел:123";
    QTest::newRow("country code with hyphen") << "+7-812-123-45-67" << "812-123-45-67";
    QTest::newRow("country code with space") << "ВАЗ, т. +7 (812) 1234567" << "ВАЗ, Т.(812)1234567";
    // The lines are joined with nothing between them, and only the small ё changes; the capital Ё
    // stays.
    QTest::newRow("line breaks joined, ё replaced") << "Ёлка\r\nзелёная" << "Ёлказеленая";
    QTest::newRow("lower т. glued") << "ВАЗ, т.123-45-67" << "ВАЗ, Т.123-45-67";
    // The point and semicolon between two numbers become one comma.
    QTest::newRow("list of numbers") << "ВАЗ, Т.12-34.; 56-78" << "ВАЗ, Т.12-34, 56-78";
    // A decimal comma written with a space after it is closed up, so the volume reads as one
    // number.
    QTest::newRow("engine volume") << "ВАЗ, дв. 2, 5 л" << "ВАЗ, дв. 2,5 л";
    QTest::newRow("engine volume after a comma") << "ВАЗ, 1, 6 инж" << "ВАЗ, 1,6 инж";
    QTest::newRow("bracket at the very start") << "(ВАЗ) 2107" << "(ВАЗ) 2107";
}

void TestCAd::prepareAd()
{
    QFETCH(QString, ad);
    QFETCH(QString, result);
    CAd a;
    a.Init(ad, "", "");
    QCOMPARE(a.PrepareAd(), result);
    // PrepareAd() also stores its result, so the object's own text must have changed with it.
    QCOMPARE(a.Ad(), result);
}

void TestCAd::shrinkAd_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("result");

    // Exactly at the limit nothing is abbreviated. Only the double space is closed, which leaves
    // 254 characters.
    const QString t255 = QString("a  b").leftJustified(255, 'c');
    QTest::newRow("255 characters: only the clean-up") << t255 << QString(t255).replace("  ", " ");
    const QString noise = "ВАЗ, шумоизоляция, в отличном, " + QString("ы").repeated(227); // 258 characters
    // Shortening one word takes 258 characters to 253, which fits, so "отличном" must stay written
    // out.
    QTest::newRow("first abbreviation suffices") << noise << "ВАЗ, шумоиз., в отличном, " + QString("ы").repeated(227);
    const QString opening = "Отличное " + QString("о").repeated(250) + " отличн";
    // The text has 286 characters and no digit, so it is cut at 255. The word it opens with must
    // survive in full although the same stem could be abbreviated later on.
    QTest::newRow("stem at the start is not shortened")
        << opening + QString(" z").repeated(10) << QString(opening + QString(" z").repeated(10)).replace(",", "").left(255);
    const QString tail = QString("ф").repeated(240) + " т. 123-45-67 звонить вечером всегда";
    // From 276 characters the text is cut back to 253, right behind the telephone, rather than at
    // the limit in the middle of the words after it.
    QTest::newRow("cut after the last digit") << tail << QString("ф").repeated(240) + " т. 123-45-67";
    const QString words = QString("слово, ").repeated(40);
    // Dropping the space after each comma takes 280 characters to 240, so left(255) cuts nothing
    // and all forty words remain.
    QTest::newRow("no digit: commas and points packed")
        << words << QString("слово,").repeated(40).left(255);
    // The hours contain digits, yet they are not kept as a telephone would be: 260 characters
    // become 245.
    QTest::newRow("calling hours removed")
        << QString("ж").repeated(245) + " с 10 до 18, т." << QString("ж").repeated(245);
}

void TestCAd::shrinkAd()
{
    QFETCH(QString, ad);
    QFETCH(QString, result);
    CAd a;
    a.Init(ad, "", "");
    const QString shrunk = a.ShrinkAd();
    // Stated apart from the comparison, so a wrong expected text in the table cannot hide a result
    // over the limit.
    QVERIFY(shrunk.size() <= 255);
    QCOMPARE(shrunk, result);
}

// Each row asks one fresh object for properties in order: "Name=expected".
void TestCAd::properties_data()
{
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QString>("newspaper");
    QTest::addColumn<QString>("city");
    QTest::addColumn<QStringList>("checks");

    // Rows that name no newspaper or city run with both empty, so no default area code is added to
    // their telephones.
    auto row = [](const char* name, const QString& ad, const QStringList& checks, const QString& newspaper = {},
                  const QString& city = {}) { QTest::newRow(name) << ad << newspaper << city << checks; };

    // Model
    row("model joins make and model", "ВАЗ 2107, 1995 г.в., отл. сост.", {"Model=ВАЗ-2107"});
    row("model after продаю", "продаю ВАЗ 2109, 1995 г.в.", {"Model=ВАЗ-2109"});
    row("model of a long Latin make", "Ford Focus, 2001 г.в.", {"Model=FORD"});
    row("model with a golf number", "Гольф 3, 1990 г.в.", {"Model=ГОЛЬФ-3"});
    row("model with make and golf", "VW гольф 3 1990 г.в.", {"Model=VW-ГОЛЬФ-3"});
    row("model under a heading", "ВАЗ: ВАЗ 2107, 1995 г.в., хор. сост.", {"Model=ВАЗ-2107"}, "Шанс");
    // With this newspaper the part before the colon is a heading. The row above has the make again
    // after it and gives the full model; here only a number follows, and the heading alone is the
    // answer.
    row("model heading not repeated", "ВАЗ: 2107, 1995 г.в.", {"Model=ВАЗ"}, "Шанс");
    row("model without any word", "", {"Model="});
    // Price
    row("price in у.е.", "ВАЗ, 2500 у.е., торг", {"Price=2500", "PriceCurrency=у.е."});
    // Price is named before PriceCurrency in these rows because asking for the price is what fills
    // the currency; see propertyLookup().
    row("price in thousands", "ВАЗ, 3 тыс. у.е., торг", {"Price=3000", "PriceCurrency=у.е."});
    // The comma is a decimal one: 2,5 times 1000 is 2500.
    row("fractional thousands of dollars", "ВАЗ, 2,5 тыс. $, торг", {"Price=2500", "PriceCurrency=$"});
    row("dollar sign first", "ВАЗ, $2500, торг", {"Price=2500", "PriceCurrency=$"});
    // No currency is written here, so the dollar is assumed, however large the figure.
    row("price after цена counts as dollars", "ВАЗ, цена 100000, торг", {"Price=100000", "PriceCurrency=$"});
    row("price in roubles", "ВАЗ, 80000 руб., торг", {"Price=80000", "PriceCurrency=руб"});
    row("glued roubles", "ВАЗ, 80000руб., торг", {"Price=80000", "PriceCurrency=руб"});
    row("price in euro", "ВАЗ, 4000 евро, торг", {"Price=4000", "PriceCurrency=евро"});
    // A currency mark without a figure gives no price, and then the currency must stay empty too.
    row("no figure at the mark", "ВАЗ, цена в у.е. договорная", {"Price=NULL", "PriceCurrency="});
    row("seven digits cut to six", "ВАЗ, 1234567 руб.", {"Price=123456"});
    // An exception to the row above: 1234567 loses its last digit, but a figure made of nines
    // keeps all seven.
    row("nines stay whole", "ВАЗ, 9999999 руб.", {"Price=9999999"});
    row("range gives its upper end", "ВАЗ, 2000-2500 у.е., торг", {"Price=2500"});
    row("digit groups joined", "ВАЗ, 1 500 у.е., торг", {"Price=1500"});
    row("у. е. written apart", "ВАЗ, 1500 у. е., торг", {"Price=1500", "PriceCurrency=у.е."});
    row("no digits before тыс", "ВАЗ, дешево тыс. у.е.", {"Price=NULL", "PriceCurrency="});
    row("no price at all", "ВАЗ 2107 в хорошем состоянии", {"Price=NULL", "PriceCurrency="});
    // Year
    row("year with г.в.", "ВАЗ, 1995 г.в., торг", {"Year=1995"});
    // Two digits are placed in a century by their value: 95 becomes 1995, and 03 in the next row
    // becomes 2003.
    row("two-digit nineties", "ВАЗ, 95 г.в., торг", {"Year=1995"});
    row("two-digit noughties", "ВАЗ, 03 г.в., торг", {"Year=2003"});
    row("year word", "ВАЗ, 1998 год, торг", {"Year=1998"});
    row("year glued to г", "ВАЗ, 1998г, торг", {"Year=1998"});
    row("year by itself", "ВАЗ, 1987, торг", {"Year=1987"});
    row("год выпуска", "ВАЗ, год выпуска 1996, торг", {"Year=1996"});
    row("no year", "ВАЗ, торг", {"Year=NULL"});
    // The same "95 г.в." that gives 1995 after a comma is not taken when the text opens with it.
    row("year pattern only at the start", "95 г.в. ВАЗ", {"Year=NULL"});
    // Distance
    row("mileage in thousands", "ВАЗ, пробег 90 тыс. км, торг", {"Distance=90000"});
    // The т. stands for thousands even when glued to the unit, so 90 becomes 90000.
    row("glued т.км", "ВАЗ, 90т.км, торг", {"Distance=90000"});
    row("plain kilometres", "ВАЗ, 120000 км, торг", {"Distance=120000"});
    // The point separates groups of digits here and is no decimal point: the answer is 90000, not
    // 90.
    row("grouped kilometres", "ВАЗ, 90.000 км, торг", {"Distance=90000"});
    // The hyphen belongs to the word before it and must not be read as a minus sign.
    row("mileage after a hyphen", "ВАЗ, пробег-120 тыс., торг", {"Distance=120000"});
    row("mileage before the word", "ВАЗ, 45 тыс. пробег, торг", {"Distance=45000"});
    row("no mileage", "ВАЗ, торг", {"Distance=NULL"});
    // State
    row("qualifier dropped", "ВАЗ, техническое состояние отличное", {"State=отл."});
    // Inflected forms come back as one abbreviation, whether the word stands before the noun or
    // after it.
    row("condition word before", "ВАЗ в хорошем состоянии", {"State=хор."});
    row("condition abbreviated", "ВАЗ в отличном сост.", {"State=отл."});
    row("as new", "ВАЗ, состояние нового автомобиля", {"State=нов."});
    // The denial has to be kept, since the text also contains the phrase that means the opposite
    // in the next row.
    row("not drivable", "машина не на ходу", {"State=не на ходу"});
    row("drivable at the start", "на ходу, ВАЗ", {"State=на ходу"});
    // Two conditions are present, and only the stronger one is given.
    row("ideal wins", "идеально на ходу", {"State=идеал."});
    row("not working", "ВАЗ, не рабочее сост.", {"State=не рабочее"});
    row("no condition", "ВАЗ 2107, 1995 г.в.", {"State="});
    // Flags
    row("corrosion denied", "ВАЗ без коррозии", {"Corrosion=false"});
    // A denial still mentions the rot, so finding the word alone is not enough. "Небольшая"
    // further down begins with the same letters as a denial and must count as corrosion.
    row("rot denied", "ВАЗ, не гнилой", {"Corrosion=false"});
    row("capitalised denial", "ВАЗ. Без коррозии", {"Corrosion=false"});
    row("capitalised rot denial", "ВАЗ. Не гнилой", {"Corrosion=false"});
    row("some corrosion", "ВАЗ, небольшая коррозия", {"Corrosion=true"});
    row("bugs", "ВАЗ, жучки на крыле", {"Corrosion=true"});
    row("automatic gearbox", "ВАЗ, АКПП", {"Automat=true"});
    row("gearbox spelled out", "ВАЗ, КПП-автомат", {"Automat=true"});
    // The word for automatic belongs to the carburettor here, so it says nothing of the gearbox.
    row("carburettor automatic", "ВАЗ, карбюратор-автомат", {"Automat=false"});
    row("gearbox word", "ВАЗ, коробка автомат", {"Automat=true"});
    row("capitalised automatic", "ВАЗ. Автомат", {"Automat=true"});
    row("capitalised equipment",
        "ВАЗ 2107, Инжектор, ЦЗ, Тонировка, Шумоизоляция, Металлик",
        {"Injector=true", "CenterLock=true", "Tonic=true", "AntiNoise=true", "Metallic=true"});
    // Nothing stands before the word, so it is not found, while the same capitalised word after a
    // comma is found in the row above.
    row("equipment word must follow a non-letter", "Инжектор", {"Injector=false"});
    row("no equipment", "ВАЗ 2107, синий",
        {"Injector=false", "CenterLock=false", "Tonic=false", "AntiNoise=false", "Farkop=false",
         "MulTLock=false", "Automat=false", "Corrosion=false"});
    row("lock and tow bar", "ВАЗ, фаркоп, Мультилок, ц/з", {"Farkop=true", "MulTLock=true", "CenterLock=true"});
    // Colour
    row("colour word", "ВАЗ, цвет белый", {"Color=белый"});
    // Gender and case endings are brought back to the dictionary form, so one colour has one name.
    row("feminine colour", "ВАЗ, машина белая, торг", {"Color=белый"});
    row("genitive colour", "ВАЗ, серебристого цвета", {"Color=серебристый"});
    row("silver", "ВАЗ, серебро", {"Color=серебряный"});
    row("shade kept", "ВАЗ, темно-синий", {"Color=темно-синий"});
    row("shade hyphen added", "ВАЗ, темносиний", {"Color=темно-синий"});
    row("abbreviated with hyphen", "ВАЗ, цвет син.-мет., торг", {"Color=сине-мет"});
    row("abbreviated shade", "ВАЗ, т.-син. мет., торг", {"Color=синий"});
    row("wet asphalt", "ВАЗ, мокрый асфальт", {"Color=мокрый асфальт"});
    row("wet asphalt abbreviated", "ВАЗ, цвет мок. асф.", {"Color=мокрый асфальт"});
    row("snow queen", "ВАЗ, снежная королева", {"Color=снежная королева"});
    row("aubergine", "ВАЗ, баклажан", {"Color=баклажановый"});
    row("steel without a mark", "ВАЗ, сталь металлик", {"Color="});
    // Differs from the row above by the comma alone, which is what lets the word count as a
    // colour.
    row("steel with a mark", "ВАЗ, сталь, металлик", {"Color=сталь"});
    row("colour word at the start", "Белый, ВАЗ", {"Color="});
    row("paint name", "ВАЗ, цвет авантюрин", {"Color=авантюрин"});
    row("several words keep their ending", "ВАЗ, брызги шампанского", {"Color=брызги шампанского"});
    row("bright shade", "ВАЗ, ярко зеленый", {"Color=ярко-зеленый"});
    row("base colour before the shade", "ВАЗ, ярко красный", {"Color=красный"});
    row("black stem", "ВАЗ, черн.", {"Color=черный"});
    // These objects have no colour table, so the description stays empty and the example stays
    // "NULL".
    row("no colour", "ВАЗ 2107", {"Color=", "ColorDesc=", "ColorExample=NULL"});
    row("metallic", "ВАЗ, металлик", {"Metallic=true"});
    row("not metallic", "ВАЗ, неметаллик", {"Metallic=false"});
    // Only "не" written together with the word denies it; the next row shows that capitals in it
    // make no difference.
    row("separate не does not deny", "ВАЗ, не металлик", {"Metallic=true"});
    row("capitalised denial", "ВАЗ, НЕметаллик", {"Metallic=false"});
    row("metallic mark", "ВАЗ, син. мет.", {"Metallic=true"});
    row("no metallic word", "ВАЗ, синий", {"Metallic=false"});
    // Telephones
    row("one number with code", "ВАЗ, хор. сост., Т.(812)196-85-52, Олег", {"Phone1=(812)1968552", "Phone2="});
    // The default code is added to both numbers, as neither has its own. The same text without a
    // city code gives bare numbers in the next row.
    row("two numbers, default code", "ВАЗ, Т.196-85-52, 216-25-64", {"Phone1=(812)1968552", "Phone2=(812)2162564"},
        "", "812");
    row("two numbers, no code", "ВАЗ, Т.196-85-52, 216-25-64", {"Phone1=1968552", "Phone2=2162564"});
    // The leading 8 is dialled before the code and is no part of it, so it is dropped. The rows
    // below have it before and inside the brackets.
    row("trunk prefix with hyphens", "ВАЗ, Т.8-921-196-85-52", {"Phone1=(921)1968552"});
    row("trunk prefix before brackets", "ВАЗ, Т.8(921)1968552", {"Phone1=(921)1968552"});
    row("trunk inside brackets", "ВАЗ, Т.(8-812)196-85-52", {"Phone1=(812)1968552"});
    // Nothing separates the numbers, so the second opening bracket has to end the first one.
    row("two bracketed numbers glued", "ВАЗ, Т.(812)1968552(812)2162564",
        {"Phone1=(812)1968552", "Phone2=(812)2162564"});
    row("two bracketed numbers in one run", "ВАЗ, Т.(812)196-85-52 (812) 216-25-64",
        {"Phone1=(812)1968552", "Phone2=(812)2162564"});
    // There is a telephone mark and there are digits after it, but hours must not be taken for a
    // number.
    row("calling hours are no number", "ВАЗ, т. вечером с 10 до 18", {"Phone1=", "Phone2="});
    // A repeated number is stored once, so the second telephone stays empty.
    row("same number twice", "ВАЗ, Т.196-85-52, 196-85-52", {"Phone1=1968552", "Phone2="});
    row("number without a mark", "ВАЗ, хор. сост., Олег 196-85-52", {"Phone1=1968552"});
    // Ten digits are split into a code of three and a number of seven.
    row("ten digits", "ВАЗ, Т.9211968552", {"Phone1=(921)1968552"});
    row("second paper's default code", "ВАЗ, Т.196-85-52", {"Phone1=(812)1968552"}, "Шанс");
    row("code apart from the number", "ВАЗ, Т.(812) звонить 123-45-67", {"Phone1=(812)1234567"});
    row("tel word", "ВАЗ, тел. 196-85-52", {"Phone1=1968552"});
    // The date in the footer has eight digits and could pass for a telephone.
    row("publication footer dropped", "ВАЗ, хор. сост. Опубликовано: 12.05.2003", {"Phone1="});
    row("no number", "ВАЗ, хорошее состояние", {"Phone1=", "Phone2="});
}

void TestCAd::properties()
{
    QFETCH(QString, ad);
    QFETCH(QString, newspaper);
    QFETCH(QString, city);
    QFETCH(QStringList, checks);
    CAd a;
    a.Init(ad, newspaper, city);
    // One object answers the whole list, so the order in the row matters where one property fills
    // another.
    for (const QString& check : checks) {
        const QString name = check.section('=', 0, 0);
        const QString expected = check.section('=', 1);
        QVERIFY2(CAd::HasProperty(name), qPrintable(name));
        // The name is compared along with the answer, so a failure shows which property of the row
        // went wrong.
        QCOMPARE(name + '=' + text(a.Property(name)), check);
    }
    QCOMPARE(a.Ad(), ad); // properties never change the text
}

void TestCAd::colorLookup()
{
    TestColors colors;
    // The object is given the table's address, so the table is declared first and outlives it.
    CAd a(&colors);
    a.Init("ВАЗ, брызги шампанского, торг", "", "");
    QCOMPARE(a.ColorExample(), QString("NULL")); // before Color
    QCOMPARE(a.Color(), QString("брызги шампанского"));
    // The table is asked for the same name that Color() returns.
    QCOMPARE(colors.last, QString("брызги шампанского"));
    QCOMPARE(a.ColorDesc(), QString("бежевый металлик"));
    QCOMPARE(a.ColorExample(), QString("12639424"));
    QVERIFY(a.Metallic()); // from the table, the text says nothing

    // A row without an example keeps the earlier one; no row keeps everything.
    a.setAd("ВАЗ, мокрый асфальт");
    QCOMPARE(a.Color(), QString("мокрый асфальт"));
    QCOMPARE(a.ColorDesc(), QString("серый"));
    QCOMPARE(a.ColorExample(), QString("12639424"));
    QVERIFY(a.Metallic()); // never set back
    a.setAd("ВАЗ, оранжевый");
    QCOMPARE(a.Color(), QString("оранжевый"));
    QCOMPARE(a.ColorDesc(), QString("серый"));

    // A new object, because the first one still holds an example and the metallic flag from
    // earlier texts.
    CAd b(&colors);
    b.Init("ВАЗ, серебристого цвета", "", "");
    // Called only for its effect: it looks up the row that the next two checks read.
    b.Color();
    QCOMPARE(b.ColorExample(), QString("12632256")); // shortest number text
    QCOMPARE(b.ColorDesc(), QString());
}

void TestCAd::phonesKeepEarlierValues()
{
    CAd a;
    a.Init("ВАЗ, Т.196-85-52, 216-25-64", "", "");
    QCOMPARE(a.Phone1(), QString("1968552"));
    a.setAd("ВАЗ, звонить вечером");
    QCOMPARE(a.Phone1(), QString("1968552"));
    QCOMPARE(a.Phone2(), QString("2162564"));
    // A text with a number replaces both values, so the old second telephone must go although the
    // new text has only one. A text with no number, as above, leaves both.
    a.setAd("ВАЗ, Т.123-45-67");
    QCOMPARE(a.Phone1(), QString("1234567"));
    QCOMPARE(a.Phone2(), QString());
}

void TestCAd::propertyLookup()
{
    CAd a;
    a.Init("ВАЗ 2107, 1995 г.в., инжектор, 2500 у.е.", "", "");
    // Figures come back as text and flags as booleans, and the comparison with a QVariant checks
    // that type too.
    QCOMPARE(a.Property("Year"), QVariant(QString("1995")));
    QCOMPARE(a.Property("Injector"), QVariant(true));
    // Still empty because the price has not been asked for. The next line asks for it, in lower
    // case to show that names ignore case, and the same question then has an answer.
    QCOMPARE(a.Property("PriceCurrency"), QVariant(QString()));
    QCOMPARE(a.Property("price"), QVariant(QString("2500")));
    QCOMPARE(a.Property("PriceCurrency"), QVariant(QString("у.е.")));
    // The text itself has an accessor but is not offered as a property.
    QVERIFY(!a.Property("Ad").isValid());
    QVERIFY(!CAd::HasProperty("ID"));
}


void TestCAd::answersFollowEveryInput()
{
    // Fresh objects one after another on the same text: each answers for its
    // own newspaper and city code, whatever the previous object was asked.
    const QString text = "ВАЗ: ВАЗ 2107, 1995 г.в., Т.196-85-52, 216-25-64";
    struct Case
    {
        QString newspaper, city, model, phone1, phone2;
    };
    const QList<Case> cases = {
        {"", "", "ВАЗ", "1968552", "2162564"},
        {"", "095", "ВАЗ", "(095)1968552", "(095)2162564"},
        {"Шанс", "", "ВАЗ-2107", "(812)1968552", "(812)2162564"},
        {"Шанс", "095", "ВАЗ-2107", "(095)1968552", "(095)2162564"},
    };
    // The second round goes backwards, so neighbouring cases follow each other in both orders and
    // an answer kept from the previous object would show.
    for (int round = 0; round < 2; ++round) {
        for (qsizetype i = 0; i < cases.size(); ++i) {
            const Case& c = cases.at(round == 0 ? i : cases.size() - 1 - i);
            CAd probe;
            probe.Init(text, c.newspaper, c.city);
            // Makes one object work through the text before a second one is given exactly the same
            // input.
            QVERIFY(probe.IsAutoAd());
            CAd ad;
            ad.Init(text, c.newspaper, c.city);
            QCOMPARE(ad.Model(), c.model);
            QCOMPARE(ad.Phone1(), c.phone1);
            QCOMPARE(ad.Phone2(), c.phone2);
        }
    }
    // A text without a number after one with numbers: nothing carries over.
    CAd none;
    // The model and year are digits that must not pass for a telephone, and the numbers found by
    // the objects before must not appear here.
    none.Init("ВАЗ 2107, 1995 г.в., хорошее состояние, звонить вечером", "", "");
    QCOMPARE(none.Phone1(), QString());
    QCOMPARE(none.Phone2(), QString());
    QVERIFY(!none.IsAutoAd());
}

// Runs without an application object, which these tests do not need. The moc file is included
// below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_APPLESS_MAIN(TestCAd)
#include "tst_CAd.moc"
