// The filter rows -> WHERE condition builder, the column catalogue and the
// value readers it rests on.
#include "browser/core/AdColumn.h"
#include "browser/core/FilterCondition.h"
#include "tests/browser/FilterRows.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Works on its own copy, so the row can be built with row() in place and switched off in the same
// expression.
FilterRow off(FilterRow r)
{
    r.TurnOn = false;
    return r;
}

// Filter rows name a column by its Russian caption, and the catalogue turns that into the database
// field. These four lead to Price, Model, Year and Ad in the expected conditions.
const QString kPrice = QStringLiteral("Цена");
const QString kModel = QStringLiteral("Марка авто");
const QString kYear = QStringLiteral("Год выпуска");
const QString kAd = QStringLiteral("Полный текст объявления");

} // namespace

// The first four pairs are table-driven: a _data slot fills the rows and the slot of the same name
// checks one row per call. The last two tests open a real SQLite file instead.
class TestFilterCondition : public QObject
{
    Q_OBJECT
private slots:
    void condition_data();
    void condition();
    void failures_data();
    void failures();
    void numberLiteral_data();
    void numberLiteral();
    void userDate_data();
    void userDate();
    void operatorsByKind();
    void catalogueFollowsTheDatabase();
    void readsFilterRows();
};

// Every row here must build with status Ok, even when its value or operator makes no sense; such a
// row becomes 1 = 0, which matches nothing, or adds no text at all. Rows that make the whole
// filter fail are in failures_data().
void TestFilterCondition::condition_data()
{
    QTest::addColumn<QList<FilterRow>>("rows");
    QTest::addColumn<QString>("expected");

    // The worked examples, in their SQLite form.
    QTest::newRow("number <=") << QList{row(kPrice, "<=", "100000")} << "Price <= 100000";
    QTest::newRow("starts with") << QList{row(kModel, "Начинается с", "ВАЗ")} << "Model LIKE 'ВАЗ%'";
    // The filter's own wildcards are translated: # becomes the class [0-9] and * becomes %.
    QTest::newRow("LIKE wildcards") << QList{row(kModel, "LIKE", "ВАЗ 21#*")} << "Model LIKE 'ВАЗ 21[0-9]%'";
    // Yes is stored as -1, so Да is compared with that number.
    QTest::newRow("yes") << QList{row("Металлик", "=", "Да")} << "Metallic = -1";
    QTest::newRow("date") << QList{row("Дата публикации", ">=", "01.05.2004")} << "PubDate >= '2004-05-01'";
    // Text comparisons fold both sides with kvfold, so letter case does not count. An empty text
    // is compared as '', whereas an empty number on the next row becomes IS NULL.
    QTest::newRow("empty text =") << QList{row("Телефон 1", "=", "")} << "kvfold(Phone1) = kvfold('')";
    QTest::newRow("empty number =") << QList{row("Пробег", "=", "")} << "Distance IS NULL";
    // A semicolon separates alternatives, joined with OR in brackets of their own. The row's
    // stored brackets come on top, hence two pairs.
    QTest::newRow("alternatives in bracket")
        << QList{row(kYear, "=", "2000;2001", "AND", "(", ")")} << "((Year = 2000 OR Year = 2001))";
    QTest::newRow("two rows OR") << QList{row(kPrice, "<", "5000"), row(kPrice, ">", "100000", "OR")}
                                 << "Price < 5000 OR Price > 100000";

    QTest::newRow("no rows") << QList<FilterRow>{} << "";
    // The second row names a field that does not exist, yet the status stays Ok: a disabled row is
    // left out before its field is looked up.
    QTest::newRow("only disabled rows") << QList{off(row(kPrice, "=", "1")), off(row("Нет такого", "=", "1"))} << "";
    // The first row's OR has nothing to join and is dropped. The disabled row takes its own OR
    // with it, so the third row joins the first with AND.
    QTest::newRow("first conj ignored, disabled row leaves no trace")
        << QList{row(kPrice, "=", "1", "OR"), off(row(kPrice, "=", "2", "OR")), row(kPrice, "=", "3", "AND")}
        << "Price = 1 AND Price = 3";
    // Rows are joined in order without added brackets, so SQL's own rule applies and AND binds
    // tighter than OR.
    QTest::newRow("no precedence") << QList{row(kPrice, "=", "1"), row(kPrice, "=", "2"), row(kPrice, "=", "3", "OR")}
                                   << "Price = 1 AND Price = 2 OR Price = 3";
    QTest::newRow("Russian conjunctions")
        << QList{row(kPrice, "=", "1"), row(kPrice, "=", "2", "ИЛИ"), row(kPrice, "=", "3", "И")}
        << "Price = 1 OR Price = 2 AND Price = 3";
    QTest::newRow("one bracket pair per row")
        << QList{row(kYear, "=", "1;2", "AND", "(", ")")} << "((Year = 1 OR Year = 2))";
    // The text after the semicolon is empty and counts as an alternative of its own, the empty
    // number.
    QTest::newRow("empty alternative") << QList{row(kYear, "=", "2000;")} << "(Year = 2000 OR Year IS NULL)";
    // The ad text is free prose in which a semicolon is ordinary punctuation, so the value stays
    // in one piece.
    QTest::newRow("Ad never splits") << QList{row(kAd, "Содержит", "a;b")} << "Ad LIKE '%a;b%'";
    QTest::newRow("Нет on a number column") << QList{row(kPrice, "<>", "Нет")} << "Price <> 0";
    // On a number column Да and Нет are read as -1 and 0, the same values a yes/no column holds.
    QTest::newRow("Да on a number column") << QList{row(kPrice, "=", "Да")} << "Price = -1";
    // A value that cannot be read must not widen the result, so the row matches nothing instead of
    // being skipped.
    QTest::newRow("not a number matches nothing") << QList{row(kPrice, "=", "дёшево")} << "1 = 0";
    QTest::newRow("decimal comma written with a point") << QList{row(kPrice, ">", "1,5")} << "Price > 1.5";
    QTest::newRow("empty number >") << QList{row(kPrice, "<>", "")} << "Price IS NOT NULL";
    // An empty number under < matches nothing, while under >= it adds no condition at all, as the
    // rows further down show.
    QTest::newRow("empty number <") << QList{row(kPrice, "<", "")} << "1 = 0";
    // LIKE is not among the operators offered for dates, but with an empty value it is still
    // accepted and means IS NULL.
    QTest::newRow("empty date LIKE") << QList{row("Время извлечения", "LIKE", "")} << "AddTime IS NULL";
    QTest::newRow("empty date NOT LIKE") << QList{row("Дата публикации", "NOT LIKE", "")} << "PubDate IS NOT NULL";
    QTest::newRow("date and time") << QList{row("Время извлечения", "<", "01.05.2004 12:30")}
                                   << "AddTime < '2004-05-01 12:30:00'";
    // PubDate holds a date alone, so 12:30 is cut off; AddTime in the row above keeps its time.
    QTest::newRow("date part only for a date column")
        << QList{row("Дата публикации", "=", "01.05.2004 12:30")} << "PubDate = '2004-05-01'";
    QTest::newRow("two-digit year") << QList{row("Дата публикации", "<", "1.5.04")} << "PubDate < '2004-05-01'";
    // February has no 31st day. The date is refused rather than moved on into March.
    QTest::newRow("no such date") << QList{row("Дата публикации", "=", "31.02.2004")} << "1 = 0";
    QTest::newRow("does not contain") << QList{row(kModel, "Не содержит", "ВАЗ")} << "Model NOT LIKE '%ВАЗ%'";
    QTest::newRow("ends with") << QList{row(kModel, "Кончается на", "07")} << "Model LIKE '%07'";
    QTest::newRow("does not start with") << QList{row(kModel, "Не начинается с", "В")} << "Model NOT LIKE 'В%'";
    // Under the caption operators * is an ordinary character, and the % signs come from the
    // operator. Under LIKE the same * would become %.
    QTest::newRow("star searched literally by the captions")
        << QList{row(kModel, "Содержит", "2*")} << "Model LIKE '%2*%'";
    // The class [!В] passes through unchanged and ? becomes _, which stands for one character.
    QTest::newRow("NOT LIKE with class") << QList{row(kModel, "NOT LIKE", "[!В]?")} << "Model NOT LIKE '[!В]_'";
    QTest::newRow("text <>") << QList{row(kModel, "<>", "ваз")} << "kvfold(Model) <> kvfold('ваз')";
    QTest::newRow("operator in any letter case") << QList{row(kModel, "Like", "ВАЗ*")} << "Model LIKE 'ВАЗ%'";
    QTest::newRow("caption operator in any letter case") << QList{row(kModel, "содержит", "21")} << "Model LIKE '%21%'";
    // Outer blanks are dropped, inner runs of blanks count as one, and letter case is ignored.
    QTest::newRow("not like, small letters") << QList{row(kModel, " not  like ", "В*")} << "Model NOT LIKE 'В%'";
    QTest::newRow("number operator with blanks") << QList{row(kPrice, " >= ", "5")} << "Price >= 5";
    QTest::newRow("text > folds case") << QList{row(kModel, ">", "ваз")} << "kvfold(Model) > kvfold('ваз')";
    QTest::newRow("text <= folds case") << QList{row(kModel, "<=", "Opel")} << "kvfold(Model) <= kvfold('Opel')";
    QTest::newRow("digit groups with a blank") << QList{row(kPrice, ">", "1 500")} << "Price > 1500";
    QTest::newRow("apostrophe kept") << QList{row(kModel, "=", "O'Brien")} << "kvfold(Model) = kvfold('O''Brien')";

    // An empty value with an operator that means nothing for its kind adds nothing,
    // and the rows around it join cleanly.
    QTest::newRow("meaningless row first") << QList{row(kPrice, ">=", ""), row(kPrice, "=", "2", "OR")} << "Price = 2";
    // The middle row goes together with its OR, and the third row keeps its own AND.
    QTest::newRow("meaningless row between")
        << QList{row(kPrice, "=", "1"), row(kPrice, ">=", "", "OR"), row(kPrice, "=", "3", "AND")}
        << "Price = 1 AND Price = 3";
    QTest::newRow("meaningless row last")
        << QList{row(kPrice, "=", "1"), row("Дата публикации", ">=", "", "OR")} << "Price = 1";
    // The dropped row's opening bracket is carried to the next row that yields a condition, so the
    // closing bracket there still has its partner.
    QTest::newRow("its opening bracket moves on")
        << QList{row(kPrice, "=", "1"), row(kPrice, ">=", "", "OR", "("), row(kPrice, "=", "3", "OR", "", ")")}
        << "Price = 1 OR (Price = 3)";
    // The closing bracket of the dropped row is put after the last condition written, otherwise
    // the one opened before Price = 1 would stay open.
    QTest::newRow("its closing bracket stays")
        << QList{row(kPrice, "=", "1", "AND", "("), row(kPrice, ">=", "", "OR", "", ")")} << "(Price = 1)";
    // Both brackets belong to the dropped row and enclose nothing, so writing them would give SQL
    // an empty pair.
    QTest::newRow("a pair around nothing vanishes")
        << QList{row(kPrice, "=", "1"), row(kPrice, ">=", "", "OR", "(", ")")} << "Price = 1";
    // The lone semicolon gives two empty alternatives. Neither means anything under >=, so the row
    // vanishes like one with a single empty value.
    QTest::newRow("all alternatives meaningless")
        << QList{row(kPrice, "=", "1"), row(kPrice, ">=", ";", "OR")} << "Price = 1";

    // Whatever is stored, only values reach SQL, and only as literals.
    QTest::newRow("quote and comment in a text value")
        << QList{row(kAd, "=", "x'; DROP TABLE tblAd; --")} << "kvfold(Ad) = kvfold('x''; DROP TABLE tblAd; --')";
    // The semicolon splits the value first: 5 is a number, and the rest is not and becomes 1 = 0.
    QTest::newRow("statement in a number value")
        << QList{row(kPrice, "=", "5; DELETE FROM tblAd")} << "(Price = 5 OR 1 = 0)";
    QTest::newRow("comment in a number value") << QList{row(kPrice, "=", "5 -- x")} << "1 = 0";
    // Wildcards are translated at both ends and each apostrophe is doubled, so two in a row become
    // four and the text stays inside one literal.
    QTest::newRow("quote in a LIKE value") << QList{row(kAd, "LIKE", "*' OR ''='*")} << "Ad LIKE '%'' OR ''''=''%'";
    // An unknown conjunction counts as AND, and none of its text is copied.
    QTest::newRow("conjunction outside the vocabulary")
        << QList{row(kPrice, "=", "1"), row(kPrice, "=", "2", "OR 1=1 --")} << "Price = 1 AND Price = 2";
    QTest::newRow("operator outside the vocabulary") << QList{row(kPrice, "= 1 OR 1 =", "1")} << "1 = 0";
    QTest::newRow("caption operator on a number") << QList{row(kPrice, "Содержит", "1")} << "1 = 0";
    // A bracket column counts only when it holds nothing but brackets; these two hold more and are
    // ignored as a whole, so the status stays Ok.
    QTest::newRow("bracket column with more than brackets")
        << QList{row(kPrice, "=", "1", "AND", "1=1 OR (", ") --")} << "Price = 1";
    QTest::newRow("date with a quote") << QList{row("Дата публикации", "=", "01.05.2004'")} << "1 = 0";
}

