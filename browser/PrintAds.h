#pragma once

#include "browser/AdRows.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QComboBox;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QSqlDatabase;

// The ad list laid out on paper: a bold heading line with the number of ads,
// the column headings repeated on every page, rows as high as their text, and
// a footer with the time of printing and "Страница p из P". The same painting
// serves the preview, the printer and PDF files.
class AdReport
{
public:
    // columns and widths (grid pixels, shared out over the page width) in the
    // order printed; rows already formatted.
    AdReport(QString heading, QList<OutColumn> columns, QList<int> widths, QList<QStringList> rows,
             QDateTime printedAt = QDateTime::currentDateTime());

    // Reads the rows of query. Returns false with *error filled when that fails.
    static bool fromQuery(const QSqlDatabase& db, const AdQuery& query, const QList<int>& widths,
                          const QString& heading, AdReport* report, QString* error);

    // "Отмеченные объявления (всего n)" for n selected rows, otherwise
    // "Объявления (всего N)".
    static QString headingText(int selected, int total);

    // Landscape, a quarter of an inch on every side, one copy.
    static void setupPage(QPrinter* printer);

    // Paints every page (or those of the printer's page ranges).
    void print(QPrinter* printer) const;
    int pageCount(QPrinter* printer) const;

    const QString& heading() const { return m_heading; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }

private:
    struct Page
    {
        int first;
        int last; // end-exclusive
    };
    struct Metrics;
    Metrics measure(QPrinter* printer) const;
    QList<Page> paginate(QPrinter* printer, const Metrics& m) const;

    QString m_heading;
    QList<OutColumn> m_columns;
    QList<int> m_widths;
    QList<QStringList> m_rows;
    QDateTime m_printedAt;
};

// The print preview window: the report's pages with the menus "Файл" and
// "Вид", a tool bar, zoom choices and a page counter. Opened maximised; it
// deletes itself when closed.
class frmPrintPreview : public QMainWindow
{
    Q_OBJECT
public:
    frmPrintPreview(AdReport report, QWidget* parent = nullptr);
    ~frmPrintPreview() override;

    QPrintPreviewWidget* preview() const { return m_preview; }
    QPrinter* printer() const { return m_printer.get(); }

    // "1-3, 5" as page ranges within 1..pageCount; empty when it does not read.
    static QList<std::pair<int, int>> parsePageRanges(const QString& text, int pageCount);

private:
    void printAll();
    void printSome();
    void printCurrent();
    void printRanges(const QList<std::pair<int, int>>& ranges);
    void pageSetup();
    void updatePageLabel();
    void zoomChosen(int index);

    AdReport m_report;
    std::unique_ptr<QPrinter> m_printer;
    QPrintPreviewWidget* m_preview;
    QComboBox* m_zoom;
    QLabel* m_page;
};
