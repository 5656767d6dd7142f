#pragma once

#include "browser/core/AdColumn.h"

#include <QSqlDatabase>
#include <QUrl>
#include <QString>
#include <QWidget>

#include <functional>

class AdTableModel;
class FilterItemDelegate;
class FilterListModel;
class QHeaderView;
class QLabel;
class QTableView;
class QToolButton;

// The ad browser of the analysis tab: the toolbar, the filter list, the count
// label and the ad grid over the open database.
//
// The filter commands, the menus, the pane dividers and the toolbar's drawn
// icons live in files of their own (AdBrowserFilters.cpp, AdBrowserMenus.cpp,
// PaneDivider, ToolbarIcons). The window that shows the browser makes its
// other commands (GridCommands) and hands them the browser.
//
// Seams for those commands: the toolbar buttons (objectNames
// cmdAdd ... cmdChart, by index with toolButton()), setCommand() for the
// commands other than refresh and the four filter commands, the ad grid's
// header, adModel() (the ad model), the filter list view, and hooks for
// the sort order, the sort signs, the layout and the add-field dialog.
class DatabaseChanges;

class AdBrowser : public QWidget
{
    Q_OBJECT
public:
    // Toolbar buttons, in their order.
    enum Command {
        CmdAdd,
        CmdEdit,
        CmdDelete,
        CmdDeleteAll,
        CmdRefresh,
        CmdFind,
        CmdAddFilter,
        CmdDeleteFilter,
        CmdDeleteAllFilters,
        CmdPrint,
        CmdExport,
        CmdBelowMarket,
        CmdChart,
        CommandCount
    };

    explicit AdBrowser(QWidget* parent = nullptr);
    ~AdBrowser() override;

    // Binds the filter list, restores the layout and queries the ads on the
    // connection (borrowed until closeDatabase). Errors go to ShowError.
    void openDatabase(const QSqlDatabase& con);
    // Saves the layout and lets go of everything opened on the connection.
    void closeDatabase();
    // Re-queries the filter rows and the ads with the enabled filter rows and
    // the sort order. A failing query leaves the grid empty, without a message.
    void refresh(const QString& statusText = QStringLiteral("Обновление..."));
    // Enables or disables the toolbar, the filter list and the ad grid.
    void enableControls(bool enabled);
    // Whether the first toolbar button is enabled.
    bool controlsEnabled() const;
    // Whether the ad list is open and has rows (the tab switch refreshes otherwise).
    bool hasRows() const;

    // The ad grid itself (focus, current column, header).
    QTableView* adGrid() const;
    // The ads shown.
    AdTableModel* adModel() const;
    QHeaderView* adHeader() const;
    QTableView* filterList() const;
    FilterListModel* filterModel() const;
    FilterItemDelegate* filterDelegate() const;
    QToolButton* toolButton(int command) const;
    QLabel* countLabel() const;
    // The bar right of the filter list (its width) and the one below it (its height).
    QWidget* verticalDivider() const;
    QWidget* horizontalDivider() const;
    // The filter list's size in twips; setting it places the dividers and
    // lays the panes out as a release of each divider does.
    QSize filterListTwips() const;
    void setFilterListTwips(QSize twips);
    // The columns of the ad grid, as of the last refresh.
    const AdCatalogue& catalogue() const;
    QSqlDatabase connection() const { return m_con; }
    // The address of the page the ad of a grid row was read from; empty
    // when none was stored.
    QUrl adPageUrl(int row) const;

    // What a toolbar button does (for the commands other than refresh and
    // the filter commands). Pending edits are committed before it runs.
    void setCommand(int command, std::function<void()> action);
    // Runs a toolbar command as a click does.
    void runCommand(int command);
    // The toolbar's "Экспорт": the CSV file of the selected or all listed ads.
    void exportAds() { runCommand(CmdExport); }

    // The ORDER BY text of refresh (without the words); "ID" until set.
    void setOrderByProvider(std::function<QString()> orderBy);
    // refresh step 4: signs from the stored sort when no heading shows one.
    void setRestoreSortSigns(std::function<void()> hook);
    // Run by openDatabase before the first query, and again after a refresh that
    // brought new columns; closeDatabase runs the save hook first.
    void setLayoutHooks(std::function<void()> restoreLayout, std::function<void()> saveLayout);
    // The column menu's "Добавить новое поле" (disabled while unset).
    void setAddFieldAction(std::function<void()> action);
    // Opened over an operator cell reading LIKE or NOT LIKE: the screen
    // position in pixels for the wildcard tip.
    void setLikeTipHandler(std::function<void(const QPoint&)> handler);

