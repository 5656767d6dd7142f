/*
 * Shows ads as points of price over year. readChartAds() fetches them; the constructor groups them
 * by model, works out the scales and passes the points to a PointCloudItem laid over the plot area
 * of a QChart, whose own series supply just the legend and the fair-price curve. Painting,
 * clicking and pointOf() share the mapping in place(), so a click finds the ad drawn there, and
 * adClicked() reports its ID. The points are copied once, so the window does not follow later
 * changes to the ads.
 */
#include "browser/widgets/MarketChartWindow.h"

#include "analysis/KvError.h"
#include "browser/core/AdColumn.h"
#include "db/AdDatabase.h"
#include "interaction/UserIo.h"

#include <QChart>
#include <QChartView>
#include <QDir>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QScatterSeries>
#include <QShortcut>
#include <QSqlError>
#include <QSqlQuery>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

// Well told apart on white, and from the grey of the rest.
const QColor kModelColours[MarketChartWindow::kColouredModels] = {
    QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
    QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b), QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
};
const QColor kRestColour(0xb0, 0xb0, 0xb0);
constexpr double kDotRadius = 2.5;
// Wider than the dot's radius, so a click slightly beside a point still finds it.
constexpr double kClickReach = 6.0;

// The ads of one year spread over most of its width, the same way every
// time for an ad, so that they do not all sit on one line.
double spreadYear(const ChartAd& ad)
{
    const quint64 h = quint64(ad.id) * 0x9E3779B97F4A7C15ull;
    // The 16 bits taken from the product become 0 to 1, which shifts the point by at most 0.35
    // either way: an ad of 2010 lands between 2009.65 and 2010.35, clear of its neighbours. The
    // multiplication may wrap, which is well defined for unsigned numbers.
    return ad.year + (double((h >> 40) & 0xffff) / 65535.0 - 0.5) * 0.7;
}

// Works on its own copy, because nth_element reorders the values. The list must not be empty.
double median(std::vector<double> v)
{
    const size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + long(mid), v.end());
    double m = v[mid];
    // With an even count the other middle value is the largest of the lower half, which
    // nth_element has moved to the front: 1, 9, 3, 5 gives 5 and 3, so 4.
    if (v.size() % 2 == 0)
        m = (m + *std::max_element(v.begin(), v.begin() + long(mid))) / 2;
    return m;
}

} // namespace

// where is put into the statement as it stands, without the word WHERE; an empty one reads the
// whole table. On failure the result is empty and error, if given, holds the reason. On success
// error is not touched, so the caller has to pass it in empty.
ChartAds readChartAds(const QSqlDatabase& con, const QString& where, QString* error)
{
    ChartAds out;
    QSqlQuery q(con);
    // The rows are read once from first to last, so the driver need not keep them.
    q.setForwardOnly(true);
    const QString sql = QStringLiteral("SELECT ID, Model, Year, PriceUsd, FairPrice FROM tblAd") +
                        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where);
    if (!q.exec(sql)) {
        if (error)
            *error = q.lastError().text();
        return out;
    }
    while (q.next()) {
        const QVariant year = q.value(2);
        const QVariant price = q.value(3);
        // An ad without a year or a price has no place on the chart; it is only counted, and the
        // title mentions the number.
        if (year.isNull() || price.isNull()) {
            ++out.leftOut;
            continue;
        }
        ChartAd ad;
        ad.id = q.value(0).toLongLong();
        ad.model = q.value(1).toString();
        ad.year = year.toDouble();
        ad.priceUsd = price.toDouble();
        const QVariant fair = q.value(4);
        // -1 marks a missing estimate, which the curve leaves out by taking only values from 0 up.
        ad.fairPrice = fair.isNull() ? -1 : fair.toDouble();
        out.ads.append(std::move(ad));
    }
    return out;
}

// The points, drawn into a picture of the plot area that is made again only
// when the plot area changes.
class PointCloudItem : public QGraphicsItem
{
public:
    // Coordinates are in years and dollars, not pixels, so a resize needs no new points.
    struct Point
    {
        double x;
        double y;
        qlonglong id;
        int group; // index into colours
    };

