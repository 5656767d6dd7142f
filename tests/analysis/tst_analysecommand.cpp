/*
 * Runs the "analyse" command in process through runCli, with text streams in place of the console,
 * and checks the exit code, the output lines and the error text. The input holds one JSON object
 * per line, and the answer for input line n is output line n, so the tests pick answers by
 * position. Most tests go through run(); the device test builds its own streams and then compares
 * its result with that of run(). Databases are made in temporary directories, so the tests share
 * no state.
 */
#include "cli/CliCommand.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

// Qt Test calls the private slots one after another as tests. run() is a plain static member, so
// it is not taken for one.
class TestAnalyseCommand : public QObject
{
    Q_OBJECT

private slots:
    void writesEveryKeyInOrder();
    void badLinesGiveErrorsAndTheRestGoesOn();
    void coloursFromTheDatabase();
    void unreadableDatabaseRefused();
    void longAdIsCutAndSaidSo();
    void bytesFromADeviceReadAsText();
    // Qt Test finds this by the _data suffix and calls it first; the slot of the same name then
    // runs once per row.
    void sameAnswerHoweverTheLineIsWritten_data();
    void sameAnswerHoweverTheLineIsWritten();

private:
    // What one call left behind. The lines carry no line ends, and there is no empty entry after
    // the last one, so lines.size() is the number of answers.
    struct Run
    {
        int rc;
        QStringList lines;
        QString err;
    };
    static Run run(const QStringList& args, const QString& input);
};

// Puts the program and command names before args, so a test passes only the options. The streams
// work on local strings, which have to outlive the call to runCli.
TestAnalyseCommand::Run TestAnalyseCommand::run(const QStringList& args, const QString& input)
{
    QString inText = input, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    CliStreams streams{in, out, err};
    const int rc = runCli(QStringList{"karvista-cli", "analyse"} + args, streams);
    out.flush();
    err.flush();
    // Output ending in a line end splits into one entry too many: "a\n" gives "a" and "". Empty
    // output gives a single "", so removing it leaves an empty list.
    QStringList lines = outText.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return {rc, lines, errText};
}

void TestAnalyseCommand::writesEveryKeyInOrder()
{
    // The line end is a separate literal because \n inside the raw string would be a backslash and
    // an n.
    const Run r = run({}, R"({"ad": "ВАЗ 2107(1995 г.), т. (812) 123-45-67, 2500 у.е., \"инжектор\"", "city": "812"})"
                          "\n");
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.lines.size(), 1);
    const QString line = r.lines.first();
    // The order has to be checked in the raw text, since QJsonObject sorts its keys and loses the
    // order written.
    const QStringList keys = {"PrepareAd",  "ShrinkAd",  "IsAutoAd",  "Model",   "Price",     "PriceCurrency",
                              "Year",       "Distance",  "State",     "Color",   "ColorDesc", "ColorExample",
                              "Metallic",   "Corrosion", "Injector",  "Automat", "Farkop",    "MulTLock",
                              "CenterLock", "Tonic",     "AntiNoise", "Phone1",  "Phone2"};
    qsizetype at = 0;
    for (const QString& key : keys) {
        // Each search starts at the key found before. A key that is missing or comes too early
        // gives -1, which is below at. The quotes and colon keep "Color" from matching
        // "ColorDesc".
        const qsizetype p = line.indexOf('"' + key + "\":", at);
        QVERIFY2(p >= at, qPrintable(key));
        at = p;
    }
    const QJsonObject o = QJsonDocument::fromJson(line.toUtf8()).object();
    // The loop proves that every listed key is there; equal sizes prove that there are no others.
    QCOMPARE(o.size(), keys.size());
    QCOMPARE(o.value("PrepareAd").toString(), QString("ВАЗ 2107 (1995 г.), Т.(812)123-45-67, 2500 у.е., \"инжектор\""));
    QCOMPARE(o.value("IsAutoAd"), QJsonValue(true));
    QCOMPARE(o.value("Price").toString(), QString("2500"));
    // A value not found is the text NULL, not a JSON null, for which toString() would give an
    // empty string.
    QCOMPARE(o.value("Distance").toString(), QString("NULL"));
    QCOMPARE(o.value("ColorExample").toString(), QString("NULL"));
    QCOMPARE(o.value("Injector"), QJsonValue(true));
    QCOMPARE(o.value("Phone1").toString(), QString("(812)1234567"));
}