    // Commits an open editor or a started new line of the filter list and the ad grid.
    void commitPendingEdits();
    // The filter commands.
    void addFilter();
    void deleteFilter();
    void deleteAllFilters();
    // "Ниже рынка": the turned-on row "Отклонение, %" "<=" "-20" (an equal
    // row already in the list is turned on instead of repeated), then a refresh.
    void belowMarket();
    // "всего N", with ", новых M" when M of them are new and " (отфильтровано)"
    // when fewer than all ads are listed.
    void updateCountLabel();

    // New ads: those extracted after the moment stored as LastLookTime in the
    // database's settings, drawn bold. The moment moves to now when the user
    // leaves the analysis tab (the main window calls markLooked) and when the
    // grid is closed (another database, quitting) if it was on the screen
    // since the mark last moved; a database without it gets it set to now on
    // opening, so nothing is new there.
    void markLooked();
    QString lastLookTime() const;
    // The ID of the current ad; 0 when none.
    qint64 currentAdId() const;
    // Makes the ad the current row when it is listed; false when it is not.
    bool showAd(qint64 id);
    // "История цены" of the ad of a row: the dialog of the car's ads.
    void showPriceHistory(int row);
    // The Field choices from the ad grid's columns.
    void fillFieldList();
    // Favourite rows are blue exactly while the Favorites column is shown.
    void syncFavoritesHighlight();
    // Shows or hides an ad grid column (ID stays shown).
    void setAdColumnVisible(int column, bool visible);

signals:
    // A refresh changed the grid's columns (a user field appeared).
    void columnsChanged();
    // The ad list was re-queried.
    void refreshed();
    // "Открыть страницу объявления": the page the ad was read from.
    void adPageRequested(const QUrl& url);
    // A database was opened; readOnly: it takes no changes (the commands
    // that would write are disabled).
    void databaseOpened(bool readOnly);
    // Others (another window, a watch of the command-line tool, another
    // desk) have added ads to the open database.
    void othersAddedAds();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showAdColumnMenu(const QPoint& pos);
    // The menu of an ad row: opening the page the ad was read from.
    void showAdRowMenu(const QPoint& pos);
    void showFilterColumnMenu(const QPoint& pos);
    void onFilterCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void openLikeTip(const QModelIndex& index);
    void applyCatalogue(const AdCatalogue& catalogue);
    void requeryFilters();
    int pxX(double twips) const;
    int pxY(double twips) const;
    void layoutPanes();
    bool verticalDividerAccepts(int left) const;
    bool horizontalDividerAccepts(int top) const;
    void verticalDividerReleased();
    void horizontalDividerReleased();
    // The ad grid and the count label follow the control's size.
    void followResize();

    QSqlDatabase m_con;
    AdTableModel* m_adModel = nullptr;
    FilterListModel* m_filterModel = nullptr;
    FilterItemDelegate* m_filterDelegate = nullptr;
    DatabaseChanges* m_changes = nullptr;
    QTableView* m_adGrid = nullptr;
    QTableView* m_filterList = nullptr;
    QLabel* m_countLabel = nullptr;
    QLabel* m_filtersLabel = nullptr;
    QLabel* m_adsLabel = nullptr;
    QLabel* m_angleDot = nullptr;
    QWidget* m_verticalDivider = nullptr;
    QWidget* m_horizontalDivider = nullptr;
    QList<QToolButton*> m_buttons;
    QList<std::function<void()>> m_commands;
    std::function<QString()> m_orderBy;
    std::function<void()> m_restoreSortSigns;
    std::function<void()> m_restoreLayout;
    std::function<void()> m_saveLayout;
    std::function<void()> m_addField;
    std::function<void(const QPoint&)> m_likeTip;
    void loadLookMark();
    bool m_movingCursor = false;
    bool m_shownSinceMark = false; // the user saw the ads since the mark last moved
    int m_resizedRow = -1;         // the row whose border is being dragged
};
