#include "cli/CliCommand.h"

#include <QTemporaryDir>
#include <QTest>

class TestTruthCommand : public QObject
{
    Q_OBJECT

private slots:
    void countsAgreementPerFieldAndStyle();
    void badLinesAreNamedAndTheRestCounts();
};

namespace {

struct Run
{
    int rc;
    QString out;
    QString err;
};

Run runOn(const QByteArray& content, const QStringList& extra = {})
{
    QTemporaryDir dir;
    const QString path = dir.filePath("truth.jsonl");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {-1, {}, {}};
    f.write(content);
    f.close();
    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    CliStreams streams{in, out, err};
    const int rc = runCli(QStringList{"karvista-cli", "truth", path, "--db", ""} + extra, streams);
    out.flush();
    err.flush();
    return {rc, outText, errText};
}

// The table's row for a field, its columns split on runs of spaces.
QStringList row(const QString& out, const QString& field)
{
    for (const QString& line : out.split('\n')) {
        if (line.startsWith(field + ' '))
            return line.split(' ', Qt::SkipEmptyParts);
    }
    return {};
}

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
    QCOMPARE(row(r.out, "year"), (QStringList{"year", "2/2", "100.0%", "1/1", "100.0%", "1/1", "100.0%"}));
    QCOMPARE(row(r.out, "make"), (QStringList{"make", "2/2", "100.0%", "1/1", "100.0%", "1/1", "100.0%"}));
    QCOMPARE(row(r.out, "phones").mid(0, 3), (QStringList{"phones", "2/2", "100.0%"}));
    // Fields no label names are not counted.
    QVERIFY(row(r.out, "colour").isEmpty());

    const Run misses = runOn(kTwoAds + R"({"id": "c", "style": "web", "ad": "Куплю ВАЗ", "truth": {"year": "2000"}})"
                                       "\n",
                             {"--misses"});
    QVERIFY(misses.out.startsWith(R"({"ad":"Куплю ВАЗ","analysis":"NULL","field":"year","id":"c")"));
    QCOMPARE(row(misses.out, "year"), (QStringList{"year", "2/3", "66.7%", "1/1", "100.0%", "1/2", "50.0%"}));
}

void TestTruthCommand::badLinesAreNamedAndTheRestCounts()
{
    const Run r = runOn("not json\n{\"ad\": 5, \"truth\": {}}\n\n" + kTwoAds);
    QCOMPARE(r.rc, 1);
    QVERIFY2(r.err.contains("truth.jsonl:1: ошибка JSON"), qPrintable(r.err));
    QVERIFY2(r.err.contains("truth.jsonl:2: "), qPrintable(r.err));
    QCOMPARE(row(r.out, "price").mid(0, 3), (QStringList{"price", "2/2", "100.0%"}));

    QString inText, outText, errText;
    QTextStream in(&inText), out(&outText), err(&errText);
    CliStreams streams{in, out, err};
    QCOMPARE(runCli({"karvista-cli", "truth", "/no/such/file.jsonl"}, streams), 2);
    err.flush();
    QVERIFY(errText.contains("/no/such/file.jsonl"));
}

QTEST_GUILESS_MAIN(TestTruthCommand)
#include "tst_truthcommand.moc"