void TestFilterCondition::condition()
{
    QFETCH(QList<FilterRow>, rows);
    QFETCH(QString, expected);
    const AdCatalogue catalogue(AdCatalogue::standardColumns());
    // The locale is fixed so that decimal commas and digit groups read the same on every machine.
    const FilterCondition c = buildFilterCondition(rows, catalogue, QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(c.status, FilterCondition::Status::Ok);
    QCOMPARE(c.text, expected);
    // For an Ok condition where() hands out the text unchanged. In a failure it gives a
    // substitute, which failures() checks.
    QCOMPARE(c.where(), expected);
}

// The two failures end differently: unbalanced brackets give 1 = 0 and show no rows, while an
// unknown field gives an empty condition and shows all of them.
void TestFilterCondition::failures_data()
{
    QTest::addColumn<QList<FilterRow>>("rows");
    // The status travels through the table as an int, and failures() casts the result to match.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("where");

    const int brackets = int(FilterCondition::Status::UnbalancedBrackets);
    const int unknown = int(FilterCondition::Status::UnknownField);
    QTest::newRow("opening bracket never closed") << QList{row(kPrice, "=", "1", "AND", "(")} << brackets << "1 = 0";
    QTest::newRow("closing bracket too many")
        << QList{row(kPrice, "=", "1"), row(kPrice, "=", "2", "OR", "", ")")} << brackets << "1 = 0";
    // Brackets are counted over the finished text, values included, so one bracket inside a value
    // is enough to fail the filter.
    QTest::newRow("bracket inside a value counts") << QList{row(kModel, "Содержит", "(")} << brackets << "1 = 0";
    // The opening bracket is carried forward from a dropped row, but no later row takes it. It
    // still counts as open, unlike a pair that closes in the same row.
    QTest::newRow("pending bracket at the end")
        << QList{row(kPrice, "=", "1"), row(kPrice, ">=", "", "AND", "(")} << brackets << "1 = 0";
    // One unknown field is enough: the valid price row is not applied either.
    QTest::newRow("unknown field leaves the list unfiltered")
        << QList{row(kPrice, "=", "1"), row("Цвет кузова", "=", "x")} << unknown << "";
    QTest::newRow("caption compared case-sensitively") << QList{row("цена", "=", "1")} << unknown << "";
}

void TestFilterCondition::failures()
{
    QFETCH(QList<FilterRow>, rows);
    QFETCH(int, status);
    QFETCH(QString, where);
    const FilterCondition c = buildFilterCondition(rows, AdCatalogue(AdCatalogue::standardColumns()),
                                                   QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(int(c.status), status);
    QCOMPARE(c.where(), where);
}

// An empty literal in this table means that the typed text is not accepted as a number. The
// literal is SQL text, so it has a decimal point and no digit groups whatever the locale.
void TestFilterCondition::numberLiteral_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << "ru_RU"
                           << "100000"
                           << "100000";
    QTest::newRow("negative") << "ru_RU"
                              << "-5"
                              << "-5";
    QTest::newRow("leading plus dropped") << "ru_RU"
                                          << "+5"
                                          << "5";
    QTest::newRow("blanks around") << "ru_RU"
                                   << " 7 "
                                   << "7";
    QTest::newRow("decimal comma, Russian") << "ru_RU"
                                            << "2,75"
                                            << "2.75";
    QTest::newRow("decimal point, Russian") << "ru_RU"
                                            << "2.75"
                                            << "2.75";
    // In the C locale a comma separates digit groups, but 75 is too short to be a group of three,
    // so here it is read as a decimal comma.
    QTest::newRow("decimal comma, C locale") << "C"
                                             << "2,75"
                                             << "2.75";
    // The separator is the no-break space U+00A0, the form in which a Russian number is often
    // formatted; a plain blank is covered further down.
    QTest::newRow("Russian digit groups") << "ru_RU" << QString::fromUtf8("1\u00a0500") << "1500";
    QTest::newRow("exponent") << "C"
                              << "1e3"
                              << "1000";
    // A comma is a decimal separator only where the locale writes it so.
    QTest::newRow("1,500 Russian") << "ru_RU"
                                   << "1,500"
                                   << "1.5";
    QTest::newRow("1,500 German") << "de_DE"
                                  << "1,500"
                                  << "1.5";
    // Here the comma is followed by exactly three digits in a locale that groups with it, so it is
    // dropped. The same text is 1.5 in Russian and German.
    QTest::newRow("1,500 English") << "en_US"
                                   << "1,500"
                                   << "1500";
    QTest::newRow("1,500 C") << "C"
                             << "1,500"
                             << "1500";
    QTest::newRow("1 500 Russian") << "ru_RU"
                                   << "1 500"
                                   << "1500";
    QTest::newRow("1 500 English") << "en_US"
                                   << "1 500"
                                   << "1500";
    QTest::newRow("1 500 C") << "C"
                             << "1 500"
                             << "1500";
    QTest::newRow("1 500 000,5 Russian") << "ru_RU"
                                         << "1 500 000,5"
                                         << "1500000.5";
    QTest::newRow("1500 English") << "en_US"
                                  << "1500"
                                  << "1500";
    QTest::newRow("1500 Russian") << "ru_RU"
                                  << "1500"
                                  << "1500";
    // Twenty digits are more than a double can hold exactly and exceed a signed 64-bit integer, so
    // the digits must be carried over as text.
    QTest::newRow("whole number keeps its digits") << "C"
                                                   << "12345678901234567890"
                                                   << "12345678901234567890";
    // A blank separates groups only before three digits. 00 is too short, so the text is refused
    // and not read as 1500.
    QTest::newRow("blank not between groups") << "C"
                                              << "15 00"
                                              << "";
    QTest::newRow("words") << "ru_RU"
                           << "сто"
                           << "";
    // Qt's own conversion to double accepts inf, but it is no SQL number, so it has to be refused
    // separately.
    QTest::newRow("infinity") << "C"
                              << "inf"
                              << "";
    QTest::newRow("empty") << "C"
                           << ""
                           << "";
}

void TestFilterCondition::numberLiteral()
{
    QFETCH(QString, locale);
    QFETCH(QString, typed);
    QFETCH(QString, literal);
    // The leading :: is needed because this test slot has the same name and would hide the free
    // function.
    const auto n = ::numberLiteral(typed, QLocale(locale));
    // No value is shown as an empty string, so refused input can be compared with the empty cell
    // in the table.
    QCOMPARE(n.value_or(QString()), literal);
}

// The expected text always carries a time: a date typed without one becomes midnight. An empty
// cell means the text is refused.
void TestFilterCondition::userDate_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("iso");

    QTest::newRow("day first") << "01.05.2004"
                               << "2004-05-01 00:00:00";
    QTest::newRow("short parts") << "1.5.2004"
                                 << "2004-05-01 00:00:00";
    QTest::newRow("with time") << "01.05.2004 12:30"
                               << "2004-05-01 12:30:00";
    QTest::newRow("with seconds") << "01.05.2004 12:30:15"
                                  << "2004-05-01 12:30:15";
    // Two-digit years turn over between 29 and 30: 29 is read as 2029, and 30 in the next row as
    // 1930.
    QTest::newRow("year 29 is 2029") << "01.01.29"
                                     << "2029-01-01 00:00:00";
    QTest::newRow("year 30 is 1930") << "01.01.30"
                                     << "1930-01-01 00:00:00";
    QTest::newRow("ISO") << "2004-05-01 08:00:00"
                         << "2004-05-01 08:00:00";
    QTest::newRow("no 13th month") << "01.13.2004"
                                   << "";
    // A valid date does not rescue a bad time; the whole text is refused and the date is not kept
    // alone.
    QTest::newRow("bad time") << "01.05.2004 25:00"
                              << "";
    QTest::newRow("text") << "вчера"
                          << "";
}

