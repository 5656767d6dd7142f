#include "browser/widgets/AdReport.h"

#include "browser/data/ReportRows.h"
#include "db/Statement.h"

#include <QLocale>
#include <QPainter>
#include <QPrinter>
#include <QSqlError>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QFont reportFont(double points, bool bold)
{
    QFont f(QStringLiteral("Arial CYR"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The report's own point sizes; a report too wide for its paper scales them
// down, to half at most.
constexpr double kHeadingPt = 10, kHeadPt = 8, kBodyPt = 8, kFooterPt = 8;
constexpr double kSmallestScale = 0.5;
constexpr int kChunk = 256; // rows read at a time while laying out

// Columns whose values are never wrapped nor cut: numbers, dates, times,
// yes/no marks and telephones.
bool isRigid(const OutColumn& c)
{
    if (c.format != CellFormat::Text)
        return true;
    return c.dataField.startsWith(QLatin1String("Phone"), Qt::CaseInsensitive) &&
           !c.dataField.contains(QLatin1String("District"), Qt::CaseInsensitive);
}

bool alignedRight(CellFormat f)
{
    return f == CellFormat::Number || f == CellFormat::Date || f == CellFormat::DateTime;
}

QTextOption wrapOption(Qt::Alignment align)
{
    QTextOption o(align | Qt::AlignTop);
    o.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return o;
}

// The height of text wrapped to width, as drawText with wrapOption lays it out.
double wrappedHeight(const QFont& font, const QFontMetricsF& fm, QPaintDevice* device, double width,
                     const QString& text)
{
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= width)
        return fm.height();
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font, device);
    layout.setTextOption(wrapOption(Qt::AlignLeft));
    double h = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        h += line.height();
    }
    layout.endLayout();
    return std::max(h, fm.height());
}

// The part of text that, wrapped to width, fits in height, ending in "…"
// when some is left out (a row taller than a page is cut to the page).
QString fittingText(const QFont& font, QPaintDevice* device, double width, double height, const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font, device);
    layout.setTextOption(wrapOption(Qt::AlignLeft));
    double h = 0;
    qsizetype end = 0;
    bool cut = false;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (h + line.height() > height) {
            cut = true;
            break;
        }
        h += line.height();
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    if (!cut)
        return text;
    // Room for the mark at the end of the last line that fits.
    QString kept = text.left(std::max<qsizetype>(0, end - 2)).trimmed();
    return kept + QChar(0x2026);
}