    // The chart is the parent item and so owns this one. The last colour must be that of the rest,
    // as the drawing order below depends on it.
    PointCloudItem(QChart* chart, QList<Point> points, QList<QColor> colours, QRectF range)
        : QGraphicsItem(chart), m_chart(chart), m_points(std::move(points)), m_colours(std::move(colours)),
          m_range(range)
    {
        // The shape defaults to the bounding rectangle, so dots at the edge are cut off at the
        // plot area.
        setFlag(ItemClipsToShape);
        // The rest first, then the models from the most frequent, so the
        // small models stay on top.
        std::stable_sort(m_points.begin(), m_points.end(), [n = int(m_colours.size())](const Point& a, const Point& b) {
            // With eight models and the rest, n is 9: the rest, group 8, becomes 0 and is drawn
            // first, while models 0 to 7 become 1 to 8.
            return (a.group + 1) % n < (b.group + 1) % n;
        });
        // Each colour's dot is drawn once and then stamped for its points, which is cheaper than
        // an ellipse per ad.
        for (const QColor& c : m_colours) {
            // A radius of 2.5 gives 5 pixels and one more for the outline, so the dot sits at the
            // centre of a 6 by 6 picture.
            const int size = int(std::ceil(kDotRadius * 2)) + 1;
            QImage dot(size, size, QImage::Format_ARGB32_Premultiplied);
            dot.fill(Qt::transparent);
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(c.darker(130), 0.6));
            p.setBrush(c);
            p.drawEllipse(QPointF(size / 2.0, size / 2.0), kDotRadius, kDotRadius);
            m_dots << dot;
        }
    }

    QRectF boundingRect() const override { return m_chart->plotArea(); }

    void plotAreaChanged()
    {
        prepareGeometryChange();
        // An empty picture cannot match the size of a visible plot area, so the next paint() draws
        // it anew.
        m_cache = QImage();
        update();
    }

    // Prices grow upwards but pixels downwards, so the height is taken off the bottom edge. With
    // years 2000 to 2020 on a plot 400 wide starting at 50, 2005 lands at 150. The range must have
    // some width and height, or this divides by zero.
    QPointF place(const Point& p) const
    {
        const QRectF plot = m_chart->plotArea();
        return {plot.left() + (p.x - m_range.left()) / m_range.width() * plot.width(),
                plot.bottom() - (p.y - m_range.top()) / m_range.height() * plot.height()};
    }

    // Compares squared distances, which saves the roots. A point exactly at reach still counts,
    // and null means none is close enough. The pointer leads into m_points and holds only as long
    // as this item.
    const Point* nearest(const QPointF& at, double reach) const
    {
        const Point* best = nullptr;
        double bestDist = reach * reach;
        // The last drawn is on top: it wins a tie.
        for (const Point& p : m_points) {
            const QPointF d = place(p) - at;
            const double dist = d.x() * d.x() + d.y() * d.y();
            if (dist <= bestDist) {
                bestDist = dist;
                best = &p;
            }
        }
        return best;
    }

    const Point* find(qlonglong id) const
    {
        for (const Point& p : m_points)
            if (p.id == id)
                return &p;
        return nullptr;
    }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const QRectF plot = m_chart->plotArea();
        if (plot.isEmpty())
            return;
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The picture is made in device pixels to stay sharp: a plot of 800 by 500 at a ratio of 2
        // needs 1600 by 1000. Setting the ratio on it lets the drawing below keep to logical
        // units.
        const QSize size = (plot.size() * ratio).toSize();
        if (m_cache.size() != size || m_cacheRatio != ratio) {
            m_cache = QImage(size, QImage::Format_ARGB32_Premultiplied);
            m_cache.setDevicePixelRatio(ratio);
            m_cacheRatio = ratio;
            m_cache.fill(Qt::transparent);
            QPainter p(&m_cache);
            // There is at least one dot, since the constructor of the window adds the colour of
            // the rest in any case.
            const double half = (m_dots.first().width()) / 2.0;
            for (const Point& pt : m_points) {
                const QPointF at = place(pt) - plot.topLeft();
                // Points more than half a dot outside, such as prices above the scale, are
                // skipped; those partly inside are still drawn.
                if (at.x() < -half || at.y() < -half || at.x() > plot.width() + half || at.y() > plot.height() + half)
                    continue;
                p.drawImage(QPointF(at.x() - half, at.y() - half), m_dots.at(pt.group));
            }
        }
        painter->drawImage(plot.topLeft(), m_cache);
    }

private:
    QChart* m_chart;
    QList<Point> m_points;
    QList<QColor> m_colours;
    QList<QImage> m_dots;
    QRectF m_range; // left..right years, top..bottom = low..high price
    QImage m_cache;
    qreal m_cacheRatio = 0;
};

