// A text file's ads read from its lines against the same file converted to a
// page and read in QtWebEngine: the same counts and the same stored rows.
#include "db/AdStore.h"
#include "db/FileFunctions.h"
#include "extract/AnyPageExtractor.h"
#include "extract/HeadlessHost.h"
#include "extract/PageFunctions.h"
#include "extract/WebDocument.h"
#include "tests/db/DbTestCase.h"
#include "tests/db/DbTestSupport.h"
#include "tests/support/WebTestMain.h"

#include <QSignalSpy>
#include <QSqlQuery>
#include <QWebEnginePage>
#include <QWebEngineProfile>

namespace {

// Lines of ads, of other text and of what a page treats apart: runs and ends
// of white space, tabs, form feeds, no-break spaces, markup, NUL, control
// characters, other Unicode spaces, a repeat (refused by the unique index) and short lines.
const QStringList kLines = {
    QStringLiteral("Продаю ВАЗ 21074, 2003 г.в., пробег 20 тыс. км, т. 678-90-12"),
    QStringLiteral("   Продаю   ГАЗ 31029,\t\t1996 г.в.,  пробег 150 тыс. км, т. 789-01-23 <b>срочно</b>  "),
    QStringLiteral("Куплю щенка овчарки, недорого"),
    QStringLiteral("\tМосквич 2141,\f 1991 г.в., 800$ & торг, тел. 123-45-67\f"),
    QStringLiteral("Ока, 1995, 500$, т. 222-33-44\u00a0\u00a0и ещё текст объявления"),
    QStringLiteral("\u00a0ВАЗ 2106, 1990 г.в., 600$, \u000b т. 333-44-55\u0001, в хорошем состоянии"),
    QStringLiteral("Продаю ВАЗ 21074, 2003 г.в., пробег 20 тыс. км, т. 678-90-12"),
    QString(),
    QStringLiteral("                                        "),
    QStringLiteral("ЗАЗ 968, 1985, 300$  \u2013  «Запорожец» №5, т. 444-55-66"),
    QStringLiteral("Nissan Sunny, 1992, 2500 у.е., тел. 555-66-77 </p><p>ВАЗ 2101, 1975"),
    QStringLiteral("ВАЗ 2109,1999г,9000$,т.666-77-88"),
    QStringLiteral("ВАЗ 2105\u3000 1985\u200b г.в.\ufeff, 700$, т. 888-99-00\u0085 торг\u2028 \u2029 ok"),
    QStringLiteral("ВАЗ 2109, 2001 г.в.,   белый,   4000$   т. 777-88-99") + QChar(u'\0') + QStringLiteral("x"),
};

// Puts end after every line, the last one included, so a caller that wants an unfinished last line
// has to cut it off.
QByteArray encode(const QStringList& lines, const QByteArray& end, bool cp1251)
{
    QByteArray out;
    for (const QString& line : lines) {
        if (!cp1251) {
            out += line.toUtf8();
        } else {
            for (const QChar c : line) {
                // In Windows-1251 the letters from А to я lie in one run from 0xC0: П, U+041F,
                // gives 0xC0 + 0x0F = 0xCF. Signs outside that run are mapped one by one. What is
                // left keeps its low byte only, so ASCII stays as it is, while U+2028 turns into
                // 0x28, an opening bracket.
                const char16_t u = c.unicode();
                if (u >= 0x0410 && u <= 0x044F)
                    out += static_cast<char>(0xC0 + (u - 0x0410));
                else if (u == 0x00A0)
                    out += '\xA0';
                else if (u == 0x2013)
                    out += '\x96';
                else if (u == 0x00AB)
                    out += '\xAB';
                else if (u == 0x00BB)
                    out += '\xBB';
                else if (u == 0x2116)
                    out += '\xB9';
                else if (u == 0x0451)
                    out += '\xB8';
                else
                    out += static_cast<char>(u);
            }
        }
        out += end;
    }
    return out;
}

// What one way of reading the file gave, kept field by field so that the two ways can be compared
// stage by stage: candidate texts, ads counted, ads stored, rows in the table. The last two counts
// may differ, since a repeat can be found and yet refused by the table.
struct Route
{
    QStringList texts;
    int found = 0;
    int stored = 0;
    QStringList rows;
};

} // namespace

// Each data row is one file, read in both ways into the same database, one after the other. The
// table has to be empty in between, which rows() sees to.
class TestTextFileAds : public DbTestCase
{
    Q_OBJECT