void TestFilterCondition::userDate()
{
    QFETCH(QString, typed);
    QFETCH(QString, iso);
    const auto d = readUserDate(typed);
    QCOMPARE(d ? d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString(), iso);
}

void TestFilterCondition::operatorsByKind()
{
    // Text has ten operators against the six listed below, since the caption and LIKE forms apply
    // to text alone.
    QCOMPARE(operatorsFor(ColumnKind::Text).size(), 10);
    QCOMPARE(operatorsFor(ColumnKind::Text).at(2), QStringLiteral("Содержит"));
    QCOMPARE(operatorsFor(ColumnKind::Date), operatorsFor(ColumnKind::Number));
    QCOMPARE(operatorsFor(ColumnKind::DateTime), (QStringList{"=", ">", ">=", "<", "<=", "<>"}));
    QCOMPARE(operatorsFor(ColumnKind::YesNo), (QStringList{"=", "<>"}));
}

// The catalogue is built from the columns the table really has, so types, lengths and user
// captions are checked against a hand-made schema.
void TestFilterCondition::catalogueFollowsTheDatabase()
{
    QTemporaryDir dir;
    {
        // The connection and its query live in an inner scope, so both are gone before
        // removeDatabase() is called. Qt warns and leaves queries unusable if a connection is
        // removed while in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("cat"));
        db.setDatabaseName(dir.filePath(QStringLiteral("c.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        // The schema mixes cases on purpose: udf2 is written small and stands before UDF1, UDFX
        // has no number, and the standard column Favorites comes after the user fields.
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE tblAd (ID INTEGER PRIMARY KEY, Ad VARCHAR(255), Model VARCHAR(50), "
                                      "Price REAL, udf2 VARCHAR(40), UDF1 REAL, UDF3 INTEGER NOT NULL DEFAULT 0, "
                                      "UDF4 DATETIME, UDFX VARCHAR(5), Favorites INTEGER)")));
        QVERIFY(q.exec(QStringLiteral("CREATE TABLE tblSettings (SettingName VARCHAR(50), SettingValue TEXT)")));
        // UDF2 must find the column udf2, so user captions are matched without regard to letter
        // case. UDF3 and UDF4 get no caption.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tblSettings VALUES ('UDF1', 'Моя цена'), ('UDF2', 'Звонил')")));

        const AdCatalogue c = AdCatalogue::fromDatabase(db);
        // Standard columns come first, so Избранное precedes the user fields although the table
        // declares it last. User fields keep the table's order, udf2 before UDF1, and those
        // without a stored caption have an empty one.
        QCOMPARE(c.captions(), (QStringList{"ID", "Полный текст объявления", "Марка авто", "Цена", "Избранное",
                                            "Звонил", "Моя цена", "", ""}));
        // The length comes from the declared VARCHAR(50).
        QCOMPARE(c.byCaption(QStringLiteral("Марка авто"))->maxLength, 50);
        QCOMPARE(c.byDataField(QStringLiteral("udf2"))->Kind, ColumnKind::Text);
        QCOMPARE(c.byDataField(QStringLiteral("udf2"))->maxLength, 40);
        QCOMPARE(c.byDataField(QStringLiteral("UDF1"))->Kind, ColumnKind::Number);
        // A user field's kind is derived from its declared type: REAL gives a number, INTEGER
        // yes/no, DATETIME a date and VARCHAR text.
        QCOMPARE(c.byDataField(QStringLiteral("UDF3"))->Kind, ColumnKind::YesNo);
        QCOMPARE(c.byDataField(QStringLiteral("UDF4"))->Kind, ColumnKind::Date);
        QVERIFY(c.byDataField(QStringLiteral("UDF4"))->isUserField);
        // UDFX does not count as a user field and is left out. The lookup result then tests false,
        // so it must be checked before use.
        QVERIFY(!c.byDataField(QStringLiteral("UDFX")));
        QVERIFY(!c.byDataField(QStringLiteral("Phone2District")));

        QVERIFY(q.exec(QStringLiteral("DROP TABLE tblAd")));
        QString error;
        // Without the ad table the catalogue is empty, and the error text tells why.
        QVERIFY(AdCatalogue::fromDatabase(db, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("cat"));
}

void TestFilterCondition::readsFilterRows()
{
    QTemporaryDir dir;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(dir.filePath(QStringLiteral("f.sqlite")));
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(
            q.exec(QStringLiteral("CREATE TABLE tblAdFilters (ID INTEGER PRIMARY KEY AUTOINCREMENT, TurnOn INTEGER, "
                                  "Conj VARCHAR(3), LeftBracket VARCHAR(1), Field VARCHAR(100), Op VARCHAR(20), "
                                  "Value VARCHAR(255), RightBracket VARCHAR(1))")));
        // The IDs go in as 7, 3, 9 to show that rows come back by ID and not by insertion. The
        // NULLs stand for columns that were left unset.
        QVERIFY(q.exec(QStringLiteral("INSERT INTO tblAdFilters VALUES (7, -1, '', '(', 'Цена', '<', '5000', NULL), "
                                      "(3, NULL, 'OR', '', 'Цена', '=', '1', ''), "
                                      "(9, 1, 'OR', NULL, 'Цена', '>', '100000', ')')")));
        const QList<FilterRow> rows = readFilterRows(db);
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows.at(0).ID, 3);
        // A NULL in TurnOn reads as off.
        QVERIFY(!rows.at(0).TurnOn);
        QVERIFY(rows.at(1).TurnOn);
        QVERIFY(rows.at(2).TurnOn); // any non-zero value is yes
        // Row 3 is off and leaves no trace. Rows 7 and 9 supply the opening and the closing
        // bracket, which balance only if the rows are read in ID order.
        QCOMPARE(buildFilterCondition(rows, AdCatalogue(AdCatalogue::standardColumns())).text,
                 QStringLiteral("(Price < 5000 OR Price > 100000)"));

        QVERIFY(q.exec(QStringLiteral("DROP TABLE tblAdFilters")));
        QString error;
        // An unreadable table gives the same empty list as a filter with no rows, so a caller
        // needs the error text to tell the two apart.
        QVERIFY(readFilterRows(db, &error).isEmpty());
        QVERIFY(!error.isEmpty());
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("rows"));
}

// Starts the tests with a core application and no GUI. The .moc file is included because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFilterCondition)
#include "tst_filtercondition.moc"