MarketChartWindow::MarketChartWindow(const ChartAds& ads, const QString& curveModel, const AdDatabase& db,
                                     QWidget* parent)
    : QWidget(parent, Qt::Window), m_db(db)
{
    setObjectName(QStringLiteral("frmMarketChart"));
    setWindowTitle(tr("График: цена, $ по году выпуска"));

    // The eight models with the most ads (ties by name), then the rest.
    QHash<QString, int> counts;
    for (const ChartAd& ad : ads.ads)
        ++counts[ad.model];
    QList<QPair<QString, int>> byCount;
    // Ads without a model name get no colour of their own and fall to the rest.
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (!it.key().isEmpty())
            byCount.append({it.key(), it.value()});
    std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    if (byCount.size() > kColouredModels)
        byCount.resize(kColouredModels);
    QHash<QString, int> groupOf;
    QList<QColor> colours;
    // The position in byCount serves as group number, colour index and legend index alike, so the
    // three lists must keep the same order.
    for (int i = 0; i < byCount.size(); ++i) {
        groupOf.insert(byCount.at(i).first, i);
        colours << kModelColours[i];
    }
    const int restGroup = int(colours.size());
    colours << kRestColour;

    // The price scale leaves out a few far-off prices (typing errors) that
    // would flatten the others; they are counted in the title.
    std::vector<double> prices;
    prices.reserve(size_t(ads.ads.size()));
    double minYear = 1e9, maxYear = -1e9;
    for (const ChartAd& ad : ads.ads) {
        prices.push_back(ad.priceUsd);
        minYear = std::min(minYear, ad.year);
        maxYear = std::max(maxYear, ad.year);
    }
    double top = 1000;
    int aboveScale = 0;
    if (!prices.empty()) {
        std::sort(prices.begin(), prices.end());
        const double highest = prices.back();
        // The price at the 99th percentile of the sorted list: with 151 prices it is the one at
        // index 148.
        const double p99 = prices[size_t(double(prices.size() - 1) * 0.99)];
        // If this price is 20000, a highest price of 50000 is within three times that and the
        // scale ends at 52500. A highest price of 900000 is not, so the scale ends at 26000.
        top = highest <= 3 * p99 ? highest * 1.05 : p99 * 1.3;
        aboveScale = int(prices.end() - std::upper_bound(prices.begin(), prices.end(), top));
        // Keeps the scale from having no height when all prices are 0.
        top = std::max(top, 1.0);
    } else {
        // Without ads the two limits still hold their starting values, so a fixed year gives the
        // empty chart a usable axis.
        minYear = maxYear = 2000;
    }
    const double bottom = std::min(0.0, prices.empty() ? 0.0 : prices.front());
    // One year of margin on each side leaves room for the spread dots and keeps the width at 2 or
    // more even if all ads share a year. The rectangle's top is the lowest price.
    const QRectF range(minYear - 1, bottom, (maxYear - minYear) + 2, top - bottom);

    QList<PointCloudItem::Point> points;
    points.reserve(ads.ads.size());
    QList<int> groupCounts(colours.size(), 0);
    for (const ChartAd& ad : ads.ads) {
        const int group = groupOf.value(ad.model, restGroup);
        ++groupCounts[group];
        points.append({spreadYear(ad), ad.priceUsd, ad.id, group});
    }

    m_chart = new QChart;
    m_chart->setObjectName(QStringLiteral("chartMarket"));
    QString title = tr("Цена, $ по году выпуска: объявлений %1").arg(ads.ads.size());
    if (ads.leftOut > 0)
        title += tr("; без цены в $ или года не показано %1").arg(ads.leftOut);
    if (aboveScale > 0)
        title += tr("; выше шкалы %1").arg(aboveScale);
    m_chart->setTitle(title);
    m_chart->legend()->setAlignment(Qt::AlignRight);

    auto* axisX = new QValueAxis;
    axisX->setTitleText(tr("Год выпуска"));
    axisX->setLabelFormat(QStringLiteral("%.0f"));
    axisX->setRange(range.left(), range.right());
    // Marks on round years: every year, or every 2, 5 or 10 on a long span.
    const double years = range.width();
    const double step = years <= 14 ? 1 : years <= 28 ? 2 : years <= 70 ? 5 : 10;
    axisX->setTickType(QValueAxis::TicksDynamic);
    // The marks count from a multiple of the step: a range from 1997 in steps of 2 is anchored at
    // 1998.
    axisX->setTickAnchor(std::ceil(range.left() / step) * step);
    axisX->setTickInterval(step);
    auto* axisY = new QValueAxis;
    axisY->setTitleText(tr("Цена, $"));
    axisY->setLabelFormat(QStringLiteral("%.0f"));
    axisY->setRange(range.top(), range.bottom());
    axisY->applyNiceNumbers();
    // Read back from the axes, because applyNiceNumbers() may have changed the price range; with
    // the old one the points would not match the marks.
    const QRectF shown(axisX->min(), axisY->min(), axisX->max() - axisX->min(), axisY->max() - axisY->min());
    m_chart->addAxis(axisX, Qt::AlignBottom);
    m_chart->addAxis(axisY, Qt::AlignLeft);

    // The legend: an empty series per colour.
    for (int g = 0; g < colours.size(); ++g) {
        // Only the rest can be empty here, as a model gets a group by having ads.
        if (groupCounts.at(g) == 0)
            continue;
        auto* entry = new QScatterSeries;
        const QString name = g == restGroup ? tr("остальные") : byCount.at(g).first;
        entry->setName(QStringLiteral("%1 (%2)").arg(name).arg(groupCounts.at(g)));
        entry->setColor(colours.at(g));
        entry->setBorderColor(colours.at(g).darker(130));
        entry->setMarkerSize(9);
        m_chart->addSeries(entry);
        // Axes can be attached only once the series is in the chart.
        entry->attachAxis(axisX);
        entry->attachAxis(axisY);
    }

    // The fair-price curve: the median estimate of the model's ads per year.
    std::map<int, std::vector<double>> fairByYear;
    for (const ChartAd& ad : ads.ads)
        if (!curveModel.isEmpty() && ad.model == curveModel && ad.fairPrice >= 0)
            fairByYear[int(std::lround(ad.year))].push_back(ad.fairPrice);
    if (!fairByYear.empty()) {
        auto* curve = new QLineSeries;
        curve->setName(tr("Оценка, $: %1").arg(curveModel));
        // The map is sorted by year, so the line runs from left to right, and each entry holds at
        // least one estimate, as median() requires.
        for (auto& [year, fair] : fairByYear)
            m_curve << QPointF(year, median(std::move(fair)));
        curve->replace(m_curve);
        curve->setPen(QPen(QColor(0x20, 0x20, 0x20), 2.5));
        curve->setPointsVisible(true);
        m_chart->addSeries(curve);
        curve->attachAxis(axisX);
        curve->attachAxis(axisY);
    }

    m_cloud = new PointCloudItem(m_chart, std::move(points), colours, shown);
    m_cloud->setZValue(1);
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { m_cloud->plotAreaChanged(); });

    // The view takes over ownership of the chart, and with it the series, axes and point cloud.
    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("viewMarketChart"));
    m_view->setRenderHint(QPainter::Antialiasing);
    // A graphics view receives its mouse events on the viewport, so the filter has to sit there.
    m_view->viewport()->installEventFilter(this);
    m_view->setToolTip(tr("Щелчок по точке делает её объявление текущим в таблице"));

    auto* save = new QToolButton(this);
    save->setObjectName(QStringLiteral("cmdSavePng"));
    save->setText(tr("Сохранить как PNG..."));
    save->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    save->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    save->setAccessibleName(save->text());
    connect(save, &QToolButton::clicked, this, [this] {
        // A cancelled file dialog comes as an error; the chart stays as it was.
        ignoringErrors([this] { saveAs(); });
    });
    auto* bar = new QHBoxLayout;
    bar->addWidget(save);
    bar->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(m_view, 1);
    resize(1000, 680);
    // Closes as the other windows of the kind do.
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
}

