#pragma once

#include "browser/data/AdRows.h"
#include "browser/data/SortOrder.h"

#include <QObject>
#include <QPointer>

class AdBrowser;
class FindDialog;
class LikeTipDialog;
class MarketChartWindow;
class PrintPreviewWindow;
class QSplitter;

// The ad browser's commands built beside the grid: sorting by the headings
// (Shift for up to three columns), the stored layout, the toolbar's add,
// edit, delete, delete-all, find, print, export and chart, the add-field dialog and
// the wildcard tip. Attaches itself to a AdBrowser through its hooks; owned by it.
class GridCommands : public QObject
{
    Q_OBJECT
public:
    explicit GridCommands(AdBrowser* grid);
    ~GridCommands() override;

    void Add();
    void Edit();
    void Delete();
    void DeleteAll();
    void find();
    void PrintAds();
    // Asks for a file and writes the CSV of the selected rows, or of every row
    // listed, with the visible columns in their displayed order.
    void Export();
    void AddUserField();
    // "График": the market chart of the ads listed (the grid's filter), with
    // the fair-price curve of the current ad's model; a click on a point makes
    // its ad current. One chart window at a time.
    void Chart();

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
    SortOrder m_sort;
    bool m_multiSort = false;
    QPointer<FindDialog> m_find;
    QPointer<PrintPreviewWindow> m_preview;
    QPointer<LikeTipDialog> m_tip;
    QPointer<MarketChartWindow> m_chart;
};
