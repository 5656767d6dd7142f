// The printed report, written to PDF by the painting the preview uses and
// read back as text: heading, footer, page count, headings on every page and
// exactly the rows asked for.
#include "browser/data/AdRows.h"
#include "browser/widgets/AdReport.h"
#include "browser/widgets/PrintPreviewWindow.h"
#include "browser/widgets/ReportPreview.h"
#include "AdTestDb.h"

#include <QAction>
#include <QLabel>
#include <QPageRanges>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Has pdftotext write to its standard output and cuts the text at the form feeds. One follows each
// page, so the split leaves an empty piece at the end, which is dropped. On a timeout the list is
// empty, and the callers' page counts then fail.
QStringList pdfPages(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The words of a PDF with their boxes in points, page by page (pdftotext -bbox).
struct Word
{
    // Counted from 0 in the order of the pages in the output.
    int page;
    // Just the horizontal extent is kept, since the checks are about columns; both values are
    // measured from the left edge of the paper.
    double xMin, xMax;
    QString text;
};

QList<Word> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000))
        return {};
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    // Matches either the start of a page or a word with its box, so one pass over the output meets
    // both in their order and each word can be given its page.
    static const QRegularExpression word(QStringLiteral(
        "<page |<word xMin=\"([0-9.]+)\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\" yMax=\"[0-9.]+\">([^<]*)</word>"));
    QList<Word> words;
    // Starts before the first page, because each page tag, the first included, adds one.
    int page = -1;
    for (auto it = word.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QLatin1String("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(3);
        text.replace(QLatin1String("&amp;"), QLatin1String("&"));
        words.append({page, m.captured(1).toDouble(), m.captured(2).toDouble(), text});
    }
    return words;
}

} // namespace

// Each test makes an AdReport from a query or from rows given directly, then checks either the PDF
// it prints, through the poppler tools, or the preview window. init() refills the table of 80 ads
// before each of them.
class TestPrint : public QObject
{
    Q_OBJECT
private:
    // One folder serves the whole run, so files stay from one test to the next; init() therefore
    // removes the database file itself.
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    // The four columns of the usual report. Tests that need other rows copy it and change the
    // copy.
    AdQuery m_query;

