#pragma once

#include "browser/data/AdRows.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QFontMetricsF;
class QLabel;
class QPainter;
class QPrinter;
class QProgressBar;
class QScrollArea;
class QSqlDatabase;
class QTimer;

// Where a report's rows come from: a list in memory, or the ads of a query
// read a page at a time (so a report of 100,000 ads holds a page of them).
class ReportRows
{
public:
    virtual ~ReportRows() = default;
    virtual int count() const = 0;
    // Rows first .. first + n - 1, formatted; fewer on a failed read.
    virtual QList<QStringList> read(int first, int n) const = 0;
    // Every row's cells of the given columns (in that order), to onRow.
    virtual void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const = 0;
};

// The ad list laid out on paper: a bold heading line with the number of ads,
// the column headings repeated on every page, rows as high as their text, and
// a footer with the time of printing and "Страница p из P". The same painting
// serves the preview, the printer and PDF files.
//
// Column widths fit the paper: numbers, dates, times, yes/no marks and
// telephones are as wide as their widest value in the whole report, text
// columns share the rest and wrap (a word longer than its column breaks). When
// those columns and the narrowest text columns do not fit, the report's font
// shrinks. Pages are laid out on demand, a few rows at a time (layoutMore),
// so a preview shows its first page before the last one is known.
class AdReport
{
public:
    // columns in the order printed and the rows already formatted; widths
    // (the grid's, in pixels) are kept for callers and not used for the paper.
    AdReport(QString heading, QList<OutColumn> columns, QList<int> widths, QList<QStringList> rows,
             QDateTime printedAt = QDateTime::currentDateTime());

    // The ads of query, read as pages are laid out and painted. Returns false
    // with *error filled when the ads cannot be listed.
    static bool fromQuery(const QSqlDatabase& db, const AdQuery& query, const QList<int>& widths,
                          const QString& heading, AdReport* report, QString* error);

    // "Отмеченные объявления (всего n)" for n selected rows, otherwise
    // "Объявления (всего N)".
    static QString headingText(int selected, int total);
    // The question before a report of more than kAskAbove ads.
    static QString bigReportQuestion(int ads, int pages);
    static constexpr int kAskAbove = 1000;

    // Landscape, a quarter of an inch on every side, one copy.
    static void setupPage(QPrinter* printer);

    // Paints every page (or those of the printer's page ranges).
    void print(QPrinter* printer) const;
    // Lays out every page on printer's paper and counts them.
    int pageCount(QPrinter* printer) const;
    // The number of pages from the first few hundred rows, without laying out the rest.
    int estimatePages(QPrinter* printer) const;

    // Lays out up to rows more rows on printer's paper (starting again when
    // the paper changed). True once every page is laid out.
    bool layoutMore(QPrinter* printer, int rows) const;
    // Pages complete so far, and whether they are all.
    int pagesLaidOut(QPrinter* printer) const;
    bool layoutDone(QPrinter* printer) const;
    int rowsLaidOut(QPrinter* printer) const;
    // Paints page (0-based, laid out already) in printer pixels of the paint
    // rectangle; the footer gives the page total once it is known.
    void paintPage(QPainter* painter, QPrinter* printer, int page) const;

    // The left edge of every printed column and the right edge of the last,
    // in printer pixels of the paint rectangle, and the body font's size in
    // points (8 unless the columns made it shrink).
    QList<double> columnEdges(QPrinter* printer) const;
    double bodyPointSize(QPrinter* printer) const;

    const QString& heading() const { return m_heading; }
    const QList<OutColumn>& columns() const { return m_columns; }
    int rowCount() const;
    // The footer's time of printing, in Russian whatever the locale.
    QString printedText() const;

private:
    struct Metrics;
    struct Layout;
    Metrics measure(QPrinter* printer) const;
    Layout& layoutFor(QPrinter* printer) const;
    void layoutRows(Layout& layout, int rows) const;
    // The height a row's wrapped values need in the body font, without the
    // cell padding; at least one line.
    double rowTextHeight(const Metrics& m, const QFontMetricsF& fm, QPaintDevice* device, const QStringList& row) const;

    QString m_heading;
    QList<OutColumn> m_columns;
    QList<int> m_widths;
    std::shared_ptr<const ReportRows> m_rows;
    QDateTime m_printedAt;
    std::shared_ptr<std::vector<std::unique_ptr<Layout>>> m_layout; // by paper; shared by copies
};

// One page of a report at a time, drawn to the width of the window, the whole
// page in the window or at a chosen scale.
class ReportPreview : public QWidget
{
    Q_OBJECT
public:
    ReportPreview(const AdReport* report, QPrinter* printer, QWidget* parent = nullptr);

    // Pages laid out so far (all of them once formatting is done).
    int pageCount() const;
    int currentPage() const { return m_current; } // 1-based; 0 before the first page
    void setCurrentPage(int page);
    void fitToWidth();
    void fitInView();
    void setZoomFactor(double factor); // 1 is the paper's own size on the screen
    void zoomIn();
    void zoomOut();
    // Draws the current page again (after the paper or the layout changed).
    void updatePreview();
    // The current page as drawn.
    QImage pageImage() const { return m_image; }

signals:
    void previewChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Zoom { Width, Page, Custom };
    void render();

    const AdReport* m_report;
    QPrinter* m_printer;
    QScrollArea* m_area;
    QLabel* m_page;
    QImage m_image;
    Zoom m_zoom = Zoom::Width;
    double m_factor = 1;
    int m_current = 0;
};

// The print preview window: the report's pages with the menus "Файл" and
// "Вид", a tool bar, zoom choices and a page counter. Pages are laid out in
// the background with a progress bar; "Остановить форматирование страниц"
// ends that, leaving the pages laid out so far. Opened maximised; it deletes
// itself when closed.
class PrintPreviewWindow : public QMainWindow
{
    Q_OBJECT
public:
    PrintPreviewWindow(AdReport report, QWidget* parent = nullptr);
    ~PrintPreviewWindow() override;

    ReportPreview* preview() const { return m_preview; }
    // Whether pages are still being laid out; stops that.
    bool formatting() const;
    void stopFormatting();
    QPrinter* printer() const { return m_printer.get(); }
    const AdReport& report() const { return m_report; }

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
    void formatSome();

    AdReport m_report;
    std::unique_ptr<QPrinter> m_printer;
    ReportPreview* m_preview;
    QComboBox* m_zoom;
    QLabel* m_page;
    QTimer* m_format;
    QProgressBar* m_progress;
    QAction* m_stop = nullptr;
};
