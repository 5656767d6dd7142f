/*
 * Turns a list of ads into a paged table that can be printed or shown in a preview window. Rows
 * come from a row source, either a list in memory or the database read by ID. For each paper,
 * column widths and fonts are measured first; then the rows are walked in order, noting which row
 * starts each page, and painting a page re-reads just its own rows. The preview window runs that
 * walk in short slices from a timer and can show a page once it is complete. Printing finishes the
 * walk first, because the footer carries the page total.
 */
#include "browser/widgets/AdReport.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QPageRanges>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Sizes are in points and may be fractional, so the pixel size follows from the resolution of the
// device the font is measured or painted on.
QFont reportFont(double points, bool bold)
{
    QFont f(QStringLiteral("Arial CYR"));
    // Where the family is not installed, the hint steers the substitute to a sans serif face.
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// The report's own point sizes; a report too wide for its paper scales them
// down, to half at most.
constexpr double kHeadingPt = 10, kHeadPt = 8, kBodyPt = 8, kFooterPt = 8;
// With this floor the 8 pt body shrinks to 4 pt at the smallest and the 10 pt heading to 5 pt.
constexpr double kSmallestScale = 0.5;
constexpr int kChunk = 256; // rows read at a time while laying out

// Columns whose values are never wrapped nor cut: numbers, dates, times,
// yes/no marks and telephones.
bool isRigid(const OutColumn& c)
{
    if (c.format != CellFormat::Text)
        return true;
    // Telephones are plain text, so the field name decides: a field such as Phone2 would be rigid,
    // while one such as PhoneDistrict would wrap like other text.
    return c.dataField.startsWith(QLatin1String("Phone"), Qt::CaseInsensitive) &&
           !c.dataField.contains(QLatin1String("District"), Qt::CaseInsensitive);
}

// Yes/no marks are not covered here; paintPage centres them itself.
bool alignedRight(CellFormat f)
{
    return f == CellFormat::Number || f == CellFormat::Date || f == CellFormat::DateTime;
}

// Measuring and painting both take their wrapping from here, so the height reserved for a cell
// matches the text drawn in it. A word wider than its column breaks inside the word instead of
// running over the edge.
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
    // Text without a line feed that fits the width is a single line, which spares most short cells
    // the cost of a text layout.
    if (!text.contains(QLatin1Char('\n')) && fm.horizontalAdvance(text) <= width)
        return fm.height();
    QString t = text;
    // QTextLayout does not break at a line feed, only at the Unicode line separator, so without
    // this the lines of a multi-line text would run together and the height come out too small.
    t.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(t, font, device);
    layout.setTextOption(wrapOption(Qt::AlignLeft));
    double h = 0;
    layout.beginLayout();
    // createLine hands out an invalid line once the text is used up. Each line needs its width set
    // before the next is created, as that decides where the next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        h += line.height();
    }
    layout.endLayout();
    // Even empty text takes the height of one line.
    return std::max(h, fm.height());
}

// A device of the layout's resolution for measuring text (the printer's
// own may be busy painting, and the preview paints on images of it).
QImage measuringDevice(int dpi)
{
    // The resolution is given in dots per metre: 600 dpi becomes 600 / 0.0254, about 23622. One
    // mono pixel is enough, since nothing is painted here and only the resolution matters to the
    // font metrics.
    QImage device(1, 1, QImage::Format_Mono);
    device.setDotsPerMeterX(qRound(dpi / 0.0254));
    device.setDotsPerMeterY(qRound(dpi / 0.0254));
    return device;
}

class ListRows : public ReportRows
{
public:
    explicit ListRows(QList<QStringList> rows) : m_rows(std::move(rows)) {}
    int count() const override { return static_cast<int>(m_rows.size()); }
    // mid() stops at the end of the list, so asking for more rows than remain returns the ones
    // there are.
    QList<QStringList> read(int first, int n) const override { return m_rows.mid(first, n); }
    void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const override
    {
        // The list is reused from row to row, so the callback has to copy whatever it wants to
        // keep.
        QStringList cells;
        for (const QStringList& r : m_rows) {
            cells.clear();
            // A row shorter than the column list yields empty cells, which keeps the position of
            // each cell in step with the columns asked for.
            for (int c : columns)
                cells << r.value(c);
            onRow(cells);
        }
    }

private:
    QList<QStringList> m_rows;
};

