// The RFC 4180 CSV and the Excel export: records byte for byte, the workbook
// read back from its sheet XML (cell types, dates, styles, the frozen bold
// heading, widths, Cyrillic), the format chosen in the dialog, and failures
// that leave an existing file alone.
#include "AdTestDb.h"
#include "browser/data/AdRows.h"
#include "browser/data/SpreadsheetExport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

#include <ctime>

namespace {

// Caption, database field and cell format of each exported column. The order fixes the sheet
// letters the tests use, from A for ID to F for AddTime, and the field order of the CSV lines.
QList<OutColumn> columns()
{
    return {{QStringLiteral("ID"), QStringLiteral("ID"), CellFormat::Number},
            {QStringLiteral("Марка авто"), QStringLiteral("Model"), CellFormat::Text},
            {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number},
            {QStringLiteral("Дата публикации"), QStringLiteral("PubDate"), CellFormat::Date},
            {QStringLiteral("Металлик"), QStringLiteral("Metallic"), CellFormat::YesNo},
            {QStringLiteral("Время извлечения"), QStringLiteral("AddTime"), CellFormat::DateTime}};
}

// One sheet cell as written in the XML. A default one has no type and no value, which the readers
// below must tell apart from a real number.
struct Cell
{
    QString type;  // the t attribute: "inlineStr", "s", or empty for a number
    int style = 0; // the s attribute
    QString value; // <v> or the inline text
    bool formula = false;
};

// Has the unzip program print one member to its standard output. A missing program, a timeout of
// 30 seconds or a bad exit code all give an empty array, which the caller has to check.
QByteArray unzipMember(const QString& file, const QString& member)
{
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, member});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    return p.readAllStandardOutput();
}

// Maps references such as "B2" to cells in one pass over the XML. Only cells present in the sheet
// get an entry, so contains() tells whether a cell was written at all.
QMap<QString, Cell> readCells(const QByteArray& xml)
{
    QMap<QString, Cell> cells;
    QXmlStreamReader r(xml);
    QString ref;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            // The reference is kept for the elements that follow: the value, text and formula are
            // children of the cell and carry no reference of their own.
            ref = r.attributes().value(QLatin1String("r")).toString();
            cells[ref].type = r.attributes().value(QLatin1String("t")).toString();
            cells[ref].style = r.attributes().value(QLatin1String("s")).toInt();
        } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
            // Reads both a number's <v> and the <t> inside an inline string; the type attribute
            // tells later which of them it was.
            cells[ref].value = r.readElementText();
        } else if (r.isStartElement() && r.name() == QLatin1String("f")) {
            cells[ref].formula = true;
        }
    }
    return cells;
}

// The cellXfs of styles.xml: for each style index its number format code and bold flag.
struct Style
{
    QString numberFormat;
    bool bold = false;
};

// Resolves the styles in a single pass, which works because a style sheet lists its number formats
// and fonts before the cellXfs that refer to them by id and index. A format id without a numFmt
// element gives an empty code.
QList<Style> readStyles(const QByteArray& xml)
{
    QMap<int, QString> formats;
    QList<bool> fontBold;
    QList<Style> styles;
    QXmlStreamReader r(xml);
    // The last list entered. An xf also occurs in cellStyleXfs, and counting those would shift the
    // indexes the cells refer to; fonts outside the font list must not be counted either.
    QString section;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const auto a = r.attributes();
        if (r.name() == QLatin1String("numFmt"))
            formats[a.value(QLatin1String("numFmtId")).toInt()] = a.value(QLatin1String("formatCode")).toString();
        else if (r.name() == QLatin1String("fonts") || r.name() == QLatin1String("cellXfs") ||
                 r.name() == QLatin1String("cellStyleXfs"))
            section = r.name().toString();
        else if (r.name() == QLatin1String("font") && section == QLatin1String("fonts"))
            fontBold << false;
        else if (r.name() == QLatin1String("b") && section == QLatin1String("fonts") && !fontBold.isEmpty())
            fontBold.last() = true;
        else if (r.name() == QLatin1String("xf") && section == QLatin1String("cellXfs"))
            styles << Style{formats.value(a.value(QLatin1String("numFmtId")).toInt()),
                            fontBold.value(a.value(QLatin1String("fontId")).toInt())};
    }
    return styles;
}

