/*
 * Hosts a ReportPreview over a report and a printer that the window owns, and lays the pages out
 * in short slices driven by a timer, so that the window answers between them. The preview, the
 * page label and the progress bar all read the progress of that one report for that one printer.
 * Page setup changes this printer and begins the layout again. Printing uses a second, temporary
 * printer that takes over only the page layout.
 */
#include "browser/widgets/PrintPreviewWindow.h"

#include "browser/widgets/ReportPreview.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QMenuBar>
#include <QPageRanges>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

#include <algorithm>

PrintPreviewWindow::PrintPreviewWindow(AdReport report, QWidget* parent)
    : QMainWindow(parent), m_report(std::move(report)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Предварительный просмотр"));
    AdReport::setupPage(m_printer.get());
    // The preview keeps plain pointers to both members. As a child widget it is destroyed after
    // them, so its destructor must not use either.
    m_preview = new ReportPreview(&m_report, m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    setCentralWidget(m_preview);

    // The window owns each action and is the receiver of its signal, so the slot may be a member
    // function or a lambda.
    auto action = [this](const QString& name, const QString& text, const QString& tip, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* print = action(QStringLiteral("actPrint"), tr("Печать"), tr("Печатать"), &PrintPreviewWindow::printAll);
    QAction* some = action(QStringLiteral("actPrintSome"), tr("Печать некоторых страниц"),
                           tr("Печать некоторых страниц"), &PrintPreviewWindow::printSome);
    QAction* current = action(QStringLiteral("actPrintCurrent"), tr("Печать текущей страницы"),
                              tr("Печать текущей страницы"), &PrintPreviewWindow::printCurrent);
    QAction* setup = action(QStringLiteral("actPageSetup"), tr("Параметры страницы"), tr("Параметры страницы"),
                            &PrintPreviewWindow::pageSetup);
    QAction* exit = action(QStringLiteral("actExit"), tr("Выход"), tr("Выход"), &PrintPreviewWindow::close);
    QAction* zoomIn =
        action(QStringLiteral("actZoomIn"), tr("Увеличить"), tr("Увеличить"), [this] { m_preview->zoomIn(); });
    QAction* zoomOut =
        action(QStringLiteral("actZoomOut"), tr("Уменьшить"), tr("Уменьшить"), [this] { m_preview->zoomOut(); });
    QAction* fit = action(QStringLiteral("actFit"), tr("Уместить в окне"), tr("Уместить в окне"),
                          [this] { m_preview->fitInView(); });
    QAction* firstPage = action(QStringLiteral("actFirstPage"), tr("Первая страница"), tr("Первая страница"),
                                [this] { m_preview->setCurrentPage(1); });
    // The page may step outside the range here, as setCurrentPage clamps it.
    QAction* prevPage = action(QStringLiteral("actPrevPage"), tr("Предыдущая страница"), tr("Предыдущая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    QAction* nextPage = action(QStringLiteral("actNextPage"), tr("Следующая страница"), tr("Следующая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    QAction* lastPage = action(QStringLiteral("actLastPage"), tr("Последняя страница"), tr("Последняя страница"),
                               [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    QAction* stop = action(QStringLiteral("actStop"), tr("Остановить форматирование страниц"),
                           tr("Остановить форматирование страниц"), &PrintPreviewWindow::stopFormatting);
    // Kept as a member because the end of the layout disables it and a page setup enables it
    // again.
    m_stop = stop;

    QMenu* file = menuBar()->addMenu(tr("Файл"));
    file->setObjectName(QStringLiteral("mnuFile"));
    file->addAction(print);
    file->addAction(some);
    file->addAction(current);
    file->addAction(setup);
    file->addSeparator();
    file->addAction(exit);
    QMenu* view = menuBar()->addMenu(tr("Вид"));
    view->setObjectName(QStringLiteral("mnuView"));
    view->addAction(zoomIn);
    view->addAction(zoomOut);
    view->addAction(fit);
    view->addSeparator();
    view->addAction(firstPage);
    view->addAction(prevPage);
    view->addAction(nextPage);
    view->addAction(lastPage);

    QToolBar* bar = addToolBar(tr("Вид"));
    bar->setObjectName(QStringLiteral("tlbPreview"));
    bar->setMovable(false);
    bar->addAction(print);
    bar->addSeparator();
    bar->addAction(zoomIn);
    bar->addAction(zoomOut);
    bar->addAction(fit);
    m_zoom = new QComboBox(bar);
    m_zoom->setObjectName(QStringLiteral("cboZoom"));
    m_zoom->setToolTip(tr("Масштаб"));
    m_zoom->addItem(tr("По ширине"));
    m_zoom->addItem(tr("Наилучший размер"));
    // The percentage travels as item data. The two fitting entries before these have none, and
    // zoomChosen tells them by their index, so they must stay first.
    for (int percent : {25, 50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    bar->addWidget(m_zoom);
    // The activated signal comes only from the user's choice, so setCurrentIndex below does not
    // trigger a zoom.
    connect(m_zoom, &QComboBox::activated, this, &PrintPreviewWindow::zoomChosen);
    bar->addSeparator();
    bar->addAction(firstPage);
    bar->addAction(prevPage);
    m_page = new QLabel(bar);
    m_page->setObjectName(QStringLiteral("lblPage"));
    m_page->setToolTip(tr("Текущая страницы"));
    m_page->setContentsMargins(6, 0, 6, 0);
    bar->addWidget(m_page);
    bar->addAction(nextPage);
    bar->addAction(lastPage);
    bar->addSeparator();
    bar->addAction(stop);
    connect(m_preview, &ReportPreview::previewChanged, this, &PrintPreviewWindow::updatePageLabel);

    // Pages are laid out a slice at a time between events; the first one is
    // shown as soon as it is complete.
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("prgFormat"));
    // At least 1, since a range of 0 to 0 would turn the bar into a busy indicator for an empty
    // report.
    m_progress->setRange(0, std::max(1, m_report.rowCount()));
    m_progress->setFormat(tr("Форматирование страниц: %p%"));
    m_progress->setMaximumWidth(260);
    statusBar()->addPermanentWidget(m_progress);
    m_format = new QTimer(this);
    // With an interval of zero the timer fires again as soon as the pending events are handled.
    m_format->setInterval(0);
    connect(m_format, &QTimer::timeout, this, &PrintPreviewWindow::formatSome);
    m_zoom->setCurrentIndex(0);
    // The first slice runs at once and uses the timer, the stop action, the progress bar and the
    // label, so all of them must exist by now. A short report may be finished here and never start
    // the timer.
    formatSome();
    if (!m_report.layoutDone(m_printer.get()))
        m_format->start();
}

bool PrintPreviewWindow::formatting() const
{
    // The running timer is the only record that layout is in progress.
    return m_format->isActive();
}

void PrintPreviewWindow::stopFormatting()
{
    // Stopped before the label is updated, because the label shows its ellipsis for as long as the
    // timer runs.
    m_format->stop();
    m_stop->setEnabled(false);
    m_progress->hide();
    updatePageLabel();
}

void PrintPreviewWindow::formatSome()
{
    QPrinter* printer = m_printer.get();
    // Remembered to notice the slice that completes the first page. The preview is redrawn then
    // and once more at the end, not after the slices in between.
    const int before = m_report.pagesLaidOut(printer);
    QElapsedTimer slice;
    slice.start();
    bool done = m_report.layoutDone(printer);
    // About a twentieth of a second at a time keeps the window responsive.
    while (!done && slice.elapsed() < 50)
        done = m_report.layoutMore(printer, 64);
    m_progress->setValue(m_report.rowsLaidOut(printer));
    if (done) {
        m_format->stop();
        m_stop->setEnabled(false);
        m_progress->hide();
        m_preview->updatePreview(); // the footer now has the page total
    } else if (before == 0 && m_report.pagesLaidOut(printer) > 0) {
        m_preview->updatePreview();
    }
    updatePageLabel();
}

PrintPreviewWindow::~PrintPreviewWindow() = default;

void PrintPreviewWindow::updatePageLabel()
{
    // "Страница \p из \P" of the preview's page counter; while pages are
    // laid out the total is the count so far.
    const QString more = formatting() ? QStringLiteral("…") : QString();
    m_page->setText(tr("Страница %1 из %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()) + more);
}

void PrintPreviewWindow::zoomChosen(int index)
{
    if (index == 0) {
        m_preview->fitToWidth();
    } else if (index == 1) {
        m_preview->fitInView();
    } else {
        // The entry "50%" carries 50 and gives a factor of 0.5.
        m_preview->setZoomFactor(m_zoom->itemData(index).toInt() / 100.0);
    }
}

// All or nothing: one bad part empties the whole result. With 10 pages "1-3, 5" gives (1,3) and
// (5,5), while "5-3" or "12" gives nothing. Both commas and semicolons separate, and doubled ones
// are skipped. A number too large for an int converts to 0 and so fails the range check.
QList<std::pair<int, int>> PrintPreviewWindow::parsePageRanges(const QString& text, int pageCount)
{
    QList<std::pair<int, int>> out;
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return {};
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        if (from < 1 || to < from || to > pageCount)
            return {};
        out.append({from, to});
    }
    return out;
}

void PrintPreviewWindow::printRanges(const QList<std::pair<int, int>>& ranges)
{
    // A printer of its own, so that what the user picks in the dialog does not alter m_printer, on
    // which the previewed layout depends.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_printer->pageLayout());
    QPrintDialog dialog(&printer, this);
    // The pages are already chosen by the caller, so the dialog does not offer a range.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPageRanges pr;
    for (const auto& [from, to] : ranges)
        pr.addRange(from, to);
    // Set after the dialog, so that the caller's choice replaces any range left there. An empty
    // list leaves the ranges empty, which is how printAll asks for the whole report.
    printer.setPageRanges(pr);
    m_report.print(&printer);
}

void PrintPreviewWindow::printAll()
{
    printRanges({});
}

void PrintPreviewWindow::printCurrent()
{
    const int page = m_preview->currentPage();
    printRanges({{page, page}});
}

void PrintPreviewWindow::printSome()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Печать некоторых страниц"));
    dialog.setLabelText(tr("Укажите номера страниц"));
    dialog.setOkButtonText(tr("ОК"));
    dialog.setCancelButtonText(tr("Отмена"));
    dialog.setTextValue(QStringLiteral("1-%1").arg(m_preview->pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The count is read again because the dialog's event loop lets the timer lay out more pages
    // meanwhile.
    const auto ranges = parsePageRanges(dialog.textValue(), m_preview->pageCount());
    // Text that does not parse must stop here: printRanges would take the empty list as a request
    // for all pages.
    if (!ranges.isEmpty())
        printRanges(ranges);
}

void PrintPreviewWindow::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // New paper: laid out again from the first row.
    m_progress->setValue(0);
    // Shown and enabled before formatSome, which hides and disables them again if one slice
    // completes the layout.
    m_progress->show();
    m_stop->setEnabled(true);
    formatSome();
    m_preview->setCurrentPage(1);
    // setCurrentPage does nothing when page 1 was already current, so the redraw on the new paper
    // is asked for separately.
    m_preview->updatePreview();
    if (!m_report.layoutDone(m_printer.get()))
        m_format->start();
}