// The ads by ID, in the order of the list.
class QueryRows : public ReportRows
{
public:
    QueryRows(const QSqlDatabase& db, AdQuery query) : m_db(db), m_query(std::move(query)) {}
    int count() const override { return static_cast<int>(m_query.ids.size()); }
    QList<QStringList> read(int first, int n) const override
    {
        QList<QStringList> rows;
        AdQuery q = m_query;
        q.ids = m_query.ids.mid(first, n);
        // In fromQuery an empty ID list stands for all ads matching the filter, so an empty slice
        // returns here instead of going out as a query with that meaning.
        if (q.ids.isEmpty())
            return rows;
        QString error;
        readAdRows(
            m_db, q,
            [&rows](const QStringList& r) {
                rows << r;
                return true;
            },
            &error);
        return rows;
    }
    // Goes over the whole report but fetches just the columns asked for, so a long ad text is not
    // read along. The cells arrive in the order of the column argument, on which measure relies
    // when it pairs cell k with its k-th rigid column.
    void scan(const QList<int>& columns, const std::function<void(const QStringList&)>& onRow) const override
    {
        if (columns.isEmpty() || m_query.ids.isEmpty())
            return;
        AdQuery q = m_query;
        q.columns.clear();
        for (int c : columns)
            q.columns << m_query.columns.at(c);
        QString error;
        readAdRows(
            m_db, q,
            [&onRow](const QStringList& r) {
                onRow(r);
                return true;
            },
            &error);
    }

private:
    QSqlDatabase m_db;
    AdQuery m_query;
};

} // namespace

// Everything measured for one paper, in pixels at the printer's resolution. Column c spans x[c] to
// x[c + 1], which is why x has one entry more than there are columns.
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

// How far the paging has got on one paper. The walk can stop after any row and go on later from
// rows and used. The last entry of pageStarts is a page still being filled until done is set; the
// initial 0 gives even an empty report one page.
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
      m_rows(std::make_shared<ListRows>(std::move(rows))), m_printedAt(std::move(printedAt)),
      m_layout(std::make_shared<std::vector<std::unique_ptr<Layout>>>())
{
    while (m_widths.size() < m_columns.size())
        m_widths << 100;
}

// IDs given in the query are taken as they are, in their order; without them the filter and sort
// are run once to get the list. The target report is assigned only after the checks have passed,
// so a failure leaves it as it was.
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
        // Without a stored sort the ads go by ID, which keeps the order of the pages definite.
        sql += QStringLiteral(" ORDER BY ") + (q.orderBy.isEmpty() ? QStringLiteral("ID") : q.orderBy);
        QSqlQuery ids(db);
        // The IDs are read once from first to last, so the driver need not keep the rows it has
        // passed.
        ids.setForwardOnly(true);
        if (!ids.prepare(sql)) {
            if (error)
                *error = ids.lastError().text();
            return false;
        }
        // The values are bound by position, so they must stand in the order of the placeholders in
        // the filter text.
        for (const QVariant& v : q.whereValues)
            ids.addBindValue(v);
        if (!ids.exec()) {
            if (error)
                *error = ids.lastError().text();
            return false;
        }
        while (ids.next())
            q.ids << ids.value(0).toLongLong();
    }
    // The ID list now says which ads belong to the report, so the filter and its values are
    // dropped before the query is kept for later reads.
    q.where.clear();
    q.whereValues.clear();
    // A column that cannot be read fails here, not on the first page.
    AdQuery probe = q;
    // One ad is enough to show whether the columns can be read. An empty report has nothing to try
    // and passes.
    probe.ids = q.ids.mid(0, 1);
    if (!probe.ids.isEmpty() && !readAdRows(
                                    db, probe, [](const QStringList&) { return true; }, error))
        return false;
    *report = AdReport(heading, q.columns, widths, {});
    // The constructor takes rows as a list, so the report is built with an empty one and the
    // database source is put in its place. The columns were copied from q in the statement before,
    // so q can be moved from here.
    report->m_rows = std::make_shared<QueryRows>(db, std::move(q));
    return true;
}

int AdReport::rowCount() const
{
    return m_rows->count();
}

// A selection of even one ad takes precedence: 3 selected of 200 gives the heading for marked ads
// with 3, and none selected gives the general one with 200.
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
    // The locale is fixed so that the month name is Russian whatever language the system is set
    // to.
    return QLocale(QLocale::Russian, QLocale::Russia).toString(m_printedAt, QStringLiteral("d MMMM yyyy г. HH:mm"));
}

