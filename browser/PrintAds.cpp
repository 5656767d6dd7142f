#include "browser/PrintAds.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPageRanges>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>

namespace {

QFont reportFont(double points, bool bold)
{
    QFont f(QStringLiteral("Arial CYR"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

constexpr int kTextFlags = Qt::TextWordWrap | Qt::AlignTop;

} // namespace

struct AdReport::Metrics
{
    QRectF page; // the printable area, in device pixels from its own top left
    QFont headingFont, headFont, bodyFont, footerFont;
    QList<double> x;      // left edge of each column; one more entry for the right edge
    double pad = 0;       // inner cell margin
    double headingH = 0;  // the report's heading line
    double footerH = 0;
    double headRowH = 0;  // the column headings
    QList<double> rowH;
};

AdReport::AdReport(QString heading, QList<OutColumn> columns, QList<int> widths, QList<QStringList> rows,
                   QDateTime printedAt)
    : m_heading(std::move(heading)), m_columns(std::move(columns)), m_widths(std::move(widths)),
      m_rows(std::move(rows)), m_printedAt(std::move(printedAt))
{
    while (m_widths.size() < m_columns.size())
        m_widths << 100;
}

bool AdReport::fromQuery(const QSqlDatabase& db, const AdQuery& query, const QList<int>& widths,
                         const QString& heading, AdReport* report, QString* error)
{
    QList<QStringList> rows;
    if (!ReadAdRows(db, query, [&rows](const QStringList& r) { rows << r; return true; }, error))
        return false;
    *report = AdReport(heading, query.columns, widths, std::move(rows));
    return true;
}

QString AdReport::headingText(int selected, int total)
{
    if (selected >= 1)
        return QStringLiteral("Отмеченные объявления (всего %1)").arg(selected);
    return QStringLiteral("Объявления (всего %1)").arg(total);
}

void AdReport::setupPage(QPrinter* printer)
{
    printer->setPageOrientation(QPageLayout::Landscape);
    // 360 twips: a quarter of an inch.
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer->setCopyCount(1);
}

QList<AdReport::Page> AdReport::paginate(QPrinter*, const Metrics& m) const
{
    QList<Page> pages;
    const double avail = std::max(1.0, m.page.height() - m.headingH - m.footerH - m.headRowH);
    int first = 0;
    double used = 0;
    for (int i = 0; i < m_rows.size(); ++i) {
        const double h = std::min(m.rowH.at(i), avail);
        if (i > first && used + h > avail) {
            pages.append({first, i});
            first = i;
            used = 0;
        }
        used += h;
    }
    pages.append({first, static_cast<int>(m_rows.size())});
    return pages;
}

AdReport::Metrics AdReport::measure(QPrinter* printer) const
{
    Metrics m;
    m.page = printer->pageLayout().paintRectPixels(printer->resolution());
    m.page.moveTo(0, 0);
    m.headingFont = reportFont(10, true);
    m.headFont = reportFont(8, true);
    m.bodyFont = reportFont(8, false);
    m.footerFont = reportFont(8, false);
    const QFontMetricsF headingFm(m.headingFont, printer), headFm(m.headFont, printer), bodyFm(m.bodyFont, printer),
        footFm(m.footerFont, printer);
    m.pad = bodyFm.height() * 0.2;
    m.headingH = headingFm.height() * 1.6;
    m.footerH = footFm.height() * 1.6;

    double total = 0;
    for (int i = 0; i < m_columns.size(); ++i)
        total += std::max(1, m_widths.at(i));
    double x = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        m.x << x;
        x += m.page.width() * std::max(1, m_widths.at(i)) / std::max(1.0, total);
    }
    m.x << m.page.width();

    auto cellHeight = [&](const QFontMetricsF& fm, int col, const QString& text) {
        const double w = std::max(1.0, m.x.at(col + 1) - m.x.at(col) - 2 * m.pad);
        return fm.boundingRect(QRectF(0, 0, w, 1e6), kTextFlags, text).height() + 2 * m.pad;
    };
    m.headRowH = bodyFm.height() + 2 * m.pad;
    for (int c = 0; c < m_columns.size(); ++c)
        m.headRowH = std::max(m.headRowH, cellHeight(headFm, c, m_columns.at(c).caption));
    for (const QStringList& row : m_rows) {
        double h = bodyFm.height() + 2 * m.pad;
        for (int c = 0; c < m_columns.size() && c < row.size(); ++c)
            if (!row.at(c).isEmpty())
                h = std::max(h, cellHeight(bodyFm, c, row.at(c)));
        m.rowH << h;
    }

    return m;
}

int AdReport::pageCount(QPrinter* printer) const
{
    return static_cast<int>(paginate(printer, measure(printer)).size());
}

void AdReport::print(QPrinter* printer) const
{
    const Metrics m = measure(printer);
    const QList<Page> pages = paginate(printer, m);
    const QPageRanges ranges = printer->pageRanges();
    const QString printed = QLocale::system().toString(m_printedAt, QLocale::ShortFormat);
    const QPen grid(QColor(128, 128, 128), 0);

    QPainter p;
    if (!p.begin(printer))
        return;
    bool firstPainted = true;
    for (int pi = 0; pi < pages.size(); ++pi) {
        if (!ranges.isEmpty() && !ranges.contains(pi + 1))
            continue;
        if (!firstPainted)
            printer->newPage();
        firstPainted = false;

        p.setFont(m.headingFont);
        p.setPen(Qt::black);
        p.drawText(QRectF(0, 0, m.page.width(), m.headingH), Qt::AlignLeft | Qt::AlignVCenter, m_heading);

        double y = m.headingH;
        const auto drawRow = [&](const QStringList& cells, double h, const QFont& font, bool shaded) {
            p.setFont(font);
            if (shaded)
                p.fillRect(QRectF(0, y, m.page.width(), h), QColor(224, 224, 224));
            for (int c = 0; c < m_columns.size(); ++c) {
                const QRectF cell(m.x.at(c), y, m.x.at(c + 1) - m.x.at(c), h);
                p.setPen(grid);
                p.drawRect(cell);
                p.setPen(Qt::black);
                int align = Qt::AlignLeft;
                const CellFormat f = m_columns.at(c).format;
                if (!shaded && (f == CellFormat::Number || f == CellFormat::Date || f == CellFormat::DateTime))
                    align = Qt::AlignRight;
                else if (!shaded && f == CellFormat::YesNo)
                    align = Qt::AlignHCenter;
                p.save();
                p.setClipRect(cell);
                p.drawText(cell.adjusted(m.pad, m.pad, -m.pad, -m.pad), kTextFlags | align,
                           c < cells.size() ? cells.at(c) : QString());
                p.restore();
            }
            y += h;
        };
        QStringList captions;
        for (const OutColumn& c : m_columns)
            captions << c.caption;
        drawRow(captions, m.headRowH, m.headFont, true);
        const double bottom = m.page.height() - m.footerH;
        for (int r = pages.at(pi).first; r < pages.at(pi).last; ++r)
            drawRow(m_rows.at(r), std::min(m.rowH.at(r), bottom - y), m.bodyFont, false);

        p.setFont(m.footerFont);
        p.setPen(Qt::black);
        const QRectF foot(0, m.page.height() - m.footerH, m.page.width(), m.footerH);
        p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, printed);
        p.drawText(foot, Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Страница %1 из %2").arg(pi + 1).arg(pages.size()));
    }
    p.end();
}

frmPrintPreview::frmPrintPreview(AdReport report, QWidget* parent)
    : QMainWindow(parent), m_report(std::move(report)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Предварительный просмотр"));
    AdReport::setupPage(m_printer.get());
    m_preview = new QPrintPreviewWidget(m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    setCentralWidget(m_preview);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) { m_report.print(p); });

    auto action = [this](const QString& name, const QString& text, const QString& tip, auto slot) {
        auto* a = new QAction(text, this);
        a->setObjectName(name);
        a->setToolTip(tip);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    QAction* print = action(QStringLiteral("actPrint"), tr("Печать"), tr("Печатать"), &frmPrintPreview::printAll);
    QAction* some = action(QStringLiteral("actPrintSome"), tr("Печать некоторых страниц"),
                           tr("Печать некоторых страниц"), &frmPrintPreview::printSome);
    QAction* current = action(QStringLiteral("actPrintCurrent"), tr("Печать текущей страницы"),
                              tr("Печать текущей страницы"), &frmPrintPreview::printCurrent);
    QAction* setup = action(QStringLiteral("actPageSetup"), tr("Параметры страницы"), tr("Параметры страницы"),
                            &frmPrintPreview::pageSetup);
    QAction* exit = action(QStringLiteral("actExit"), tr("Выход"), tr("Выход"), &frmPrintPreview::close);
    QAction* zoomIn = action(QStringLiteral("actZoomIn"), tr("Увеличить"), tr("Увеличить"),
                             [this] { m_preview->zoomIn(); });
    QAction* zoomOut = action(QStringLiteral("actZoomOut"), tr("Уменьшить"), tr("Уменьшить"),
                              [this] { m_preview->zoomOut(); });
    QAction* fit = action(QStringLiteral("actFit"), tr("Уместить в окне"), tr("Уместить в окне"),
                          [this] { m_preview->fitInView(); });
    QAction* firstPage = action(QStringLiteral("actFirstPage"), tr("Первая страница"), tr("Первая страница"),
                                [this] { m_preview->setCurrentPage(1); });
    QAction* prevPage = action(QStringLiteral("actPrevPage"), tr("Предыдущая страница"), tr("Предыдущая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    QAction* nextPage = action(QStringLiteral("actNextPage"), tr("Следующая страница"), tr("Следующая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    QAction* lastPage = action(QStringLiteral("actLastPage"), tr("Последняя страница"), tr("Последняя страница"),
                               [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    // Pages are laid out at once, so there is never a formatting run to stop.
    QAction* stop = action(QStringLiteral("actStop"), tr("Остановить форматирование страниц"),
                           tr("Остановить форматирование страниц"), [] {});
    stop->setEnabled(false);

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
    for (int percent : {25, 50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    bar->addWidget(m_zoom);
    connect(m_zoom, &QComboBox::activated, this, &frmPrintPreview::zoomChosen);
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
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, &frmPrintPreview::updatePageLabel);

    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_preview->fitToWidth();
    m_zoom->setCurrentIndex(0);
}

frmPrintPreview::~frmPrintPreview() = default;

void frmPrintPreview::updatePageLabel()
{
    // "Страница \p из \P" of the preview's page counter.
    m_page->setText(tr("Страница %1 из %2").arg(m_preview->currentPage()).arg(m_preview->pageCount()));
}

void frmPrintPreview::zoomChosen(int index)
{
    if (index == 0) {
        m_preview->fitToWidth();
    } else if (index == 1) {
        m_preview->fitInView();
    } else {
        m_preview->setZoomMode(QPrintPreviewWidget::CustomZoom);
        m_preview->setZoomFactor(m_zoom->itemData(index).toInt() / 100.0);
    }
}

QList<std::pair<int, int>> frmPrintPreview::parsePageRanges(const QString& text, int pageCount)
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

void frmPrintPreview::printRanges(const QList<std::pair<int, int>>& ranges)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_printer->pageLayout());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPageRanges pr;
    for (const auto& [from, to] : ranges)
        pr.addRange(from, to);
    printer.setPageRanges(pr);
    m_report.print(&printer);
}

void frmPrintPreview::printAll()
{
    printRanges({});
}

void frmPrintPreview::printCurrent()
{
    const int page = m_preview->currentPage();
    printRanges({{page, page}});
}

void frmPrintPreview::printSome()
{
    QInputDialog dialog(this);
    dialog.setWindowTitle(tr("Печать некоторых страниц"));
    dialog.setLabelText(tr("Укажите номера страниц"));
    dialog.setOkButtonText(tr("ОК"));
    dialog.setCancelButtonText(tr("Отмена"));
    dialog.setTextValue(QStringLiteral("1-%1").arg(m_preview->pageCount()));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const auto ranges = parsePageRanges(dialog.textValue(), m_preview->pageCount());
    if (!ranges.isEmpty())
        printRanges(ranges);
}

void frmPrintPreview::pageSetup()
{
    QPageSetupDialog dialog(m_printer.get(), this);
    if (dialog.exec() == QDialog::Accepted)
        m_preview->updatePreview();
}
