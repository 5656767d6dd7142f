#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>

class AdDatabase;
class QChart;
class QChartView;
class QLabel;
class PointCloudItem;

// One ad on the market chart.
struct ChartAd
{
    qlonglong id = 0;
    QString model;
    double year = 0;
    double priceUsd = 0;
    double fairPrice = -1; // below zero: no estimate
};

// The ads of "SELECT ... FROM tblAd [WHERE where]" that have both a price in
// dollars and a year, and how many were left out for lacking one of them.
struct ChartAds
{
    QList<ChartAd> ads;
    int leftOut = 0;
};
ChartAds readChartAds(const QSqlDatabase& con, const QString& where, QString* error = nullptr);

// The market chart: the price in dollars against the year, one colour for
// each of the eight models with the most ads and grey for the rest, and the
// fair-price curve of one model (the median estimate of its ads per year).
// A click on a point tells its ad; the chart saves as a PNG picture.
//
// The points are drawn by one item of the chart's scene into a cached
// picture (a series of the charting library makes an item per point, far
// too slow for a hundred thousand ads); the library draws the axes, the
// legend (from empty series of the same colours) and the curve.
class MarketChartWindow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kColouredModels = 8;

    // db: the database the ads come from (the save dialog opens in its folder).
    MarketChartWindow(const ChartAds& ads, const QString& curveModel, const AdDatabase& db, QWidget* parent = nullptr);
    ~MarketChartWindow() override;

    QChart* chart() const { return m_chart; }
    QChartView* view() const { return m_view; }
    // The names of the legend's entries, in legend order.
    QStringList legendNames() const;
    // The points of the fair-price curve (year, median estimate).
    QList<QPointF> curvePoints() const;
    // The ad whose point is nearest to a place of the view (within a few
    // pixels); 0 when none.
    qlonglong adAt(const QPoint& viewPos) const;
    // The place of an ad's point in the view; (-1, -1) when not drawn.
    QPoint pointOf(qlonglong id) const;
    // Writes the chart as a PNG picture; false when the file cannot be written.
    bool savePng(const QString& path) const;
    // "Сохранить как PNG...": asks for the file and writes it.
    void saveAs();

signals:
    // A point was clicked: the ad to make current.
    void adClicked(qlonglong id);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const AdDatabase& m_db;
    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    PointCloudItem* m_cloud = nullptr;
    QList<QPointF> m_curve;
};