void AdReport::setupPage(QPrinter* printer)
{
    printer->setPageOrientation(QPageLayout::Landscape);
    // 360 twips: a quarter of an inch.
    printer->setPageMargins(QMarginsF(0.25, 0.25, 0.25, 0.25), QPageLayout::Inch);
    printer->setCopyCount(1);
}

// Finds the widest values of the rigid columns, sizes all columns at a given scale, and repeats at
// smaller scales until the page holds them. Then the widths become edges and the fixed heights are
// worked out. The scan passes over all rows, which makes this costly on a big report; layoutFor
// keeps the result per paper.
AdReport::Metrics AdReport::measure(QPrinter* printer) const
{
    Metrics m;
    // The paint rectangle starts at the margins. It is moved to zero because all drawing is
    // relative to the printable area's corner.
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
    // Entry k belongs to column rigid[k], not to column k.
    QList<QStringList> longest(rigid.size());
    m_rows->scan(rigid, [&](const QStringList& cells) {
        for (int k = 0; k < rigid.size() && k < cells.size(); ++k) {
            QStringList& keep = longest[k];
            const QString& v = cells.at(k);
            const qsizetype top = keep.isEmpty() ? 0 : keep.first().size();
            // The first entry kept is the longest so far. With 1234 and 999 kept, a new value
            // 12345 keeps 1234, one character shorter, and drops 999.
            if (v.size() > top) {
                // Shorter ones by two or more characters cannot be wider.
                QStringList still{v};
                for (const QString& old : keep)
                    if (old.size() + 1 >= v.size() && still.size() < 16)
                        still << old;
                keep = still;
            } else if (v.size() + 1 >= top && keep.size() < 16 && !keep.contains(v)) {
                // Values as long as the longest, or one character shorter, stay as candidates, up
                // to 16 different ones, because in a proportional font length alone does not
                // settle which is wider.
                keep << v;
            }
        }
    });
    // The first 500 rows are enough for the text columns: a longer text further down simply wraps.
    // Rigid values have to be known over all rows, hence the scan above.
    const QList<QStringList> sample = m_rows->read(0, 500);

    QList<double> width(n);
    // Sizes fonts and columns for one scale and returns whether the rigid columns plus the least
    // widths of the text columns fit the page. It overwrites the results of the previous try, so
    // the last call is the one that counts.
    auto layOut = [&](double scale, bool wholeHeadings) {
        m.scale = scale;
        m.headingFont = reportFont(kHeadingPt * scale, true);
        m.headFont = reportFont(kHeadPt * scale, true);
        m.bodyFont = reportFont(kBodyPt * scale, false);
        m.footerFont = reportFont(kFooterPt * scale, false);
        const QFontMetricsF headFm(m.headFont, &device), bodyFm(m.bodyFont, &device);
        // The margin is a fifth of the line height and so shrinks along with the font.
        m.pad = bodyFm.height() * 0.2;
        m.lineH = bodyFm.height();
        const double minText = bodyFm.horizontalAdvance(QStringLiteral("Оооооооо")) + 2 * m.pad;
        QList<double> natural(n), least(n);
        double rigidSum = 0, leastSum = 0;
        for (int c = 0; c < n; ++c) {
            double word = 0;
            // Headings may wrap between words, so only the longest single word sets a minimum
            // width.
            for (const QString& w : m_columns.at(c).caption.split(QLatin1Char(' '), Qt::SkipEmptyParts))
                word = std::max(word, headFm.horizontalAdvance(w));
            const int k = static_cast<int>(rigid.indexOf(c));
            if (k >= 0) {
                // At a line height of 10 the pad is 2. Values 18 wide under a heading word of 40
                // give 40 + 4 + 1 = 45 with whole headings, and 25 + 4 + 1 = 30 when the word may
                // break. The extra pixel keeps small differences in the summed edges from wrapping
                // a value.
                double content = 0;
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
            // A column with nothing in it is as narrow as its heading allows.
            const double want = std::max(content, std::min(word, m.lineH * 2.5));
            // A third of the page is the most a text column asks for, however long its texts are;
            // beyond that they wrap.
            natural[c] = std::min(want, pageW / 3) + 2.5 * m.pad;
            // The ad text keeps room for a few words a line.
            const bool adText = m_columns.at(c).dataField.compare(QLatin1String("Ad"), Qt::CaseInsensitive) == 0;
            // The least width does not exceed the natural one, so a column of short values claims
            // no more than it needs.
            least[c] = std::min(natural[c], adText ? 3 * minText : minText);
            leastSum += least[c];
        }
        // Text columns share what the others leave, each from its least width
        // up to its natural one, the widest ones cut down to a common cap.
        const double rest = pageW - rigidSum;
        double naturalText = 0;
        for (int c = 0; c < n; ++c)
            if (!rigid.contains(c))
                naturalText += natural[c];
        // Everything fits, so the widths are stretched to fill the page, the rigid ones included.
        // Columns adding up to 800 on a page of 1000 each grow by 1.25.
        if (naturalText <= rest) {
            const double total = rigidSum + naturalText;
            // Room to spare: every column grows alike.
            for (int c = 0; c < n; ++c)
                width[c] = natural[c] * (total > 0 ? pageW / total : 1);
        } else {
            // Halves the interval to find the largest cap whose total still fits; the total only
            // grows with the cap. With 500 to share, natural widths 100, 300 and 400 and a least
            // width of 50, the cap settles at 200: 100 + 200 + 200. If even the least widths are
            // too much, lo stays 0 and the columns get those least widths.
            double lo = 0, hi = pageW;
            for (int i = 0; i < 50; ++i) {
                const double cap = (lo + hi) / 2;
                double sum = 0;
                for (int c = 0; c < n; ++c)
                    if (!rigid.contains(c))
                        sum += std::max(least[c], std::min(natural[c], cap));
                (sum > rest ? hi : lo) = cap;
            }
            for (int c = 0; c < n; ++c)
                width[c] = rigid.contains(c) ? natural[c] : std::max(least[c], std::min(natural[c], lo));
        }
        return rigidSum + leastSum <= pageW;
    };
    // Too many columns that are never cut: the whole report gets smaller.
    double scale = 1;
    // Whole heading words are given up first, still at full size; only then do the fonts shrink,
    // through 0.9, 0.81 and so on down to 0.5. At that floor the loop ends whether or not the
    // columns fit, and the widths of that last try are used.
    if (!layOut(scale, true))
        while (!layOut(scale, false) && scale > kSmallestScale)
            scale = std::max(kSmallestScale, scale * 0.9);

    // Running sums turn the widths into left edges, with the right edge of the table added last.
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
    // The heading row can be sized only now, since the number of lines in a caption depends on the
    // final column width. The tallest caption sets the height for the row.
    for (int c = 0; c < n; ++c) {
        const double w = std::max(1.0, m.x.at(c + 1) - m.x.at(c) - 2 * m.pad);
        m.headRowH =
            std::max(m.headRowH, wrappedHeight(m.headFont, headFm, &device, w, m_columns.at(c).caption) + 2 * m.pad);
    }
    return m;
}

// The tallest cell sets the height. The vertical padding is not included; callers add it. Paging
// and painting both go through here, so a row is drawn at the height it was given when the pages
// were divided.
double AdReport::rowTextHeight(const Metrics& m, const QFontMetricsF& fm, QPaintDevice* device,
                               const QStringList& row) const
{
    double h = m.lineH;
    for (int c = 0; c < m_columns.size() && c < row.size(); ++c) {
        // An empty cell needs no measuring, as the row already counts one line.
        if (row.at(c).isEmpty())
            continue;
        const double w = std::max(1.0, m.x.at(c + 1) - m.x.at(c) - 2 * m.pad);
        h = std::max(h, wrappedHeight(m.bodyFont, fm, device, w, row.at(c)));
    }
    return h;
}

// The first call for a paper measures it, so even a plain question about progress can be slow
// once. The reference stays good while other papers are added, because each layout has its own
// allocation, but it dies when its entry is dropped from the cache.
AdReport::Layout& AdReport::layoutFor(QPrinter* printer) const
{
    QRectF page = printer->pageLayout().paintRectPixels(printer->resolution());
    page.moveTo(0, 0);
    // One layout per paper: printing on another printer leaves the preview's.
    std::vector<std::unique_ptr<Layout>>& cache = *m_layout;
    // Both the printable size and the resolution must match, since all measurements are in pixels.
    for (const auto& l : cache)
        if (l->page == page && l->dpi == printer->resolution())
            return *l;
    auto l = std::make_unique<Layout>();
    l->page = page;
    l->dpi = printer->resolution();
    l->m = measure(printer);
    // An empty report is finished at once, with the single page that shows just the headings.
    l->done = m_rows->count() == 0;
    constexpr size_t kPapers = 4;
    // The layout added first goes when a fifth paper comes, no matter how recently it was used.
    if (cache.size() >= kPapers)
        cache.erase(cache.begin());
    cache.push_back(std::move(l));
    return *cache.back();
}

// Takes up where the last call stopped and goes on for the given number of rows at most. Calls of
// 64 rows and a single call for everything place the page breaks alike, because the state is
// carried in l.
void AdReport::layoutRows(Layout& l, int rows) const
{
    const Metrics& m = l.m;
    // The height left for rows once the report heading, the column headings and the footer are
    // taken off; these are repeated on each page.
    const double avail = std::max(1.0, m.page.height() - m.headingH - m.footerH - m.headRowH);
    const int total = m_rows->count();
    QImage device = measuringDevice(l.dpi);
    const QFontMetricsF fm(m.bodyFont, &device);
    while (rows > 0 && !l.done) {
        const int n = std::min({rows, kChunk, total - l.rows});
        const QList<QStringList> chunk = m_rows->read(l.rows, n);
        for (int i = 0; i < n; ++i) {
            // A row taller than a whole page is cut to the page height, so it cannot push the walk
            // past its page. If the source returned fewer rows than asked for, value() supplies an
            // empty row of one line.
            const double h = std::min(rowTextHeight(m, fm, &device, chunk.value(i)) + 2 * m.pad, avail);
            const int r = l.rows + i;
            // The first test lets a page take at least one row before it can be closed. With 100
            // available and rows of 40 each, rows 0 and 1 fill 80, and row 2 opens the next page
            // with used back at 0 and then 40.
            if (r > l.pageStarts.last() && l.used + h > avail) {
                l.pageStarts << r;
                l.used = 0;
            }
            l.used += h;
        }
        l.rows += n;
        rows -= n;
        // Stopping on n == 0 as well keeps the loop from spinning when no rows are left to take.
        l.done = l.rows >= total || n == 0;
    }
}

bool AdReport::layoutMore(QPrinter* printer, int rows) const
{
    Layout& l = layoutFor(printer);
    layoutRows(l, rows);
    return l.done;
}

// The page begun last is left out until the walk is done, since more rows may still go onto it.
// Starts at 0, 30 and 61 mean two finished pages, and three once done.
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

// Finishes the walk over all remaining rows before it answers, unlike pagesLaidOut, which reports
// only what is ready.
int AdReport::pageCount(QPrinter* printer) const
{
    Layout& l = layoutFor(printer);
    layoutRows(l, std::numeric_limits<int>::max());
    return static_cast<int>(l.pageStarts.size());
}

// Works on a layout of its own, so the cached one and its progress stay untouched.
int AdReport::estimatePages(QPrinter* printer) const
{
    Layout l;
    l.page = printer->pageLayout().paintRectPixels(printer->resolution());
    l.page.moveTo(0, 0);
    l.dpi = printer->resolution();
    l.m = measure(printer);
    l.done = m_rows->count() == 0;
    // At most 1024 rows are laid out; a report that ends within them gets its exact count.
    layoutRows(l, 4 * kChunk);
    if (l.done || l.rows == 0)
        return static_cast<int>(l.pageStarts.size());
    // Rows per page so far, with the last page counted by the part already filled. At 40 rows a
    // page, 10000 ads make 250 pages.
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

// The page number starts at 0. The painter must work in the printer's pixels with its origin at
// the corner of the printable area; the preview arranges that with its own scale and shift.
void AdReport::paintPage(QPainter* painter, QPrinter* printer, int page) const
{
    Layout& l = layoutFor(printer);
    const Metrics& m = l.m;
    // A page not yet begun paints nothing.
    if (page < 0 || page >= l.pageStarts.size())
        return;
    const int first = l.pageStarts.at(page);
    const int last = page + 1 < l.pageStarts.size() ? l.pageStarts.at(page + 1) : l.rows;
    const QList<QStringList> rows = m_rows->read(first, last - first);
    // Pen width 0 is cosmetic: the grid stays one pixel wide at any zoom instead of vanishing when
    // the preview scales the page down.
    const QPen grid(QColor(128, 128, 128), 0);
    QPainter& p = *painter;

    p.setFont(m.headingFont);
    p.setPen(Qt::black);
    p.drawText(QRectF(0, 0, m.page.width(), m.headingH), Qt::AlignLeft | Qt::AlignVCenter, m_heading);

    double y = m.headingH;
    // Each call moves y down by the height of its row, so the calls must follow the order on
    // paper. The shaded row is the column headings, whose captions stay left aligned whatever the
    // column's format.
    const auto drawRow = [&](const QStringList& cells, double h, const QFont& font, bool shaded) {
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
            // The clip keeps the lines of a cut row inside its cell; restoring afterwards lifts it
            // for the next cell's frame.
            p.save();
            p.setClipRect(cell);
            p.drawText(cell.adjusted(m.pad, m.pad, -m.pad, -m.pad), text, wrapOption(align));
            p.restore();
        }
        y += h;
    };
    QStringList captions;
    for (const OutColumn& c : m_columns)
        captions << c.caption;
    drawRow(captions, m.headRowH, m.headFont, true);
    // The top of the footer, below which no row may reach.
    const double bottom = m.page.height() - m.footerH;
    QImage device = measuringDevice(l.dpi);
    const QFontMetricsF fm(m.bodyFont, &device);
    // Row heights are not stored by the layout, so they are measured again in the same way. The
    // limit cuts a row that is taller than the page just above the footer.
    for (const QStringList& row : rows)
        drawRow(row, std::min(rowTextHeight(m, fm, &device, row) + 2 * m.pad, bottom - y), m.bodyFont, false);

    p.setFont(m.footerFont);
    p.setPen(Qt::black);
    const QRectF foot(0, m.page.height() - m.footerH, m.page.width(), m.footerH);
    p.drawText(foot, Qt::AlignLeft | Qt::AlignBottom, printedText());
    // The total is known once every page is laid out.
    const QString number = l.done ? QStringLiteral("Страница %1 из %2").arg(page + 1).arg(l.pageStarts.size())
                                  : QStringLiteral("Страница %1").arg(page + 1);
    p.drawText(foot, Qt::AlignRight | Qt::AlignBottom, number);
}

// All pages are laid out before the first is painted, so each footer can name the total.
void AdReport::print(QPrinter* printer) const
{
    const int pages = pageCount(printer);
    const QPageRanges ranges = printer->pageRanges();
    QPainter p;
    // If the printer cannot be opened, nothing is painted.
    if (!p.begin(printer))
        return;
    bool firstPainted = true;
    for (int pi = 0; pi < pages; ++pi) {
        // Ranges count from 1 while pages here count from 0. No ranges at all means the whole
        // report.
        if (!ranges.isEmpty() && !ranges.contains(pi + 1))
            continue;
        // A page break goes in front of each painted page but the first, so skipped pages leave no
        // blank sheets.
        if (!firstPainted)
            printer->newPage();
        firstPainted = false;
        paintPage(&p, printer, pi);
    }
    p.end();
}

// Report and printer are borrowed, not owned, and both are consulted again on each repaint.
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

// Only finished pages count, so during the layout this number grows and the user cannot turn to a
// page that is still filling.
int ReportPreview::pageCount() const
{
    return m_report->pagesLaidOut(m_printer);
}

void ReportPreview::setCurrentPage(int page)
{
    const int n = pageCount();
    // Pages count from 1 here, and 0 means there is nothing to show. Requests past either end are
    // clamped, which lets the previous and next actions pass plain current - 1 and current + 1.
    page = n == 0 ? 0 : std::clamp(page, 1, n);
    // The same number does not repaint; when the content behind it has changed, updatePreview has
    // to be called.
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
    // From 10 % to 800 %.
    m_factor = std::clamp(factor, 0.1, 8.0);
    render();
}

void ReportPreview::zoomIn()
{
    // In a fitted mode the present factor is worked out from the image on show, so zooming goes on
    // from what the user sees. A page 842 points wide is about 1123 pixels at 96 dpi; shown at
    // about 561 it stands at 0.5, and the next step is 0.625.
    const double now =
        m_zoom == Zoom::Custom
            ? m_factor
            : m_image.width() / std::max(1.0, m_printer->pageLayout().fullRectPoints().width() * logicalDpiX() / 72.0);
    setZoomFactor(now * 1.25);
}

void ReportPreview::zoomOut()
{
    // The same reckoning as in zoomIn, so one step out takes back one step in, apart from the
    // limits.
    const double now =
        m_zoom == Zoom::Custom
            ? m_factor
            : m_image.width() / std::max(1.0, m_printer->pageLayout().fullRectPoints().width() * logicalDpiX() / 72.0);
    setZoomFactor(now / 1.25);
}

void ReportPreview::updatePreview()
{
    // The first finished page is chosen by itself; until then the current page is 0.
    if (m_current == 0 && pageCount() > 0)
        m_current = 1;
    // After a change of paper there may be fewer pages than before.
    m_current = std::min(m_current, pageCount());
    render();
}

void ReportPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A factor chosen by the user does not depend on the window size; the fitted modes do.
    if (m_zoom != Zoom::Custom)
        render();
}

