#pragma once

#include <QImage>
#include <QWidget>

class AdReport;
class QLabel;
class QPrinter;
class QScrollArea;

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
