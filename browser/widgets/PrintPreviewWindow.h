#pragma once

#include "browser/widgets/AdReport.h"

#include <QList>
#include <QMainWindow>

#include <memory>
#include <utility>

class QAction;
class QComboBox;
class QLabel;
class QPrinter;
class QProgressBar;
class QTimer;
class ReportPreview;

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