void ReportPreview::render()
{
    // Without a finished page the picture is cleared, and the signal still goes out so that the
    // page label follows.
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
    // From printer pixels to screen pixels: at 100 %, a 1200 dpi printer and a 96 dpi screen give
    // 0.08.
    double scale = m_factor * screenW / paper.width();
    const QSize room = m_area->viewport()->size() - QSize(24, 24);
    if (m_zoom == Zoom::Width)
        scale = room.width() / paper.width();
    else if (m_zoom == Zoom::Page)
        scale = std::min(room.width() / paper.width(), room.height() / paper.height());
    // A very small window leaves no room, or a negative amount once the 24 pixels are taken off,
    // and the image still needs a positive size.
    scale = std::max(scale, 0.02);
    QImage image(std::max(1, qRound(paper.width() * scale)), std::max(1, qRound(paper.height() * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    // The image claims the printer's resolution so that fonts given in points come out in printer
    // pixels, as they were measured. The painter's scale then shrinks text and grid together; at
    // screen resolution the text would be shrunk twice.
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    {
        // The painter lives in its own block so that it has finished with the image before the
        // image is copied and turned into a pixmap.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(scale, scale);
        // The image shows the whole sheet, so the origin moves in by the margins. The shift comes
        // after the scale and is therefore in printer pixels.
        p.translate(paint.topLeft());
        m_report->paintPage(&p, m_printer, m_current - 1);
    }
    m_image = image;
    m_page->setPixmap(QPixmap::fromImage(image));
    // The scroll area does not resize its widget by default, so the label has to take the size of
    // the picture itself.
    m_page->resize(image.size());
    emit previewChanged();
}

PrintPreviewWindow::PrintPreviewWindow(AdReport report, QWidget* parent)
    : QMainWindow(parent), m_report(std::move(report)), m_printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    setObjectName(QStringLiteral("frmPrintPreview"));
    // The window deletes itself when closed, so it must be created with new and not be used after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Предварительный просмотр"));
    // The paper is set before any layout, as the layout is looked up by the page size.
    AdReport::setupPage(m_printer.get());
    m_preview = new ReportPreview(&m_report, m_printer.get(), this);
    m_preview->setObjectName(QStringLiteral("preview"));
    setCentralWidget(m_preview);

    // The slot parameter is left generic so that both member functions and lambdas can be
    // connected.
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
    QAction* prevPage = action(QStringLiteral("actPrevPage"), tr("Предыдущая страница"), tr("Предыдущая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() - 1); });
    QAction* nextPage = action(QStringLiteral("actNextPage"), tr("Следующая страница"), tr("Следующая страница"),
                               [this] { m_preview->setCurrentPage(m_preview->currentPage() + 1); });
    QAction* lastPage = action(QStringLiteral("actLastPage"), tr("Последняя страница"), tr("Последняя страница"),
                               [this] { m_preview->setCurrentPage(m_preview->pageCount()); });
    QAction* stop = action(QStringLiteral("actStop"), tr("Остановить форматирование страниц"),
                           tr("Остановить форматирование страниц"), &PrintPreviewWindow::stopFormatting);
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
    // The percentage is kept as item data, and zoomChosen reads it from there. The two fitted
    // modes before them carry none and are told apart by index.
    for (int percent : {25, 50, 75, 100, 150, 200})
        m_zoom->addItem(QStringLiteral("%1%").arg(percent), percent);
    bar->addWidget(m_zoom);
    // activated is sent only for a choice made by the user, so setting the index in code does not
    // change the zoom.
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
    // The range is at least 1, because a progress bar with both ends at 0 shows an endless busy
    // mark.
    m_progress->setRange(0, std::max(1, m_report.rowCount()));
    m_progress->setFormat(tr("Форматирование страниц: %p%"));
    m_progress->setMaximumWidth(260);
    statusBar()->addPermanentWidget(m_progress);
    m_format = new QTimer(this);
    // At interval 0 the timer fires whenever the event queue has been worked off, so input and
    // painting come between the slices.
    m_format->setInterval(0);
    connect(m_format, &QTimer::timeout, this, &PrintPreviewWindow::formatSome);
    m_zoom->setCurrentIndex(0);
    // The first slice runs at once, so a short report is complete without the timer. It has to
    // come after the label, stop action, progress bar and timer are created, since it uses all of
    // them, partly through the preview's signal.
    formatSome();
    if (!m_report.layoutDone(m_printer.get()))
        m_format->start();
}

bool PrintPreviewWindow::formatting() const
{
    return m_format->isActive();
}

// Finished pages stay on view. The layout keeps its place, and printing on the same paper lays out
// the remaining rows.
void PrintPreviewWindow::stopFormatting()
{
    m_format->stop();
    m_stop->setEnabled(false);
    m_progress->hide();
    updatePageLabel();
}

void PrintPreviewWindow::formatSome()
{
    QPrinter* printer = m_printer.get();
    // For a new paper this call does the measuring, which therefore falls outside the timed slice
    // that follows.
    const int before = m_report.pagesLaidOut(printer);
    QElapsedTimer slice;
    slice.start();
    bool done = m_report.layoutDone(printer);
    // About a twentieth of a second at a time keeps the window responsive.
    while (!done && slice.elapsed() < 50)
        done = m_report.layoutMore(printer, 64);
    m_progress->setValue(m_report.rowsLaidOut(printer));
    if (done) {
        // The timer stops before the preview is refreshed, because the page label asks whether it
        // is still running to decide on the ellipsis.
        m_format->stop();
        m_stop->setEnabled(false);
        m_progress->hide();
        m_preview->updatePreview(); // the footer now has the page total
    } else if (before == 0 && m_report.pagesLaidOut(printer) > 0) {
        // Only the first finished page needs a repaint here; pages added later change just the
        // label.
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
        // An item value of 150 becomes the factor 1.5.
        m_preview->setZoomFactor(m_zoom->itemData(index).toInt() / 100.0);
    }
}

// Reads "1-3, 7" as the pairs 1 to 3 and 7 to 7, in the order typed. A single bad part, such as a
// reversed range or a page past the end, discards the whole input and gives an empty list.
QList<std::pair<int, int>> PrintPreviewWindow::parsePageRanges(const QString& text, int pageCount)
{
    QList<std::pair<int, int>> out;
    static const QRegularExpression item(QStringLiteral("^\\s*(\\d+)\\s*(?:-\\s*(\\d+)\\s*)?$"));
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QRegularExpressionMatch m = item.match(part);
        if (!m.hasMatch())
            return {};
        // Digits too long for an int convert to 0, which the check below rejects.
        const int from = m.captured(1).toInt();
        const int to = m.captured(2).isEmpty() ? from : m.captured(2).toInt();
        if (from < 1 || to < from || to > pageCount)
            return {};
        out.append({from, to});
    }
    return out;
}

// An empty list prints the whole report. A separate printer takes the preview's page layout, so
// what is chosen in the dialog does not alter the preview.
void PrintPreviewWindow::printRanges(const QList<std::pair<int, int>>& ranges)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(m_printer->pageLayout());
    QPrintDialog dialog(&printer, this);
    // The pages have been settled by the caller, so the dialog does not offer a range of its own.
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    if (dialog.exec() != QDialog::Accepted)
        return;
    QPageRanges pr;
    for (const auto& [from, to] : ranges)
        pr.addRange(from, to);
    // Set after the dialog has closed, so the caller's ranges are the ones in force when print
    // reads them.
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
    const auto ranges = parsePageRanges(dialog.textValue(), m_preview->pageCount());
    // printRanges would take an empty list as the whole report, so input that did not parse must
    // end here.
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
    // The end of the previous layout hid the bar and disabled the stop action, so both are brought
    // back. For a paper still in the cache and already laid out, formatSome puts them away again
    // at once.
    m_progress->show();
    m_stop->setEnabled(true);
    formatSome();
    m_preview->setCurrentPage(1);
    // setCurrentPage does nothing if page 1 was already current, so the new paper has to be
    // painted explicitly.
    m_preview->updatePreview();
    if (!m_report.layoutDone(m_printer.get()))
        m_format->start();
}
