/*
 * Runs the truth command inside the test process on small JSON Lines files and checks what a user
 * would see: the exit code, the table of agreement, the listed misses and the error text. runOn()
 * writes the labelled ads to a temporary file, calls runCli() with string streams and returns all
 * three results, and row() then picks one table line apart by field. The tests build on a shared
 * pair of ads that agrees in full and add bad or missing data to it, or supply ads of their own
 * with a database.
 */
#include "cli/CliCommand.h"
#include "db/DbFile.h"

#include <QTemporaryDir>
#include <QTest>

class TestTruthCommand : public QObject
{
    Q_OBJECT

private slots:
    void countsAgreementPerFieldAndStyle();
    void badLinesAreNamedAndTheRestCounts();
    void makesFromTheDatabaseCompareByPrefix();
};

namespace {

// An rc of -1 comes from runOn() itself: the input file could not be opened and the command did
// not run.
struct Run
{
    int rc;
    QString out;
    QString err;
};

// The --db option is always passed, with an empty value when the caller names no database; extra
// options go last.
Run runOn(const QByteArray& content, const QStringList& extra = {}, const QString& db = {})
{
    // The directory and its file disappear when this function returns, so only the collected texts
    // may leave it.
    QTemporaryDir dir;
    const QString path = dir.filePath("truth.jsonl");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {-1, {}, {}};
    f.write(content);
    // Closing writes out what QFile still buffers; the command opens the file by its path and
    // would otherwise see it incomplete.
    f.close();
    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    CliStreams streams{in, out, err};
    const int rc = runCli(QStringList{"karvista-cli", "truth", path, "--db", db} + extra, streams);
    out.flush();
    err.flush();
    return {rc, outText, errText};
}

// The table's row for a field, its columns split on runs of spaces.
QStringList row(const QString& out, const QString& field)
{
    for (const QString& line : out.split('\n')) {
        // The added space keeps a field from matching a longer name that begins with it, and the
        // JSON lines of --misses are passed over because they begin with a brace.
        if (line.startsWith(field + ' '))
            return line.split(' ', Qt::SkipEmptyParts);
    }
    // An empty list tells the caller that the field has no row, which the check on "colour" relies
    // on.
    return {};
}

// Each record must stay on one line, so the string pieces are joined and only the explicit "\n"
// ends it. Labels are written differently from the ads on purpose: "КИА" for "Киа", "руб" for
// "руб.", and "(812)1234567" for a number whose area code stands only in the city field.
const QByteArray kTwoAds =
    R"({"id": "a", "style": "old", "city": "812", "ad": "ВАЗ 2107, 1995 г.в., 2500 у.е. Т. 123-45-67",)"
    R"( "truth": {"year": "1995", "price": "2500", "currency": "у.е.", "phones": ["(812)1234567"], "make": "ВАЗ"}})"
    "\n"
    R"({"id": "b", "style": "web", "ad": "Киа Рио, 2004 г., цена 650000 руб., 8-921-555-20-20",)"
    R"( "truth": {"year": "2004", "price": "650000", "currency": "руб", "phones": ["(921)5552020"], "make": "КИА"}})"
    "\n";

} // namespace

void TestTruthCommand::countsAgreementPerFieldAndStyle()
{
    const Run r = runOn(kTwoAds);
    QCOMPARE(r.rc, 0);
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(row(r.out, "field"), (QStringList{"field", "all", "old", "web"}));
    // After the name come pairs of count and percentage: first for all ads, then for each style in
    // the order of the header.
    QCOMPARE(row(r.out, "year"), (QStringList{"year", "2/2", "100.0%", "1/1", "100.0%", "1/1", "100.0%"}));
    QCOMPARE(row(r.out, "make"), (QStringList{"make", "2/2", "100.0%", "1/1", "100.0%", "1/1", "100.0%"}));
    QCOMPARE(row(r.out, "phones").mid(0, 3), (QStringList{"phones", "2/2", "100.0%"}));
    // Fields no label names are not counted.
    QVERIFY(row(r.out, "colour").isEmpty());

    // The third ad names no year but its label does, so it adds one miss to the web style: 2 of 3
    // overall, 1 of 2 for web, and old stays at 1 of 1.
    const Run misses = runOn(kTwoAds + R"({"id": "c", "style": "web", "ad": "Куплю ВАЗ", "truth": {"year": "2000"}})"
                                       "\n",
                             {"--misses"});
    // Misses are printed before the table, one JSON object each, and a value the analysis did not
    // find is shown as NULL.
    QVERIFY(misses.out.startsWith(R"({"ad":"Куплю ВАЗ","analysis":"NULL","field":"year","id":"c")"));
    QCOMPARE(row(misses.out, "year"), (QStringList{"year", "2/3", "66.7%", "1/1", "100.0%", "1/2", "50.0%"}));
}