void TestAnalyseCommand::badLinesGiveErrorsAndTheRestGoesOn()
{
    const Run r = run({}, "{\"ad\": \"ВАЗ\"}\nnot json\n{\"ad\": 5}\n[1]\n{\"ad\": \"ВАЗ: ВАЗ 2107, 1995 г.в.\", "
                          "\"newspaper\": \"Шанс\"}\n");
    // One bad line is enough for exit code 1, even though the first and last ads are analysed.
    QCOMPARE(r.rc, 1);
    QCOMPARE(r.lines.size(), 5);
    // The key stays as it is; the message is in Russian like every other one.
    const QStringList errors = {"неверный JSON: недопустимое значение (символ 2)", "значение «ad» должно быть текстом",
                                "строка должна содержать объект JSON"};
    // Answer 0 belongs to a good ad, so the error for answer i is at i - 1.
    for (int i : {1, 2, 3}) {
        const QJsonObject o = QJsonDocument::fromJson(r.lines.at(i).toUtf8()).object();
        QCOMPARE(o.keys(), QStringList{"error"});
        QCOMPARE(o.value("error").toString(), errors.at(i - 1));
    }
    QCOMPARE(QJsonDocument::fromJson(r.lines.at(0).toUtf8()).object().value("Model").toString(), QString("ВАЗ"));
    QCOMPARE(QJsonDocument::fromJson(r.lines.at(4).toUtf8()).object().value("Model").toString(), QString("ВАЗ-2107"));
}

void TestAnalyseCommand::coloursFromTheDatabase()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath("colors.sqlite");
    sqlite3* db = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    // The second row has a fraction and a Metallic of -1: the checks below want 8388608.5 kept
    // whole, 16777215.0 written without its fraction, and -1 read as true.
    const char* sql = "CREATE TABLE tblColors (ColorName VARCHAR(50), ColorDesc VARCHAR(50), ColorExample REAL,"
                      " Metallic INTEGER NOT NULL DEFAULT 0);"
                      "INSERT INTO tblColors VALUES ('белый', 'белый', 16777215.0, 0);"
                      "INSERT INTO tblColors VALUES ('сине-мет', 'синий металлик', 8388608.5, -1);";
    QCOMPARE(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    // The second ad abbreviates its colour as "син.-мет."; the answer must still carry the table's
    // name, "сине-мет".
    const Run r = run({"--db", path}, "{\"ad\": \"ВАЗ, цвет белый\"}\n{\"ad\": \"ВАЗ, цвет син.-мет., торг\"}\n");
    QCOMPARE(r.rc, 0);
    const QJsonObject white = QJsonDocument::fromJson(r.lines.at(0).toUtf8()).object();
    QCOMPARE(white.value("ColorDesc").toString(), QString("белый"));
    QCOMPARE(white.value("ColorExample").toString(), QString("16777215"));
    QCOMPARE(white.value("Metallic"), QJsonValue(false));
    const QJsonObject blue = QJsonDocument::fromJson(r.lines.at(1).toUtf8()).object();
    QCOMPARE(blue.value("Color").toString(), QString("сине-мет"));
    QCOMPARE(blue.value("ColorExample").toString(), QString("8388608.5"));
    QCOMPARE(blue.value("Metallic"), QJsonValue(true));
}

void TestAnalyseCommand::unreadableDatabaseRefused()
{
    QTemporaryDir dir;
    const QString notDb = dir.filePath("plain.txt");
    QFile f(notDb);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("just text, no database here, long enough to have a header page");
    // Closing writes out the buffered text before the command opens the file.
    f.close();
    // Two ways to fail: a file that exists but is no database, and a path where there is no file.
    for (const QString& path : {notDb, dir.filePath("missing.sqlite")}) {
        const Run r = run({"--db", path}, "{\"ad\": \"x\"}\n");
        QVERIFY(r.rc != 0);
        // The refusal has to come before any ad is answered.
        QVERIFY(r.lines.isEmpty());
        QVERIFY(r.err.contains(path));
    }
}

void TestAnalyseCommand::longAdIsCutAndSaidSo()
{
    // 24 characters plus 10000 times 6 make 60024, the number expected in the message. The phone
    // number lies within the first 24, so the cut leaves it whole.
    const QString longAd = "ВАЗ 2107, т. 123-45-67, " + QString("(812)-").repeated(10000);
    const Run r = run({"--db", ""}, "{\"ad\": \"" + longAd + "\"}\n{\"ad\": \"ВАЗ 2107\"}\n");
    QCOMPARE(r.rc, 0);
    QCOMPARE(r.lines.size(), 2);
    QVERIFY2(r.err.contains("строка 1: в объявлении 60024 символов; анализируются первые 32767"), qPrintable(r.err));
    // The notice goes to the error stream and only for the line that was cut; the exit code stays
    // 0.
    QVERIFY(!r.err.contains("строка 2"));
    const QJsonObject o = QJsonDocument::fromJson(r.lines.at(0).toUtf8()).object();
    QCOMPARE(o.value("Phone1").toString(), QString("1234567"));
    QCOMPARE(o.value("ShrinkAd").toString().size(), 255);
}

