#pragma once

#include "browser/data/AdRows.h"
#include "browser/data/SortOrder.h"

#include <QObject>
#include <QPointer>

class AdBrowser;
class AdDatabase;
class FindDialog;
class LikeTipDialog;
class MarketChartWindow;
class PrintPreviewWindow;
class QSplitter;

// The ad browser's commands built beside the grid: sorting by the headings
// (Shift for up to three columns), the stored layout, the toolbar's add,
// edit, delete, delete-all, find, print, export and chart, the add-field dialog and
// the wildcard tip. Made by the window that shows the browser; attaches itself
// to the AdBrowser through its hooks and is owned by it. Deleting and counting
// ads go through db.
class GridCommands : public QObject
{
    Q_OBJECT
public:
    GridCommands(AdBrowser* grid, AdDatabase& db);
    ~GridCommands() override;

    void addAd();
    void editAd();
    void deleteAds();
    void deleteAllAds();
    void deleteOrSay(const QString& ids);
    void find();
    void printAds();
    // Asks for a file and writes the CSV of the selected rows, or of every row
    // listed, with the visible columns in their displayed order.
    void exportAds();
    void addUserField();
    // "График": the market chart of the ads listed (the grid's filter), with
    // the fair-price curve of the current ad's model; a click on a point makes
    // its ad current. One chart window at a time.
    void showChart();

    // A heading click; multi: Shift was held.
    void headerClicked(int column, bool multi);
    // Shift released: applies a sort built with Shift held.
    void shiftReleased();

    const SortOrder& sortOrder() const { return m_sort; }
    FindDialog* findDialog() const;
    PrintPreviewWindow* preview() const;
    LikeTipDialog* likeTip() const;
    MarketChartWindow* chartWindow() const;

    // The rows to print or export: the selected rows in the grid's order, or
    // every row listed; columns visible, in display order.
    AdQuery shownRows(int* selected) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString gridSort() const;
    void storeGridSort(const QString& sort);
    QString orderBy();
    void restoreSortSigns();
    void showSigns();
    void restoreLayout();
    void saveLayout();
    void showLikeTip(const QPoint& screenPx);
    void mergePhoneCells();

    AdBrowser* m_grid;
    AdDatabase& m_db;
    SortOrder m_sort;
    bool m_multiSort = false;
    QPointer<FindDialog> m_find;
    QPointer<PrintPreviewWindow> m_preview;
    QPointer<LikeTipDialog> m_tip;
    QPointer<MarketChartWindow> m_chart;
};