void TestTruthCommand::badLinesAreNamedAndTheRestCounts()
{
    // The first line is not JSON and the second is JSON with a number for the ad. Both are
    // reported under their line numbers, and the two good ads after them still count, giving 2/2
    // for price.
    const Run r = runOn("not json\n{\"ad\": 5, \"truth\": {}}\n\n" + kTwoAds);
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("truth.jsonl:1: ошибка JSON"), qPrintable(r.err));
    QVERIFY2(r.err.contains("truth.jsonl:2: "), qPrintable(r.err));
    QCOMPARE(row(r.out, "price").mid(0, 3), (QStringList{"price", "2/2", "100.0%"}));

    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    CliStreams streams{in, out, err};
    // A file that cannot be read gives 2, apart from the 1 for bad lines within a readable file.
    // The streams are set up here because runOn() always creates its file.
    QCOMPARE(runCli({"karvista-cli", "truth", "/no/such/file.jsonl"}, streams), 2);
    err.flush();
    QVERIFY(errText.contains("/no/such/file.jsonl"));
}

void TestTruthCommand::makesFromTheDatabaseCompareByPrefix()
{
    // A make that holds a hyphen, a make of two words labelled with a space,
    // and makes only the database's table of makes knows.
    const QByteArray ads =
        R"({"ad": "Mercedes-Benz E 200 2016 г.в., 2 850 000 руб. +7 (495) 555-04-19", "truth": {"make": "MERCEDES-BENZ"}})"
        "\n"
        R"({"ad": "Land Rover Discovery 3, 2008 г.в., 900 000 руб. +7 (495) 555-04-19", "truth": {"make": "LAND ROVER"}})"
        "\n"
        R"({"ad": "СРОЧНО продаю камри 40 2008г акпп 650тыс торг звони 8926 555 4411", "truth": {"make": "TOYOTA"}})"
        "\n"
        R"({"ad": "🔥 Продам Ладу Гранту 2018, 450 т.р. 8 921 555 63 63", "truth": {"make": "ЛАДА"}})"
        "\n"
        R"({"ad": "Продам гаражный бокс в ГСК, 350 000 руб. Тел. 555-48-48", "truth": {"make": "ГАРАЖ"}})"
        "\n";
    QTemporaryDir dir;
    const QString db = dir.filePath("reference.sqlite");
    QString error;
    QVERIFY2(createDatabaseFromSchema(db, &error), qPrintable(error));
    const Run r = runOn(ads, {"--misses"}, db);
    QCOMPARE(r.rc, 0);
    // No ad here names a style, so they all fall into one group and its column repeats the overall
    // 4 of 5.
    QCOMPARE(row(r.out, "make"), (QStringList{"make", "4/5", "80.0%", "4/5", "80.0%"}));
    // The last is a miss: the make is a whole part of the model, not its beginning.
    QVERIFY2(r.out.contains(R"("analysis":"ГАРАЖНЫЙ-БОКС")"), qPrintable(r.out));

    // Without the table the model is the first word, as it always was.
    const Run bare = runOn(ads, {}, QString());
    // The same ads with an empty database path agree in only 1 of 5, which shows that the other
    // three matches come from the table of makes.
    QCOMPARE(row(bare.out, "make").mid(0, 3), (QStringList{"make", "1/5", "20.0%"}));
}

// Unlike the tests that need no application, this one gets a QCoreApplication, without any
// graphical part.
QTEST_GUILESS_MAIN(TestTruthCommand)
#include "tst_truthcommand.moc"