    QStringList rows()
    {
        // Reads the stored ads in the order of their IDs and then empties the table, so a second
        // call in a row gives an empty list. The ID itself is left out of the result, as numbering
        // may go on from the deleted rows.
        QStringList out;
        QSqlQuery q(Db().connection());
        if (!q.exec(QStringLiteral("SELECT Ad, Newspaper, Phone1, Phone2, AddTime, CityCode, SourceUrl FROM tblAd "
                                   "ORDER BY ID")))
            return {QStringLiteral("query failed")};
        while (q.next()) {
            QStringList row;
            // The bound is the number of columns selected above. NULL is written out as a word
            // because toString() would make it look like an empty string.
            for (int i = 0; i < 7; ++i)
                row << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
            out << row.join(QLatin1Char('|'));
        }
        // Without this the second way would meet the ads of the first and have them refused as
        // repeats.
        QSqlQuery(Db().connection()).exec(QStringLiteral("DELETE FROM tblAd"));
        return out;
    }

    bool load(QWebEnginePage& page, const QUrl& url)
    {
        QSignalSpy loaded(&page, &QWebEnginePage::loadFinished);
        page.load(url);
        return loaded.wait(30000) && loaded.first().at(0).toBool();
    }

private slots:
    // Qt Test calls this before every data row, not once for the whole test.
    void init()
    {
        setUpDb();
        QVERIFY(makeDb(m_path));
        QString name = m_path;
        Db().connectToDb(name);
        QVERIFY(Db().isOpen());
    }
    void cleanup() { tearDownDb(); }

    void bothRoutesAlike_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Two encodings by three line ends make six files of the same lines.
        for (const bool cp1251 : {false, true})
            for (const char* end : {"\r\n", "\n", "\r"}) {
                // A one-character end has its terminating zero at end[1], which tells CR LF from
                // the other two.
                const QByteArray name = QByteArray(cp1251 ? "cp1251 " : "utf-8 ") + (end[1]           ? "CR LF"
                                                                                     : end[0] == '\n' ? "LF"
                                                                                                      : "CR");
                QTest::newRow(name.constData()) << encode(kLines, end, cp1251);
            }
        // chopped(2) takes off the CR LF that encode() put after the last line.
        QTest::newRow("utf-8 with BOM, no last line end")
            << QByteArray("\xEF\xBB\xBF") + encode(kLines, "\r\n", false).chopped(2);
        // Damaged UTF-8 and a Windows-1251 line among UTF-8 ones.
        QByteArray mixed = encode(kLines.mid(0, 6), "\n", false) + encode(kLines.mid(9, 1), "\n", true) +
                           encode(kLines.mid(10), "\n", false);
        mixed.replace("2003", "20\xFF\x33");
        QTest::newRow("mixed") << mixed;
    }
    void bothRoutesAlike()
    {
        QFETCH(QByteArray, bytes);
        const QString path = m_dir->filePath(QStringLiteral("ads.txt"));
        {
            // Opened without the Text flag, so the line ends reach the disk as given. The block
            // closes the file, and so flushes it, before anything reads it.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        }
        QWebEngineProfile profile;
        QWebEnginePage page(&profile);
        AdStore store(Db());
        HeadlessHost host(&page, store);
        // One fixed time for both ways: AddTime is among the columns compared, and a clock could
        // move on between them.
        const QString stamp = QStringLiteral("2027-01-03 10:00:00");

        Route viaPage;
        {
            // The page is loaded from the converted file, so the extractor is told the path of the
            // text file as well; the other way passes the same path to storeLineAds. SourceUrl is
            // compared too.
            AnyPageExtractor extractor(&host);
            extractor.setAddTime(stamp);
            extractor.setTextFilePath(path);
            QVERIFY(load(page, QUrl::fromLocalFile(textFileToHtml(path))));
            const PageSnapshot doc = takeSnapshot(&page);
            QVERIFY(doc.valid);
            for (const PageRecord& r : AnyPageExtractor::records(doc))
                viaPage.texts << r.text;
            // Counted before storing, while the table is still empty, as in the other way.
            viaPage.found = extractor.countAds(doc);
            viaPage.stored = extractor.storeAds(doc);
            viaPage.rows = rows();
        }
        Route viaLines;
        {
            AnyPageExtractor extractor(&host);
            extractor.setAddTime(stamp);
            const QStringList texts = AnyPageExtractor::lineCandidates(readLines(path));
            viaLines.texts = texts;
            viaLines.found = extractor.countLineAds(texts);
            viaLines.stored = extractor.storeLineAds(texts, path);
            viaLines.rows = rows();
        }
        // Equal results prove nothing if both are empty, so a minimum is asked for first.
        QVERIFY(viaPage.found >= 8);
        // The texts come first because a failed QCOMPARE ends the test: a difference in reading
        // shows as the text itself and not merely as a wrong count.
        QCOMPARE(viaLines.texts, viaPage.texts);
        QCOMPARE(viaLines.found, viaPage.found);
        QCOMPARE(viaLines.stored, viaPage.stored);
        QCOMPARE(viaLines.rows, viaPage.rows);
    }
};

KARVISTA_WEB_TEST_MAIN(TestTextFileAds)
#include "tst_textfileads.moc"
