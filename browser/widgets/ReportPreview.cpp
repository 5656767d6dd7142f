/*
 * Shows one page of the report at a time as a picture in a scroll area. Changes of page or zoom,
 * and resizes in a fitting mode, end in render(), which paints the page into an image and emits
 * previewChanged. Pages count from 1 here, with 0 for nothing to show, while paintPage counts from
 * 0. The report and the printer are borrowed and must outlive any painting.
 */
#include "browser/widgets/ReportPreview.h"

#include "browser/widgets/AdReport.h"

#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ReportPreview::ReportPreview(const AdReport* report, QPrinter* printer, QWidget* parent)
    : QWidget(parent), m_report(report), m_printer(printer)
{
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("scrPage"));
    m_area->setAlignment(Qt::AlignCenter);
    m_area->setBackgroundRole(QPalette::Dark);
    m_page = new QLabel;
    m_page->setObjectName(QStringLiteral("imgPage"));
    m_area->setWidget(m_page);
    box->addWidget(m_area);
}

int ReportPreview::pageCount() const
{
    return m_report->pagesLaidOut(m_printer);
}

void ReportPreview::setCurrentPage(int page)
{
    const int n = pageCount();
    // With 7 pages, 9 becomes 7 and -2 becomes 1.
    page = n == 0 ? 0 : std::clamp(page, 1, n);
    if (page == m_current)
        return;
    m_current = page;
    render();
}

void ReportPreview::fitToWidth()
{
    m_zoom = Zoom::Width;
    render();
}

void ReportPreview::fitInView()
{
    m_zoom = Zoom::Page;
    render();
}

void ReportPreview::setZoomFactor(double factor)
{
    m_zoom = Zoom::Custom;
    m_factor = std::clamp(factor, 0.1, 8.0);
    render();
}

void ReportPreview::zoomIn()
{
    // In a fitting mode the current factor is worked out from the picture. Paper 595 points wide
    // is about 793 pixels at 96 dpi, so a picture of 397 means about 0.5.
    const double now =
        m_zoom == Zoom::Custom
            ? m_factor
            : m_image.width() / std::max(1.0, m_printer->pageLayout().fullRectPoints().width() * logicalDpiX() / 72.0);
    setZoomFactor(now * 1.25);
}

void ReportPreview::zoomOut()
{
    const double now =
        m_zoom == Zoom::Custom
            ? m_factor
            : m_image.width() / std::max(1.0, m_printer->pageLayout().fullRectPoints().width() * logicalDpiX() / 72.0);
    setZoomFactor(now / 1.25);
}

void ReportPreview::updatePreview()
{
    // Selects the first page once there is one; the next step pulls the number back when a new
    // layout has fewer pages.
    if (m_current == 0 && pageCount() > 0)
        m_current = 1;
    m_current = std::min(m_current, pageCount());
    render();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_zoom != Zoom::Custom)
        render();
}

void ReportPreview::render()
{
    if (m_current < 1 || m_current > pageCount()) {
        m_image = QImage();
        m_page->clear();
        emit previewChanged();
        return;
    }
    const int dpi = m_printer->resolution();
    const QRectF paper = m_printer->pageLayout().fullRectPixels(dpi);
    const QRectF paint = m_printer->pageLayout().paintRectPixels(dpi);
    // The paper's size on the screen at 100 %.
    const double screenW = paper.width() * logicalDpiX() / dpi;
    // From printer pixels to screen pixels: 96 dpi against 1200 gives 0.08 at 100 %.
    double scale = m_factor * screenW / paper.width();
    const QSize room = m_area->viewport()->size() - QSize(24, 24);
    if (m_zoom == Zoom::Width)
        scale = room.width() / paper.width();
    else if (m_zoom == Zoom::Page)
        scale = std::min(room.width() / paper.width(), room.height() / paper.height());
    // Keeps the scale positive when the window is smaller than the margin.
    scale = std::max(scale, 0.02);
    QImage image(std::max(1, qRound(paper.width() * scale)), std::max(1, qRound(paper.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    // Gives the image the printer's resolution, so that fonts sized in points match the printer's
    // pixels before scaling.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        // Comes after the scaling, so the margin offset is in printer pixels.
        p.translate(paint.topLeft());
        m_report->paintPage(&p, m_printer, m_current - 1);
    }
    m_image = image;
    m_page->setPixmap(QPixmap::fromImage(image));
    m_page->resize(image.size());
    emit previewChanged();
}