MarketChartWindow::~MarketChartWindow() = default;

QStringList MarketChartWindow::legendNames() const
{
    QStringList names;
    for (QAbstractSeries* s : m_chart->series())
        names << s->name();
    return names;
}

QList<QPointF> MarketChartWindow::curvePoints() const
{
    return m_curve;
}

// Goes from the view through the scene to the chart, the way pointOf() takes in reverse. Returns 0
// if no point is within reach.
qlonglong MarketChartWindow::adAt(const QPoint& viewPos) const
{
    const QPointF at = m_chart->mapFromScene(m_view->mapToScene(viewPos));
    const PointCloudItem::Point* p = m_cloud->nearest(at, kClickReach);
    return p ? p->id : 0;
}

QPoint MarketChartWindow::pointOf(qlonglong id) const
{
    const PointCloudItem::Point* p = m_cloud->find(id);
    // An ad not on the chart, for instance one without a price, gives -1, -1.
    if (!p)
        return {-1, -1};
    return m_view->mapFromScene(m_chart->mapToScene(m_cloud->place(*p)));
}

bool MarketChartWindow::savePng(const QString& path) const
{
    // Takes the view as it looks now, so the picture has the size of the view on screen. The
    // format is PNG whatever the file is called.
    return m_view->grab().save(path, "PNG");
}

void MarketChartWindow::saveAs()
{
    const QString path = userIo().saveFileName(QStringLiteral("Сохранить график"),
                                               QDir(m_db.dialogFolder()).filePath(QStringLiteral("график.png")),
                                               QStringLiteral("Рисунки PNG (*.png);;Все файлы (*)"));
    if (path.isEmpty())
        return;
    if (!savePng(path))
        userIo().errorBox(tr("Не удалось записать файл %1").arg(path));
}

bool MarketChartWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            // An ID of 0 means that nothing was hit, and the press goes on to the view; a hit is
            // used up here.
            if (const qlonglong id = adAt(me->position().toPoint())) {
                emit adClicked(id);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