// A heading in lines of at most width: broken between its words; only a word
// wider than the whole width is broken, with a hyphen.
QStringList headingLines(const QString& text, const QFontMetricsF& fm, double width)
{
    QStringList lines;
    QString line;
    for (QString word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (fm.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        if (!line.isEmpty())
            lines << line;
        while (word.size() > 1 && fm.horizontalAdvance(word) > width) {
            qsizetype k = word.size() - 1;
            while (k > 1 && fm.horizontalAdvance(word.left(k) + QLatin1Char('-')) > width)
                --k;
            lines << word.left(k) + QLatin1Char('-');
            word = word.mid(k);
        }
        line = word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

// The colour column: printed as its swatch, not its number.
bool isSwatch(const OutColumn& c)
{
    return c.dataField.compare(QLatin1String("ColorExample"), Qt::CaseInsensitive) == 0;
}

// A stored colour number (red in the low byte) as its colour; the number may
// come in the grid's locale ("8388608,5").
std::optional<QColor> swatchColour(QString text)
{
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok || d < 0 || d > 0xffffff + 1.0)
        return std::nullopt;
    const auto n = static_cast<quint32>(d);
    return QColor(int(n & 0xff), int((n >> 8) & 0xff), int((n >> 16) & 0xff));
}

// A device of the layout's resolution for measuring text (the printer's
// own may be busy painting, and the preview paints on images of it).
QImage measuringDevice(int dpi)
{
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    return device;
}

} // namespace

struct AdReport::Metrics
{
    QRectF page; // the printable area, in device pixels from its own top left
    QFont headingFont, headFont, bodyFont, footerFont;
    double scale = 1;    // of the report's point sizes
    QList<double> x;     // left edge of each column; one more entry for the right edge
    double pad = 0;      // inner cell margin
    double headingH = 0; // the report's heading line
    double footerH = 0;
    double headRowH = 0; // the column headings
    double lineH = 0;    // one line of the body font
};

struct AdReport::Layout
{
    QRectF page;
    int dpi = 0;
    Metrics m;
    QList<int> pageStarts{0}; // the first row of every page begun
    int rows = 0;             // rows laid out
    double used = 0;          // of the last page begun
    bool done = false;
};

AdReport::AdReport(QString heading, QList<OutColumn> columns, QList<int> widths, QList<QStringList> rows,
                   QDateTime printedAt)
    : m_heading(std::move(heading)), m_columns(std::move(columns)), m_widths(std::move(widths)),
      m_rows(std::make_shared<ListReportRows>(std::move(rows))), m_printedAt(std::move(printedAt)),
      m_layout(std::make_shared<std::vector<std::unique_ptr<Layout>>>())
{
    while (m_widths.size() < m_columns.size())
        m_widths << 100;
}

bool AdReport::fromQuery(const QSqlDatabase& db, const AdQuery& query, const QList<int>& widths, const QString& heading,
                         AdReport* report, QString* error)
{
    if (query.columns.isEmpty()) {
        if (error)
            *error = QStringLiteral("Нет видимых столбцов");
        return false;
    }
    AdQuery q = query;
    if (q.ids.isEmpty()) {
        // The list is fixed now; its rows are read as they are needed.
        QString sql = QStringLiteral("SELECT ID FROM tblAd");
        if (!q.where.isEmpty())
            sql += QStringLiteral(" WHERE (") + q.where + QLatin1Char(')');
        sql += QStringLiteral(" ORDER BY ") + adOrderBy(q.orderBy, isServerConnection(db));
        Statement ids(db, sql);
        for (int i = 0; i < q.whereValues.size(); ++i)
            ids.bind(i + 1, q.whereValues.at(i));
        while (ids.step())
            q.ids << ids.int64(0);
        if (!ids.prepared() || ids.failed()) {
            if (error)
                *error = ids.errorText();
            return false;
        }
    }
    q.where.clear();
    q.whereValues.clear();
    // A column that cannot be read fails here, not on the first page.
    AdQuery probe = q;
    probe.ids = q.ids.mid(0, 1);
    if (!probe.ids.isEmpty() && !readAdRows(
                                    db, probe, [](const QStringList&) { return true; }, error))
        return false;
    *report = AdReport(heading, q.columns, widths, {});
    report->m_rows = std::make_shared<QueryReportRows>(db, std::move(q));
    return true;
}

int AdReport::rowCount() const
{
    return m_rows->count();
}

QString AdReport::headingText(int selected, int total)
{
    if (selected >= 1)
        return QStringLiteral("Отмеченные объявления (всего %1)").arg(selected);
    return QStringLiteral("Объявления (всего %1)").arg(total);
}

QString AdReport::bigReportQuestion(int ads, int pages)
{
    return QStringLiteral("Будет напечатано %1 объявлений (около %2 страниц). Продолжить?").arg(ads).arg(pages);
}

QString AdReport::printedText() const
{
    return QLocale(QLocale::Russian, QLocale::Russia).toString(m_printedAt, QStringLiteral("d MMMM yyyy г. HH:mm"));
}

void AdReport::setupPage(QPrinter* printer)
{
    printer->setPageOrientation(QPageLayout::Landscape);
    // 360 twips: a quarter of an inch.
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer->setCopyCount(1);
}

AdReport::Metrics AdReport::measure(QPrinter* printer) const
{
    Metrics m;
    m.page = printer->pageLayout().paintRectPixels(printer->resolution());
    m.page.moveTo(0, 0);
    const double pageW = m.page.width();
    const int n = static_cast<int>(m_columns.size());
    QImage device = measuringDevice(printer->resolution());

    // The widest values of the columns that are never cut, over the whole
    // report: the longest texts of each are measured (digits are all alike wide).
    QList<int> rigid;
    for (int c = 0; c < n; ++c)
        if (isRigid(m_columns.at(c)))
            rigid << c;
    QList<QStringList> longest(rigid.size());
    m_rows->scan(rigid, [&](const QStringList& cells) {
        for (int k = 0; k < rigid.size() && k < cells.size(); ++k) {
            QStringList& keep = longest[k];
            const QString& v = cells.at(k);
            const qsizetype top = keep.isEmpty() ? 0 : keep.first().size();
            if (v.size() > top) {
                // Shorter ones by two or more characters cannot be wider.
                QStringList still{v};
                for (const QString& old : keep)
                    if (old.size() + 1 >= v.size() && still.size() < 16)
                        still << old;
                keep = still;
            } else if (v.size() + 1 >= top && keep.size() < 16 && !keep.contains(v)) {
                keep << v;
            }
        }
    });
    const QList<QStringList> sample = m_rows->read(0, 500);

    QList<double> width(n);
    auto layOut = [&](double scale, bool wholeHeadings) {
        m.scale = scale;
        m.headingFont = reportFont(kHeadingPt * scale, true);
        m.headFont = reportFont(kHeadPt * scale, true);
        m.bodyFont = reportFont(kBodyPt * scale, false);
        m.footerFont = reportFont(kFooterPt * scale, false);
        const QFontMetricsF headFm(m.headFont, &device), bodyFm(m.bodyFont, &device);
        m.pad = bodyFm.height() * 0.2;
        m.lineH = bodyFm.height();
        const double minText = bodyFm.horizontalAdvance(QStringLiteral("Оооооооо")) + 2 * m.pad;
        QList<double> natural(n), least(n), share(n, 1.0);
        QList<bool> wraps(n, false); // a text column wider than it gets: its text wraps
        double rigidSum = 0, leastSum = 0;
        for (int c = 0; c < n; ++c) {
            double word = 0;
            for (const QString& w : m_columns.at(c).caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                word = std::max(word, headFm.horizontalAdvance(w));
            const int k = static_cast<int>(rigid.indexOf(c));
            if (k >= 0) {
                double content = 0;
                if (isSwatch(m_columns.at(c)))
                    content = m.lineH * 2; // a swatch needs no more
                else
                    for (const QString& v : longest.at(k))
                        content = std::max(content, bodyFm.horizontalAdvance(v));
                // Room allowing, the heading's words are whole; otherwise a
                // heading word wider than the values breaks inside the word.
                natural[c] = least[c] =
                    std::max(content, wholeHeadings ? word : std::min(word, m.lineH * 2.5)) + 2 * m.pad + 1;
                rigidSum += natural[c];
                continue;
            }
            double content = 0;
            for (const QStringList& r : sample)
                if (c < r.size())
                    content = std::max(content, bodyFm.horizontalAdvance(r.at(c)));
            // A short column is as wide as its values or, room allowing, its
            // longest heading word (otherwise that word breaks with a hyphen).
            const double want = std::max(content, wholeHeadings ? word : std::min(word, m.lineH * 2.5));
            natural[c] = std::min(want, pageW / 3) + 2.5 * m.pad;
            wraps[c] = want > pageW / 3;
            // The ad text keeps room for a few words a line.
            const bool adText = m_columns.at(c).dataField.compare(QLatin1String("Ad"), Qt::CaseInsensitive) == 0;
            least[c] = std::min(natural[c], adText ? 3 * minText : minText);
            // The ad text, often hundreds of words, may be three times as
            // wide as the other cut columns, so that its rows stay low.
            if (adText)
                share[c] = 3;
            leastSum += least[c];
        }
        // Text columns share what the others leave, each from its least width
        // up to its natural one, the widest ones cut down to a common cap
        // (three times it for the ad text).
        const double rest = pageW - rigidSum;
        double naturalText = 0;
        for (int c = 0; c < n; ++c)
            if (!rigid.contains(c))
                naturalText += natural[c];
        if (naturalText <= rest) {
            // Room to spare: it goes to the columns whose text wraps; the
            // others keep the width they need (the table may end short of the edge).
            double wrapping = 0;
            for (int c = 0; c < n; ++c)
                if (wraps[c])
                    wrapping += natural[c];
            const double spare = rest - naturalText;
            for (int c = 0; c < n; ++c)
                width[c] = natural[c] + (wraps[c] && wrapping > 0 ? spare * natural[c] / wrapping : 0);
        } else {
            double lo = 0, hi = pageW;
            for (int i = 0; i < 50; ++i) {
                const double cap = (lo + hi) / 2;
                double sum = 0;
                for (int c = 0; c < n; ++c)
                    if (!rigid.contains(c))
                        sum += std::max(least[c], std::min(natural[c], cap * share[c]));
                (sum > rest ? hi : lo) = cap;
            }
            for (int c = 0; c < n; ++c)
                width[c] = rigid.contains(c) ? natural[c] : std::max(least[c], std::min(natural[c], lo * share[c]));
        }
        return rigidSum + leastSum <= pageW;
    };
    // Too many columns that are never cut: the whole report gets smaller.
    double scale = 1;
    if (!layOut(scale, true))
        while (!layOut(scale, false) && scale > kSmallestScale)
            scale = std::max(kSmallestScale, scale * 0.9);

    double x = 0;
    for (int c = 0; c < n; ++c) {
        m.x << x;
        x += width.at(c);
    }
    m.x << std::max(x, 0.0);

    const QFontMetricsF headingFm(m.headingFont, &device), headFm(m.headFont, &device), footFm(m.footerFont, &device);
    m.headingH = headingFm.height() * 1.6;
    m.footerH = footFm.height() * 1.6;
    m.headRowH = m.lineH + 2 * m.pad;
    for (int c = 0; c < n; ++c) {
        const double w = std::max(1.0, m.x.at(c + 1) - m.x.at(c) - 2 * m.pad);
        const QString lines = headingLines(m_columns.at(c).caption, headFm, w).join(QLatin1Char('\n'));
        m.headRowH = std::max(m.headRowH, wrappedHeight(m.headFont, headFm, &device, w, lines) + 2 * m.pad);
    }
    return m;
}

double AdReport::rowTextHeight(const Metrics& m, const QFontMetricsF& fm, QPaintDevice* device,
                               const QStringList& row) const
{
    double h = m.lineH;
    for (int c = 0; c < m_columns.size() && c < row.size(); ++c) {
        if (row.at(c).isEmpty())
            continue;
        const double w = std::max(1.0, m.x.at(c + 1) - m.x.at(c) - 2 * m.pad);
        h = std::max(h, wrappedHeight(m.bodyFont, fm, device, w, row.at(c)));
    }
    return h;
}

AdReport::Layout& AdReport::layoutFor(QPrinter* printer) const
{
    QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    page.moveTo(0, 0);
    // One layout per paper: printing on another printer leaves the preview's.
    std::vector<std::unique_ptr<Layout>>& cache = *m_layout;
    for (const auto& l : cache)
        if (l->page == page && l->dpi == printer->resolution())
            return *l;
    auto l = std::make_unique<Layout>();
    l->page = page;
    l->dpi = printer->resolution();
    l->m = measure(printer);
    l->done = m_rows->count() == 0;
    constexpr size_t kPapers = 4;
    if (cache.size() >= kPapers)
        cache.erase(cache.begin());
    cache.push_back(std::move(l));
    return *cache.back();
}

void AdReport::layoutRows(Layout& l, int rows) const
{
    const Metrics& m = l.m;
    const double avail = std::max(1.0, m.page.height() - m.headingH - m.footerH - m.headRowH);
    const int total = m_rows->count();
    QImage device = measuringDevice(l.dpi);
    const QFontMetricsF fm(m.bodyFont, &device);
    while (rows > 0 && !l.done) {
        const int n = std::min({rows, kChunk, total - l.rows});
        const QList<QStringList> chunk = m_rows->read(l.rows, n);
        for (int i = 0; i < n; ++i) {
            const double h = std::min(rowTextHeight(m, fm, &device, chunk.value(i)) + 2 * m.pad, avail);
            const int r = l.rows + i;
            if (r > l.pageStarts.last() && l.used + h > avail) {
                l.pageStarts << r;
                l.used = 0;
            }
            l.used += h;
        }
        l.rows += n;
        rows -= n;
        l.done = l.rows >= total || n == 0;
    }
}

bool AdReport::layoutMore(QPrinter* printer, int rows) const
{
    Layout& l = layoutFor(printer);
    layoutRows(l, rows);
    return l.done;
}

int AdReport::pagesLaidOut(QPrinter* printer) const
{
    const Layout& l = layoutFor(printer);
    return static_cast<int>(l.pageStarts.size()) - (l.done ? 0 : 1);
}

bool AdReport::layoutDone(QPrinter* printer) const
{
    return layoutFor(printer).done;
}

int AdReport::rowsLaidOut(QPrinter* printer) const
{
    return layoutFor(printer).rows;
}

int AdReport::pageCount(QPrinter* printer) const
{
    Layout& l = layoutFor(printer);
    layoutRows(l, std::numeric_limits<int>::max());
    return static_cast<int>(l.pageStarts.size());
}

int AdReport::estimatePages(QPrinter* printer) const
{
    Layout l;
    l.page = printer->pageLayout().paintRectPixels(printer->resolution());
    l.page.moveTo(0, 0);
    l.dpi = printer->resolution();
    l.m = measure(printer);
    l.done = m_rows->count() == 0;
    layoutRows(l, 4 * kChunk);
    if (l.done || l.rows == 0)
        return static_cast<int>(l.pageStarts.size());
    const double perPage = l.rows / std::max(1.0, l.pageStarts.size() - 1 + l.used / std::max(1.0, l.page.height()));
    return std::max(1, static_cast<int>(std::ceil(m_rows->count() / std::max(1.0, perPage))));
}

QList<double> AdReport::columnEdges(QPrinter* printer) const
{
    return layoutFor(printer).m.x;
}

double AdReport::bodyPointSize(QPrinter* printer) const
{
    return layoutFor(printer).m.bodyFont.pointSizeF();
}

void AdReport::paintPage(QPainter* painter, QPrinter* printer, int page) const
{
    Layout& l = layoutFor(printer);
    const Metrics& m = l.m;
    if (page < 0 || page >= l.pageStarts.size())
        return;
    const int first = l.pageStarts.at(page);
    const int last = page + 1 < l.pageStarts.size() ? l.pageStarts.at(page + 1) : l.rows;
    const QList<QStringList> rows = m_rows->read(first, last - first);
    const QPen grid(QColor(128, 128, 128), 0);
    QPainter& p = *painter;

    p.setFont(m.headingFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, m.page.width(), m.headingH), Qt::AlignLeft | Qt::AlignVCenter, m_heading);

    double y = m.headingH;
    QImage device = measuringDevice(l.dpi); // measures as the layout did
    // cut: the row is cut to what is left of the page.
    const auto drawRow = [&](const QStringList& cells, double h, const QFont& font, bool shaded, bool cut) {
        p.setFont(font);
        if (shaded)
            p.fillRect(QRectF(0, y, m.x.last(), h), QColor(224, 224, 224));
        for (int c = 0; c < m_columns.size(); ++c) {
            const QRectF cell(m.x.at(c), y, m.x.at(c + 1) - m.x.at(c), h);
            p.setPen(grid);
            p.drawRect(cell);
            p.setPen(Qt::black);
            Qt::Alignment align = Qt::AlignLeft;
            const CellFormat f = m_columns.at(c).format;
            if (!shaded && alignedRight(f))
                align = Qt::AlignRight;
            else if (!shaded && f == CellFormat::YesNo)
                align = Qt::AlignHCenter;
            QString text = c < cells.size() ? cells.at(c) : QString();
            if (!shaded && f == CellFormat::YesNo && text == QStringLiteral("Нет"))
                text.clear(); // on paper only the yes marks stand out
            if (text.isEmpty())
                continue;
            const QRectF inner = cell.adjusted(m.pad, m.pad, -m.pad, -m.pad);
            if (cut)
                text = fittingText(font, &device, std::max(1.0, inner.width()), inner.height(), text);
            if (!shaded && isSwatch(m_columns.at(c))) {
                if (const auto colour = swatchColour(text)) {
                    p.fillRect(QRectF(inner.left(), inner.top(), inner.width(), std::min(inner.height(), m.lineH)),
                               *colour);
                    continue;
                }
            }
            if (shaded) {
                // Headings break between words.
                const QFontMetricsF fm(font, &device);
                text = headingLines(text, fm, inner.width()).join(QChar::LineSeparator);
            }
            p.save();
            p.setClipRect(cell);
            p.drawText(inner, text, wrapOption(align));
            p.restore();
        }
        y += h;
    };
    QStringList captions;
    for (const OutColumn& c : m_columns)
        captions << c.caption;
    drawRow(captions, m.headRowH, m.headFont, true, false);
    const double bottom = m.page.height() - m.footerH;
    const QFontMetricsF fm(m.bodyFont, &device);
    for (const QStringList& row : rows) {
        const double need = rowTextHeight(m, fm, &device, row) + 2 * m.pad;
        drawRow(row, std::min(need, bottom - y), m.bodyFont, false, need > bottom - y);
    }

    p.setFont(m.footerFont);
    p.setPen(Qt::black);
    const QRectF foot(0, m.page.height() - m.footerH, m.page.width(), m.footerH);
    p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, printedText());
    // The total is known once every page is laid out.
    const QString number = l.done ? QStringLiteral("Страница %1 из %2").arg(page + 1).arg(l.pageStarts.size())
                                  : QStringLiteral("Страница %1").arg(page + 1);
    p.drawText(foot, Qt::AlignRight | Qt::AlignBottom, number);
}

void AdReport::print(QPrinter* printer) const
{
    const int pages = pageCount(printer);
    const QPageRanges ranges = printer->pageRanges();
    QPainter p;
    if (!p.begin(printer))
        return;
    bool firstPainted = true;
    for (int pi = 0; pi < pages; ++pi) {
        if (!ranges.isEmpty() && !ranges.contains(pi + 1))
            continue;
        if (!firstPainted)
            printer->newPage();
        firstPainted = false;
        paintPage(&p, printer, pi);
    }
    p.end();
}
