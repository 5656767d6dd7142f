// The printed report, written to PDF by the painting the preview uses and
// read back as text: heading, footer, page count, headings on every page and
// exactly the rows asked for.
#include "browser/AdRows.h"
#include "browser/PrintAds.h"
#include "AdTestDb.h"

#include <QLabel>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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

} // namespace

class TestPrint : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QSqlDatabase m_db;
    AdQuery m_query;

    QString printToPdf(const AdReport& report, int* pages)
    {
        const QString path = m_dir.filePath(QStringLiteral("report.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        AdReport::setupPage(&printer);
        *pages = report.pageCount(&printer);
        report.print(&printer);
        return path;
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed");
        m_db = adtestdb::open(m_dir.filePath(QStringLiteral("print.sqlite")), QStringLiteral("print"));
        QStringList ads;
        for (int i = 1; i <= 80; ++i) {
            QString text = QStringLiteral("Объявление номер %1").arg(i);
            if (i % 7 == 0)
                text += QStringLiteral(", длинный текст: ") + QStringLiteral("пробег небольшой, ").repeated(8);
            ads << QStringLiteral("'%1', 'Изрук', '2004-05-01', 'ВАЗ %2', %3, 2000, 0, '', NULL")
                       .arg(text).arg(2100 + i).arg(1000 * i);
        }
        QVERIFY(adtestdb::create(m_db, ads));
        m_query.columns = {{QStringLiteral("ID"), QStringLiteral("ID"), CellFormat::Number},
                           {QStringLiteral("Полный текст объявления"), QStringLiteral("Ad"), CellFormat::Text},
                           {QStringLiteral("Марка авто"), QStringLiteral("Model"), CellFormat::Text},
                           {QStringLiteral("Цена"), QStringLiteral("Price"), CellFormat::Number}};
    }

    void allRowsOnSeveralPages()
    {
        AdReport report(QString(), {}, {}, {});
        QString error;
        QVERIFY2(AdReport::fromQuery(m_db, m_query, {40, 300, 80, 60}, AdReport::headingText(0, 80), &report, &error),
                 qPrintable(error));
        int count = 0;
        const QStringList pages = pdfPages(printToPdf(report, &count));
        QVERIFY(count >= 2);
        QCOMPARE(pages.size(), count);
        QString all;
        for (int i = 0; i < pages.size(); ++i) {
            const QString& page = pages.at(i);
            QVERIFY2(page.contains(QStringLiteral("Объявления (всего 80)")), qPrintable(page.left(200)));
            QVERIFY(page.contains(QStringLiteral("Полный текст объявления")));
            QVERIFY(page.contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(count)));
            all += page;
        }
        for (int i = 1; i <= 80; ++i)
            QVERIFY2(all.contains(QStringLiteral("Объявление номер %1").arg(i)), qPrintable(QString::number(i)));
        QVERIFY(all.contains(QStringLiteral("80000")));
    }

    void markedRowsOnly()
    {
        AdQuery q = m_query;
        q.ids = {5, 9};
        AdReport report(QString(), {}, {}, {});
        QString error;
        QVERIFY(AdReport::fromQuery(m_db, q, {40, 300, 80, 60}, AdReport::headingText(2, 80), &report, &error));
        int count = 0;
        const QStringList pages = pdfPages(printToPdf(report, &count));
        QCOMPARE(count, 1);
        QCOMPARE(pages.size(), 1);
        const QString page = pages.first();
        QVERIFY(page.contains(QStringLiteral("Отмеченные объявления (всего 2)")));
        QVERIFY(page.contains(QStringLiteral("Объявление номер 5")));
        QVERIFY(page.contains(QStringLiteral("Объявление номер 9")));
        QCOMPARE(page.count(QStringLiteral("Объявление номер")), 2);
        QVERIFY(page.contains(QStringLiteral("Страница 1 из 1")));
    }

    void previewWindow()
    {
        AdReport report(AdReport::headingText(0, 1), m_query.columns, {40, 300, 80, 60},
                        {{QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("2")}});
        auto* w = new frmPrintPreview(report);
        w->show();
        QCOMPARE(w->windowTitle(), QStringLiteral("Предварительный просмотр"));
        QTRY_COMPARE(w->preview()->pageCount(), 1);
        QCOMPARE(w->printer()->pageLayout().orientation(), QPageLayout::Landscape);
        QCOMPARE(w->printer()->pageLayout().margins(QPageLayout::Inch), QMarginsF(0.25, 0.25, 0.25, 0.25));
        QCOMPARE(w->findChild<QLabel*>(QStringLiteral("lblPage"))->text(), QStringLiteral("Страница 1 из 1"));
        w->close();
    }

    void pageRanges_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ranges");
        QTest::newRow("list and range") << "1-2, 4" << 2;
        QTest::newRow("past the last page") << "3-9" << 0;
        QTest::newRow("not a number") << "два" << 0;
    }
    void pageRanges()
    {
        QFETCH(QString, text);
        QFETCH(int, ranges);
        QCOMPARE(frmPrintPreview::parsePageRanges(text, 5).size(), ranges);
    }
};

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