    // Prints to the same file each time, so the result must be read before the next call. pages
    // gets the count the report itself gives for this printer, to be compared with what is in the
    // PDF.
    QString printToPdf(const AdReport& report, int* pages)
    {
        const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Must come before counting and printing: the paper, its orientation and the margins
        // decide how many rows go on a page.
        AdReport::setupPage(&printer);
        *pages = report.pageCount(&printer);
        report.print(&printer);
        return path;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class, so a machine without the tool
        // reports no failures.
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
    }
    // Each case on a file and on the test run's server (AdTestDb.h).
    void initTestCase_data() { addEngineRows(); }
    void init()
    {
        QFETCH_GLOBAL(bool, server);
        // The flag is set through the returned reference and must be in place before open() is
        // called.
        adtestdb::onServer() = server;
        QFile::remove(m_dir.filePath(QStringLiteral("print.sqlite")));
        m_db = adtestdb::open(m_dir.filePath(QStringLiteral("print.sqlite")), QStringLiteral("print"));
        QStringList ads;
        // The number in each text lets a test look for every single row in the PDF.
        for (int i = 1; i <= 80; ++i) {
            QString text = QStringLiteral("Объявление номер %1").arg(i);
            // Every seventh ad, 11 of the 80, gets a text that needs several lines, so the rows
            // differ in height and the page breaks cannot count on equal ones.
            if (i % 7 == 0)
                text += QStringLiteral(", длинный текст: ") + QStringLiteral("пробег небольшой, ").repeated(8);
            ads << QStringLiteral("'%1', 'Изрук', '2004-05-01', 'ВАЗ %2', %3, 2000, 0, '', NULL")
                       .arg(text)
                       .arg(2100 + i)
                       .arg(1000 * i);
        }
        QVERIFY(adtestdb::create(m_db, ads));
        // The order counts: the widths {40, 300, 80, 60} that the tests pass belong to these
        // columns one by one.
        m_query.columns = {{QStringLiteral("ID"), QStringLiteral("ID"), CellFormat::Number},
                           {QStringLiteral("Полный текст объявления"), QStringLiteral("Ad"), CellFormat::Text},
                           {QStringLiteral("Марка авто"), QStringLiteral("Model"), CellFormat::Text},
                           {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number}};
    }
    void cleanup()
    {
        // The member has to let go of the connection before it is removed by name, as Qt wants no
        // copy in use then. The next init() opens the same name again.
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("print"));
    }

    void allRowsOnSeveralPages()
    {
        AdReport report(QString(), {}, {}, {});
        QString error;
        // Fills the empty report made above. The 0 in the heading means that no ads are marked,
        // which gives the plain title with the total of 80.
        QVERIFY2(AdReport::fromQuery(m_db, m_query, {40, 300, 80, 60}, AdReport::headingText(0, 80), &report, &error),
                 qPrintable(error));
        int count = 0;
        const QStringList pages = pdfPages(printToPdf(report, &count));
        QVERIFY(count >= 2);
        // The count of the layout and the pages really written must agree, or "Страница 1 из N" in
        // the footer would be wrong.
        QCOMPARE(pages.size(), count);
        QString all;
        // The title, the column headings and the footer have to be on each page, not just the
        // first, so every page is checked for itself.
        for (int i = 0; i < pages.size(); ++i) {
            const QString& page = pages.at(i);
            QVERIFY2(page.contains(QStringLiteral("Объявления (всего 80)")), qPrintable(page.left(200)));
            QVERIFY(page.contains(QStringLiteral("Полный текст объявления")));
            QVERIFY(page.contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(count)));
            all += page;
        }
        for (int i = 1; i <= 80; ++i)
            QVERIFY2(all.contains(QStringLiteral("Объявление номер %1").arg(i)), qPrintable(QString::number(i)));
        // The price of the last ad, 1000 * 80, printed without a separator between the thousands.
        QVERIFY(all.contains(QStringLiteral("80000")));
    }

    void markedRowsOnly()
    {
        AdQuery q = m_query;
        // Ids restrict the query to the marked ads; the columns stay as they are.
        q.ids = {5, 9};
        AdReport report(QString(), {}, {}, {});
        QString error;
        // Two of 80 are marked, so the title changes to the one for marked ads and gives 2 as the
        // total, not 80.
        QVERIFY(AdReport::fromQuery(m_db, q, {40, 300, 80, 60}, AdReport::headingText(2, 80), &report, &error));
        int count = 0;
        const QStringList pages = pdfPages(printToPdf(report, &count));
        QCOMPARE(count, 1);
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        QVERIFY(page.contains(QStringLiteral("Отмеченные объявления (всего 2)")));
        QVERIFY(page.contains(QStringLiteral("Объявление номер 5")));
        QVERIFY(page.contains(QStringLiteral("Объявление номер 9")));
        // Finding 5 and 9 does not show that the others are absent; counting the common words
        // does.
        QCOMPARE(page.count(QStringLiteral("Объявление номер")), 2);
        QVERIFY(page.contains(QStringLiteral("Страница 1 из 1")));
    }

    // Many columns on one landscape page: the values of numbers, dates and
    // telephones are printed whole inside their own cells (the boxes of their
    // glyphs, not just the text, lie between the cell's edges), texts wrap.
    void numbersNeverCut_data()
    {
        // How often a block of eight columns is repeated after the ID and the ad text: 2 + 8 *
        // copies gives the 10, 18 and 34 columns of the rows below.
        QTest::addColumn<int>("copies");
        // Whether the body font has to go below 8 points for the columns to fit.
        QTest::addColumn<bool>("smaller");
        QTest::newRow("ten columns at the report's own size") << 1 << false;
        QTest::newRow("eighteen columns, a smaller font") << 2 << true;
        QTest::newRow("thirty-four columns") << 4 << true;
    }
    void numbersNeverCut()
    {
        QFETCH(int, copies);
        QFETCH(bool, smaller);
        // Each width has its own file and connection name, apart from the ones init() opened.
        QSqlDatabase db = adtestdb::open(m_dir.filePath(QStringLiteral("wide%1.sqlite").arg(copies)),
                                         QStringLiteral("wide%1").arg(copies));
        // The closing word occurs nowhere else in the table, so finding it shows that the text was
        // printed to its end.
        const QString longAd = QStringLiteral("Продаю ВАЗ 2107, 98 г.в., пробег 120 тыс. км, цвет синий, гаражное "
                                              "хранение, один хозяин, торг у машины, звонить вечером, конец");
        QStringList ads;
        // The price alternates between a six-digit and a seven-digit number, 15 ads each, so a
        // column has to be wide enough for the longer one.
        for (int i = 0; i < 30; ++i)
            ads << QStringLiteral("'%1 %2', 'Изрук', '2004-05-01', 'ВАЗ 2107', %3, 1998, -1, '(095)123-4567', "
                                  "'2004-03-13 21:05:33'")
                       .arg(longAd)
                       .arg(i)
                       .arg(i % 2 ? 216000 : 6336724);
        QVERIFY(adtestdb::create(db, ads));
        AdQuery q;
        q.columns = {{QStringLiteral("ID"), QStringLiteral("ID"), CellFormat::Number},
                     {QStringLiteral("Полный текст объявления"), QStringLiteral("Ad"), CellFormat::Text}};
        for (int k = 0; k < copies; ++k)
            q.columns +=
                QList<OutColumn>{{QStringLiteral("Издание"), QStringLiteral("Newspaper"), CellFormat::Text},
                                 {QStringLiteral("Дата публикации"), QStringLiteral("PubDate"), CellFormat::Date},
                                 {QStringLiteral("Марка авто"), QStringLiteral("Model"), CellFormat::Text},
                                 {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number},
                                 {QStringLiteral("Год выпуска"), QStringLiteral("Year"), CellFormat::Number},
                                 {QStringLiteral("Металлик"), QStringLiteral("Metallic"), CellFormat::YesNo},
                                 {QStringLiteral("Телефон 1"), QStringLiteral("Phone1"), CellFormat::Text},
                                 {QStringLiteral("Время извлечения"), QStringLiteral("AddTime"), CellFormat::DateTime}};
        AdReport report(QString(), {}, {}, {});
        QString error;
        // No widths are given here, so the report has to work out the columns from their contents.
        QVERIFY2(AdReport::fromQuery(db, q, {}, AdReport::headingText(0, 30), &report, &error), qPrintable(error));
        const QString path = m_dir.filePath(QStringLiteral("wide%1.pdf").arg(copies));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        AdReport::setupPage(&printer);
        report.print(&printer);
        QCOMPARE(report.bodyPointSize(&printer) < 8, smaller);

        // Cell edges in PDF points: the paint rectangle starts at the margin.
        const double toPt = 72.0 / printer.resolution();
        // The column edges are counted from the left margin, the word boxes from the edge of the
        // paper; adding this makes them comparable.
        const double left = printer.pageLayout().paintRectPoints().left();
        const QList<double> edges = report.columnEdges(&printer);
        // Each column begins where the one before it ends, so there is one edge more than there
        // are columns.
        QCOMPARE(edges.size(), q.columns.size() + 1);
        // The last edge must lie within the printable width; half a point is allowed for rounding.
        QVERIFY(edges.last() * toPt <= printer.pageLayout().paintRectPoints().width() + 0.5);
        const QList<Word> words = pdfWords(path);
        QVERIFY(!words.isEmpty());
        // The values as they appear on paper: the dates turned to day.month.year and the time
        // without its seconds, so 21:05:33 is looked for as 21:05.
        const QStringList whole = {"216000", "6336724", "1998", "(095)123-4567", "13.03.2004", "21:05", "01.05.2004"};
        QMap<QString, int> seen;
        for (const Word& w : words) {
            if (!whole.contains(w.text))
                continue;
            ++seen[w.text];
            int column = -1;
            // Finds the column in which the word begins. The small allowance to the left is for
            // the rounding in the tool's output.
            for (int c = 0; c + 1 < edges.size(); ++c)
                if (w.xMin >= left + edges.at(c) * toPt - 0.01 && w.xMin < left + edges.at(c + 1) * toPt)
                    column = c;
            // Columns 0 and 1 are the ID and the ad text, where none of these values belongs. A
            // word outside all the columns keeps -1 and fails here too.
            QVERIFY2(column >= 2, qPrintable(w.text));
            // The word also has to end inside the column it began in, so a value running over into
            // its neighbour is caught.
            QVERIFY2(w.xMax <= left + edges.at(column + 1) * toPt + 0.01,
                     qPrintable(QStringLiteral("%1 ends at %2, its cell at %3")
                                    .arg(w.text)
                                    .arg(w.xMax)
                                    .arg(left + edges.at(column + 1) * toPt)));
        }
        // The loop above passes over any word that is not whole, so a value cut in two would go
        // unnoticed there. The counts catch it: 15 ads for each price and 30 for the rest, once in
        // each copy of the block.
        QCOMPARE(seen.value(QStringLiteral("6336724")), 15 * copies);
        QCOMPARE(seen.value(QStringLiteral("216000")), 15 * copies);
        QCOMPARE(seen.value(QStringLiteral("(095)123-4567")), 30 * copies);
        QCOMPARE(seen.value(QStringLiteral("21:05")), 30 * copies);
        // The ad text is printed in full, wrapped in its column.
        int ends = 0;
        for (const Word& w : words)
            ends += w.text == QStringLiteral("конец");
        // Not multiplied by copies, because the ad text has a single column however often the
        // block is repeated.
        QCOMPARE(ends, 30);
        db.close();
    }

    // Headings break between words; the colour prints as its swatch; a
    // price in the grid's locale; a short column only as wide as it needs.
    void headingsSwatchesAndNarrowColumns()
    {
        QSqlDatabase db = adtestdb::open(m_dir.filePath(QStringLiteral("look.sqlite")), QStringLiteral("look"));
        QStringList ads;
        // Twelve repeats make the text far longer than a line, so its column has a use for all the
        // width the others leave.
        for (int i = 0; i < 3; ++i)
            ads << QStringLiteral("'Продаю ВАЗ 2107, ") + QStringLiteral("хорошее состояние, ").repeated(12) +
                       QStringLiteral("', 'Изрук', '2004-05-01', 'ВАЗ 2107', 312.39, 1998, 0, '', NULL");
        QVERIFY(adtestdb::create(db, ads));
        // The table made above has none of these three columns, so they are added first and then
        // filled for all three ads at once.
        for (const char* sql : {"ALTER TABLE tblAd ADD PriceCurrency VARCHAR(10)",
                                "ALTER TABLE tblAd ADD Distance REAL", "ALTER TABLE tblAd ADD ColorExample REAL",
                                "UPDATE tblAd SET PriceCurrency = 'у.е.', Distance = 117000, ColorExample = 3177246"})
            QVERIFY2(adtestdb::exec(db, QString::fromUtf8(sql)), sql);
        AdQuery q;
        q.columns = {{QStringLiteral("Газета"), QStringLiteral("Newspaper"), CellFormat::Text},
                     {QStringLiteral("Дата публикации"), QStringLiteral("PubDate"), CellFormat::Date},
                     {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number},
                     {QStringLiteral("Валюта цены"), QStringLiteral("PriceCurrency"), CellFormat::Text},
                     {QStringLiteral("Пробег"), QStringLiteral("Distance"), CellFormat::Number},
                     {QStringLiteral("Пример цвета"), QStringLiteral("ColorExample"), CellFormat::Number},
                     {QStringLiteral("Полный текст объявления"), QStringLiteral("Ad"), CellFormat::Text}};
        // The Russian locale writes the decimal point as a comma, so 312.39 is looked for as
        // 312,39.
        q.locale = QLocale(QLocale::Russian, QLocale::Russia);
        AdReport report(QString(), {}, {}, {});
        QString error;
        QVERIFY2(AdReport::fromQuery(db, q, {}, AdReport::headingText(0, 3), &report, &error), qPrintable(error));
        int pages = 0;
        const QString pdf = printToPdf(report, &pages);
        QStringList words;
        for (const Word& w : pdfWords(pdf))
            words << w.text;
        // Each part of a heading must be found as a word of its own. A heading broken inside a
        // word, or a number split over two lines, would give pieces that match nothing here.
        for (const char* whole :
             {"Газета", "Дата", "публикации", "Валюта", "цены", "Пробег", "Пример", "цвета", "312,39", "117000"})
            QVERIFY2(words.contains(QString::fromUtf8(whole)), whole);
        QVERIFY2(!words.contains(QStringLiteral("3177246")), "the colour printed as its number");

        // The swatch is there, in the colour the grid shows (red in the low byte).
        const QString png = m_dir.filePath(QStringLiteral("look"));
        // Draws the first page at 50 dots per inch. The tool adds the extension to the name
        // itself, so the image is loaded with ".png" appended.
        QProcess render;
        render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("50"),
                                                  QStringLiteral("-singlefile"), pdf, png});
        QVERIFY(render.waitForFinished(30000));
        const QImage page(png + QStringLiteral(".png"));
        QVERIFY(!page.isNull());
        // 3177246 is 0x307B1E. With red in the low byte that is red 0x1E, green 0x7B and blue
        // 0x30. Each may be off by up to 7, since drawing and scaling can shift a shade a little.
        int swatch = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                const QColor c = page.pixelColor(x, y);
                swatch +=
                    std::abs(c.red() - 0x1E) < 8 && std::abs(c.green() - 0x7B) < 8 && std::abs(c.blue() - 0x30) < 8;
            }
        // A real swatch covers an area even at this low resolution; a few stray pixels of a
        // similar shade are not enough.
        QVERIFY2(swatch > 30, qPrintable(QString::number(swatch)));

        // The newspaper's column is about as wide as its heading; the ad text has the rest.
        QPrinter printer(QPrinter::HighResolution);
        AdReport::setupPage(&printer);
        // The edges are in the printer's own pixels, so the page width below is taken at the same
        // resolution.
        const QList<double> edges = report.columnEdges(&printer);
        const double pageW = printer.pageLayout().paintRectPixels(printer.resolution()).width();
        // Less than a twentieth of the page for the newspaper, whose heading and values are single
        // short words.
        QVERIFY2(edges.at(1) - edges.at(0) < pageW / 20,
                 qPrintable(QString::number((edges.at(1) - edges.at(0)) / pageW)));
        // Edges 6 and 7 enclose the seventh and last column, the ad text, which must get more than
        // half the page.
        QVERIFY(edges.at(7) - edges.at(6) > pageW / 2);
        db.close();
    }

    void footerDateInRussian()
    {
        const QLocale before;
        // With the plain C locale as the default, month names would come out in English, so a
        // Russian date shows that the footer does not follow the default.
        QLocale::setDefault(QLocale::c());
        // The time of printing is passed in, so the text can be compared exactly. The hour and
        // minute of one digit show the leading zeros.
        AdReport report(QString(), m_query.columns, {}, {}, QDateTime(QDate(2026, 12, 19), QTime(7, 8)));
        QCOMPARE(report.printedText(), QStringLiteral("19 декабря 2026 г. 07:08"));
        // The default locale belongs to the whole process, so it is put back for the tests that
        // follow.
        QLocale::setDefault(before);
    }

    void previewWindow()
    {
        // Title, columns, widths and one row are given directly, so the window is tested without a
        // query.
        AdReport report(AdReport::headingText(0, 1), m_query.columns, {40, 300, 80, 60},
                        {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("2")}});
        auto* w = new PrintPreviewWindow(report);
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("Предварительный просмотр"));
        // The pages are laid out while the event loop runs, so the count and the end of the work
        // are waited for.
        QTRY_COMPARE(w->preview()->pageCount(), 1);
        QTRY_VERIFY(!w->formatting());
        QCOMPARE(w->preview()->currentPage(), 1);
        QVERIFY(!w->preview()->pageImage().isNull());
        QCOMPARE(w->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(w->printer()->pageLayout().margins(QPageLayout::Inch), QMarginsF(0.25, 0.25, 0.25, 0.25));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblPage"))->text(), QStringLiteral("Страница 1 из 1"));
        w->close();
    }

    // A long report is laid out while the window is open; stopping keeps
    // the pages laid out so far and lays out no more.
    void stopFormatting()
    {
        // So many rows that the layout cannot be over by the time the checks after show() are
        // made.
        QList<QStringList> rows;
        for (int i = 1; i <= 100000; ++i)
            rows << QStringList{QString::number(i), QStringLiteral("Объявление %1, длинный текст объявления").arg(i),
                                QStringLiteral("ВАЗ"), QString::number(i * 10)};
        auto* w = new PrintPreviewWindow(AdReport(AdReport::headingText(0, 100000), m_query.columns, {}, rows));
        w->show();
        // No events are processed since show(), so the first page must have been laid out and
        // drawn within it, with the rest still to come.
        QVERIFY(w->formatting());
        QVERIFY(w->preview()->pageCount() >= 1);
        QCOMPARE(w->preview()->currentPage(), 1);
        QVERIFY(!w->preview()->pageImage().isNull()); // the first page before the last is known
        auto* stop = w->findChild<QAction*>(QStringLiteral("actStop"));
        QVERIFY(stop && stop->isEnabled());
        // The action works at once: formatting is over when trigger() returns, and the action
        // turns itself off as there is nothing left to stop.
        stop->trigger();
        QVERIFY(!w->formatting());
        QVERIFY(!stop->isEnabled());
        const int pages = w->preview()->pageCount();
        // Gives the event loop time to run a step of the layout that might still be waiting; the
        // number of pages must not grow.
        QTest::qWait(200);
        QCOMPARE(w->preview()->pageCount(), pages);
        // The last page laid out before the stop can still be reached, and the label takes the
        // pages so far as the total.
        w->preview()->setCurrentPage(pages);
        QCOMPARE(w->preview()->currentPage(), pages);
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblPage"))->text(),
                 QStringLiteral("Страница %1 из %1").arg(pages));
        // Printing on other paper lays that out on its own; the preview keeps its pages.
        QPrinter other(QPrinter::ScreenResolution);
        other.setOutputFormat(QPrinter::PdfFormat);
        other.setOutputFileName(m_dir.filePath(QStringLiteral("other.pdf")));
        AdReport::setupPage(&other);
        // Printing is limited to the first page, which keeps the output short.
        other.setPageRanges(QPageRanges::fromString(QStringLiteral("1")));
        w->report().print(&other);
        QCOMPARE(w->preview()->pageCount(), pages);
        // The report still knows that the layout for the preview's printer was broken off;
        // printing on the other one must not mark it as finished.
        QVERIFY(!w->report().layoutDone(w->printer()));
        w->close();
    }

    void pageRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ranges");
        // Two entries, pages 1 to 2 and page 4, with the space after the comma allowed.
        QTest::newRow("list and range") << "1-2, 4" << 2;
        // The document has 5 pages. A range that goes past the end is refused as a whole and not
        // shortened to 3-5.
        QTest::newRow("past the last page") << "3-9" << 0;
        QTest::newRow("not a number") << "два" << 0;
    }
    void pageRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, ranges);
        // The second argument is the number of the last page. An input that cannot be used gives
        // an empty result, so its size is 0.
        QCOMPARE(PrintPreviewWindow::parsePageRanges(text, 5).size(), ranges);
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