// Input from a device is read as bytes; it must give what the same input
// gives as text: a byte order mark dropped, CR LF line ends, bytes that are
// no UTF-8 read as replacement characters, a last line without its end.
void TestAnalyseCommand::bytesFromADeviceReadAsText()
{
    // A hex escape takes in all hex digits after it, so what follows \xBF and \xFE must not begin
    // with 0-9 or a-f.
    const QByteArray input = "\xEF\xBB\xBF{\"ad\": \"ВАЗ 2107, т. 123-45-67\", \"city\": \"812\"}\r\n"
                             "{\"ad\": \"\xFF\xFE ВАЗ 2109\"}\n\nnot json\n{\"ad\": \"Лада\"}";
    QBuffer buffer;
    // The data must be set before open(), as QBuffer ignores setData() while open.
    buffer.setData(input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QString outText, errText;
    QTextStream in(&buffer), out(&outText), err(&errText);
    in.setEncoding(QStringConverter::Utf8);
    CliStreams streams{in, out, err};
    const int rc = runCli({"karvista-cli", "analyse", "--db", ""}, streams);
    out.flush();

    QString textInput = QString::fromUtf8(input);
    // Tested first, so the text is right whether or not the conversion kept the mark.
    if (textInput.startsWith(QChar(0xFEFF)))
        textInput.remove(0, 1); // the byte order mark, which a text stream drops
    const Run asText = run({"--db", ""}, textInput);
    QCOMPARE(rc, asText.rc);
    QCOMPARE(rc, 1);
    QStringList lines = outText.split('\n');
    lines.removeLast();
    QCOMPARE(lines, asText.lines);
    // The blank line counts too: five input lines, five answers.
    QCOMPARE(lines.size(), 5);
    QCOMPARE(QJsonDocument::fromJson(lines.at(0).toUtf8()).object().value("Phone1").toString(),
             QString("(812)1234567"));
}

// Each row is another spelling of the one ad in the reference line, so a new row must keep the
// same ad text and newspaper.
void TestAnalyseCommand::sameAnswerHoweverTheLineIsWritten_data()
{
    QTest::addColumn<QString>("line");
    // Plain lines are read without the JSON reader, every other form with it.
    QTest::newRow("no spaces") << R"({"ad":"ВАЗ 2107, 1995 г., т. 123-45-67","newspaper":"Шанс"})";
    QTest::newRow("spaces around everything") << " {  \"ad\" :\t\"ВАЗ 2107, 1995 г., т. 123-45-67\" , "
                                                 "\"newspaper\":\"Шанс\"  }  ";
    QTest::newRow("other order") << R"({"newspaper": "Шанс", "ad": "ВАЗ 2107, 1995 г., т. 123-45-67"})";
    QTest::newRow("escapes") << R"({"ad": "\u0412АЗ 2107, 1995 г., т. 123-45-67", "newspaper": "\u0428анс"})";
    QTest::newRow("other fields of any kind")
        << R"({"id": 7, "ad": "ВАЗ 2107, 1995 г., т. 123-45-67", "truth": {"year": "1995"}, "newspaper": "Шанс"})";
    // With a repeated key the last value counts, so "Опель" must leave no trace.
    QTest::newRow("the last of two")
        << R"({"ad": "Опель", "ad": "ВАЗ 2107, 1995 г., т. 123-45-67", "newspaper": "Шанс"})";
    QTest::newRow("empty city") << R"({"ad": "ВАЗ 2107, 1995 г., т. 123-45-67", "newspaper": "Шанс", "city": ""})";
}

void TestAnalyseCommand::sameAnswerHoweverTheLineIsWritten()
{
    QFETCH(QString, line);
    const Run reference = run({"--db", ""}, R"({"ad": "ВАЗ 2107, 1995 г., т. 123-45-67", "newspaper": "Шанс"})"
                                            "\n");
    // The reference is checked by itself first; otherwise two runs failing alike would pass as
    // equal.
    QCOMPARE(reference.rc, 0);
    QVERIFY(reference.lines.first().contains(R"("Phone1":"(812)1234567")"));
    const Run r = run({"--db", ""}, line + "\n");
    QCOMPARE(r.rc, 0);
    // Compares the raw output, so key order and spacing must agree as well as the values.
    QCOMPARE(r.lines, reference.lines);
}
// The class is defined in this source file, so the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestAnalyseCommand)
#include "tst_analysecommand.moc"