// A file that can't be opened gives an empty array, so a comparison with expected contents also
// fails if the file is gone.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT
private:
    // One directory serves all the tests of the run; cleanup() empties it after each of them.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;

    AdQuery query() const
    {
        AdQuery q;
        q.columns = columns();
        // The grid's locale, as the window exports: a decimal comma the formats must not take up.
        q.locale = QLocale(QLocale::Russian, QLocale::Russia);
        return q;
    }

private slots:
    // Each case on a file and on the test run's server (AdTestDb.h).
    void initTestCase_data() { addEngineRows(); }
    // Gives every test a fresh table of three ads, which come out with the IDs 1 to 3. The first
    // has quotes in its text and a fractional price, the second a comma and NULL dates, the third
    // a text that looks like a formula and a time before 1900. Metallic is stored as -1 for yes
    // and 0 for no.
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        adtestdb::onServer() = server;
        m_db = adtestdb::open(m_dir.filePath(QStringLiteral("ads.sqlite")), QStringLiteral("sheet"));
        QVERIFY(adtestdb::create(
            m_db, {
                      QStringLiteral("'a', 'Изрук', '2004-05-01', 'ВАЗ 2106 \"жигули\"', 1500.5, 1995, -1, '', "
                                     "'2004-05-02 10:30:00'"),
                      QStringLiteral("'b', 'Шанс', NULL, 'Ока, белая', 900, 2001, 0, NULL, NULL"),
                      QStringLiteral("'c', 'Изрук', '2004-04-30', '=HYPERLINK(\"http://x\")', 150000, 2003, 0, NULL, "
                                     "'1899-01-01 00:00:00'"),
                  }));
    }
    // Runs after failed tests too. The member handle is released before removeDatabase so that the
    // next init() can open the connection name anew.
    void cleanup()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("sheet"));
        // Hidden files are included, because failureKeepsTheOldFile compares the complete
        // directory listing.
        for (const QString& f : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(m_dir.filePath(f));
    }

    void rfcLine_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("plain, no quotes")
            << QStringList{QStringLiteral("a"), QStringLiteral("б в")} << QByteArray("a,б в\r\n");
        QTest::newRow("comma") << QStringList{QStringLiteral("Ока, белая"), QStringLiteral("1")}
                               << QByteArray("\"Ока, белая\",1\r\n");
        // Each inner quote is doubled and the field is then enclosed, so a text ending in a quote
        // ends in three of them.
        QTest::newRow("quote doubled") << QStringList{QStringLiteral("ВАЗ \"люкс\"")}
                                       << QByteArray("\"ВАЗ \"\"люкс\"\"\"\r\n");
        // A line break inside a field is kept as it is, CRLF or a lone LF, and only makes the
        // field quoted. The record itself ends in CRLF.
        QTest::newRow("line breaks") << QStringList{QStringLiteral("a\r\nb"), QStringLiteral("c\nd")}
                                     << QByteArray("\"a\r\nb\",\"c\nd\"\r\n");
        // Neither an empty field nor outer spaces call for quotes; only a comma, a quote or a line
        // break does in these rows.
        QTest::newRow("empty fields and spaces kept")
            << QStringList{QString(), QStringLiteral(" x "), QString()} << QByteArray(", x ,\r\n");
    }
    void rfcLine()
    {
        QFETCH(QStringList, fields);
        QFETCH(QByteArray, line);
        QCOMPARE(rfcCsvLine(fields), line);
    }

    void rfcFile()
    {
        const QString path = m_dir.filePath(QStringLiteral("ads.csv"));
        QString error;
        QVERIFY2(exportAdsFile(path, ExportFormat::CsvRfc, m_db, query(), &error), qPrintable(error));
        const QByteArray bytes = fileBytes(path);
        // The values unchanged (no apostrophe before the formula-like text), ISO dates, a decimal point
        // whatever the grid's locale.
        QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF"
                                   "ID,Марка авто,Цена,Дата публикации,Металлик,Время извлечения\r\n"
                                   "1,\"ВАЗ 2106 \"\"жигули\"\"\",1500.5,2004-05-01,Да,2004-05-02 10:30:00\r\n"
                                   "2,\"Ока, белая\",900,,Нет,\r\n"
                                   "3,\"=HYPERLINK(\"\"http://x\"\")\",150000,2004-04-30,Нет,1899-01-01 00:00:00\r\n"));
    }

    void workbookReadsBack()
    {
        const QString path = m_dir.filePath(QStringLiteral("ads.xlsx"));
        QString error;
        QVERIFY2(exportAdsFile(path, ExportFormat::Xlsx, m_db, query(), &error), qPrintable(error));
        const QByteArray sheet = unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml"));
        QVERIFY2(!sheet.isEmpty(), "no sheet in the workbook (is unzip installed?)");
        const QMap<QString, Cell> cells = readCells(sheet);
        const QList<Style> styles = readStyles(unzipMember(path, QStringLiteral("xl/styles.xml")));
        // Gives a marker for a cell that is absent, numeric or a formula, so a wrong cell type
        // fails the comparison instead of passing on its value.
        auto text = [&](const QString& ref) {
            const Cell c = cells.value(ref);
            return c.type == QLatin1String("inlineStr") && !c.formula ? c.value : QStringLiteral("<not text>");
        };
        // Accepts only a cell without a type attribute and with a value. The -1 for anything else
        // can't be mistaken for data, as all the expected numbers are positive.
        auto number = [&](const QString& ref) {
            const Cell c = cells.value(ref);
            return c.type.isEmpty() && !c.value.isEmpty() ? c.value.toDouble() : -1.0;
        };
        // Follows the cell's style index to its number format; the serial alone would not show
        // that the cell is displayed as a date.
        auto format = [&](const QString& ref) { return styles.value(cells.value(ref).style).numberFormat; };

        // The heading: captions in bold, frozen above the rows.
        const QStringList captions = {QStringLiteral("ID"),       QStringLiteral("Марка авто"),
                                      QStringLiteral("Цена"),     QStringLiteral("Дата публикации"),
                                      QStringLiteral("Металлик"), QStringLiteral("Время извлечения")};
        for (int c = 0; c < captions.size(); ++c) {
            // The column letter is counted up from A, which is enough for up to 26 columns.
            const QString ref = QChar(u'A' + c) + QStringLiteral("1");
            QCOMPARE(text(ref), captions.at(c));
            QVERIFY2(styles.value(cells.value(ref).style).bold, qPrintable(ref));
        }
        QVERIFY(sheet.contains("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"));
        // Filter buttons on the heading, over every row.
        QVERIFY2(sheet.contains("<autoFilter ref=\"A1:F4\"/>"), sheet.constData());

        // Numbers as numbers, texts as texts (the formula-looking one too), yes/no in Russian.
        QCOMPARE(number(QStringLiteral("A2")), 1.0);
        QCOMPARE(text(QStringLiteral("B2")), QStringLiteral("ВАЗ 2106 \"жигули\""));
        QCOMPARE(number(QStringLiteral("C2")), 1500.5);
        QCOMPARE(text(QStringLiteral("E2")), QStringLiteral("Да"));
        QCOMPARE(text(QStringLiteral("B3")), QStringLiteral("Ока, белая"));
        QCOMPARE(text(QStringLiteral("E3")), QStringLiteral("Нет"));
        QCOMPARE(text(QStringLiteral("B4")), QStringLiteral("=HYPERLINK(\"http://x\")"));
        QVERIFY(!sheet.contains("<f>"));
        // A cell below the heading must not be bold, or the check of the captions would prove
        // nothing about the heading.
        QVERIFY(!styles.value(cells.value(QStringLiteral("B2")).style).bold);

        // Dates and times as date serials with a date format; 1 May 2004 is day 38108.
        QCOMPARE(number(QStringLiteral("D2")), 38108.0);
        QCOMPARE(format(QStringLiteral("D2")), QStringLiteral("dd.mm.yyyy"));
        // 2 May 2004 is day 38109, and 10:30 is 10.5 / 24 = 0.4375 of a day.
        QCOMPARE(number(QStringLiteral("F2")), 38109.4375);
        QCOMPARE(format(QStringLiteral("F2")), QStringLiteral("dd.mm.yyyy hh:mm"));
        // An empty value is no cell; a time before the sheet's calendar stays the text it was.
        QVERIFY(!cells.contains(QStringLiteral("D3")));
        QVERIFY(!cells.contains(QStringLiteral("F3")));
        // Formatted as the date cells are displayed, day first and without seconds, although the
        // CSV keeps the database's form.
        QCOMPARE(text(QStringLiteral("F4")), QStringLiteral("01.01.1899 00:00"));
        // Row 4 holds the last ad, so nothing may follow it.
        QVERIFY(!cells.contains(QStringLiteral("A5")));

        // Widths fitted: the long caption's column is wider than the ID's.
        QRegularExpression col(QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
        QMap<int, double> widths;
        for (const auto& m : col.globalMatch(QString::fromUtf8(sheet)))
            widths[m.captured(1).toInt()] = m.captured(2).toDouble();
        QCOMPARE(widths.size(), 6);
        // The caption in column 4 has 15 characters, which sets the lower bound; the upper one
        // catches a width far too large.
        QVERIFY(widths.value(4) >= 15 && widths.value(4) < 25);
        QVERIFY(widths.value(1) < widths.value(4));
    }

    // Dates read from their text: a real day of the sheet's years is a date
    // serial, any other text stays text.
    void datesFromTheirText()
    {
        // A zone with summer time: 29.03.2009 02:30 is no local time there.
        const QByteArray zone = qgetenv("TZ");
        // A conversion through local time would fail or move by an hour at the gap, so the test
        // sets such a zone itself instead of depending on the machine's. tzset() makes the C
        // library take up the change.
        qputenv("TZ", "Europe/Berlin");
        tzset();
        // A failing QVERIFY returns from the function at once, so the zone is put back by a scope
        // guard. A null value means TZ was not set at all, which differs from set but empty.
        const auto restore = qScopeGuard([&] {
            if (zone.isNull())
                qunsetenv("TZ");
            else
                qputenv("TZ", zone);
            tzset();
        });
        QSqlQuery q(m_db);
        // The ads from init() would otherwise take the first sheet rows.
        QVERIFY(q.exec(QStringLiteral("DELETE FROM tblAd")));
        const QList<std::pair<QString, QString>> dates = {
            // PubDate, AddTime
            {QStringLiteral("2004-02-29"), QStringLiteral("2004-02-29 23:59:00")}, // leap day, last minute
            {QStringLiteral("2003-02-29"), QStringLiteral("2003-02-29 10:00:00")}, // no such day
            {QStringLiteral("2004-13-01"), QStringLiteral("2004-12-31 24:00:00")}, // no such month, hour
            {QStringLiteral("1900-01-01"), QStringLiteral("2009-03-29 02:30:00")}, // first day; a summer-time gap
            {QStringLiteral("2004-04-31"), QStringLiteral("2004-04-30 12:60:00")},
        };
        for (const auto& [pub, add] : dates)
            QVERIFY(q.exec(
                QStringLiteral("INSERT INTO tblAd (Ad, PubDate, AddTime) VALUES ('%1', '%1', '%2')").arg(pub, add)));
        const QString path = m_dir.filePath(QStringLiteral("dates.xlsx"));
        QString error;
        QVERIFY2(exportAdsFile(path, ExportFormat::Xlsx, m_db, query(), &error), qPrintable(error));
        const QMap<QString, Cell> cells = readCells(unzipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")));
        // The prefix keeps a numeric cell apart from a text with the same digits, so one list can
        // check type and value together.
        auto shown = [&](const QString& ref) {
            const Cell c = cells.value(ref);
            return c.type.isEmpty() ? QStringLiteral("serial ") + c.value : c.value;
        };
        // Two entries for each pair above, PubDate then AddTime. 23:59 is 1439 / 1440 of a day,
        // hence 38046.9993; the gap's 02:30 is 2.5 / 24, hence 39901.1042. Impossible dates and
        // times are only rearranged to day first, so month 13 gives "01.13.2004".
        const QStringList expected = {
            QStringLiteral("serial 38046"), QStringLiteral("serial 38046.99930555555"),
            QStringLiteral("29.02.2003"),   QStringLiteral("29.02.2003 10:00"),
            QStringLiteral("01.13.2004"),   QStringLiteral("31.12.2004 24:00"),
            QStringLiteral("serial 1"),     QStringLiteral("serial 39901.10416666666"),
            QStringLiteral("31.04.2004"),   QStringLiteral("30.04.2004 12:60"),
        };
        QStringList actual;
        // Sheet row 1 is the heading, so the first pair stands in row 2.
        for (int r = 2; r < 2 + dates.size(); ++r)
            actual << shown(QStringLiteral("D%1").arg(r)) << shown(QStringLiteral("F%1").arg(r));
        QCOMPARE(actual, expected);
    }

    void failureKeepsTheOldFile_data()
    {
        // The enum travels as an int, which QFETCH can handle without a metatype declared for it.
        QTest::addColumn<int>("format");
        QTest::newRow("xlsx") << int(ExportFormat::Xlsx);
        QTest::newRow("csv-rfc") << int(ExportFormat::CsvRfc);
    }
    void failureKeepsTheOldFile()
    {
        QFETCH(int, format);
        const QString path = m_dir.filePath(QStringLiteral("old.out"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old contents");
        }
        AdQuery bad = query();
        // The extra column makes the query fail, while the target path itself could be written.
        bad.columns << OutColumn{QStringLiteral("Нет"), QStringLiteral("NoSuchColumn"), CellFormat::Text};
        QString error;
        QVERIFY(!exportAdsFile(path, static_cast<ExportFormat>(format), m_db, bad, &error));
        // The message must name the column; case is ignored, since an engine may report the name
        // in another case.
        QVERIFY2(error.contains(QStringLiteral("NoSuchColumn"), Qt::CaseInsensitive), qPrintable(error));
        QCOMPARE(fileBytes(path), QByteArray("old contents"));
        // No scratch file is left beside it.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 adtestdb::onServer() ? QStringList({QStringLiteral("old.out")})
                                      : QStringList({QStringLiteral("ads.sqlite"), QStringLiteral("old.out")}));
    }

    void dialogChoice_data()
    {
        QTest::addColumn<int>("filter"); // index into exportDialogFilters, -1 for none
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("written");
        // The chosen filter decides the format, whatever the name says: the same "/d/ads.csv"
        // gives three different formats in these first rows.
        QTest::newRow("csv") << 0 << "/d/ads.csv" << int(ExportFormat::Csv) << "/d/ads.csv";
        QTest::newRow("rfc csv") << 1 << "/d/ads.csv" << int(ExportFormat::CsvRfc) << "/d/ads.csv";
        // The csv extension is exchanged for xlsx, so the workbook does not end up under a CSV
        // name.
        QTest::newRow("excel under the csv name") << 2 << "/d/ads.csv" << int(ExportFormat::Xlsx) << "/d/ads.xlsx";
        QTest::newRow("excel, no extension") << 2 << "/d/ads" << int(ExportFormat::Xlsx) << "/d/ads.xlsx";
        // Without a filter the extension decides, in either case of letters, and the name is kept
        // as typed.
        QTest::newRow("no filter known: by the name")
            << -1 << "/d/ads.XLSX" << int(ExportFormat::Xlsx) << "/d/ads.XLSX";
        // A missing extension is added, while a foreign one such as .txt is taken as the user's
        // choice and kept.
        QTest::newRow("csv, no extension") << 0 << "/d/ads" << int(ExportFormat::Csv) << "/d/ads.csv";
        QTest::newRow("other extension kept") << 1 << "/d/ads.txt" << int(ExportFormat::CsvRfc) << "/d/ads.txt";
    }
    void dialogChoice()
    {
        QFETCH(int, filter);
        QFETCH(QString, chosen);
        QFETCH(int, format);
        QFETCH(QString, written);
        const QString entry = filter < 0 ? QString() : exportDialogFilters().at(filter);
        const ExportFormat f = exportFormatFromDialog(entry, chosen);
        QCOMPARE(int(f), format);
        // The path is derived from the format found above, in the order a caller needs: first the
        // format, then the name to write.
        QCOMPARE(exportPathFor(f, chosen), written);
    }
};

// The export needs no widgets here, so a core application without a display is enough.
QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
