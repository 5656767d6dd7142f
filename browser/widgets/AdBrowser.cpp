/*
 * Shows a filter list above a grid of ads, with a row of command buttons, and keeps both in step
 * with an open database. openDatabase hands the connection to the models, restores the layout and
 * calls refresh, which turns the filter rows into a condition and re-reads the ads in the chosen
 * order. Buttons and keys meet in runCommand, which writes open editors first and then runs a
 * built-in command or an action set with setCommand. The panes are placed by hand: the two
 * dividers hold the size of the filter list, and followResize fits the grid to the rest.
 * closeDatabase saves edits, layout and the look mark before it lets the connection go.
 */
#include "browser/widgets/AdBrowser.h"

#include "analysis/KvError.h"
#include "browser/widgets/AdItemDelegate.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/core/CarHistory.h"
#include "browser/data/DatabaseChanges.h"
#include "browser/data/NewAdsMark.h"
#include "browser/widgets/PriceHistoryWindow.h"
#include "browser/core/FilterCondition.h"
#include "browser/widgets/FilterItemDelegate.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/KeyTable.h"
#include "browser/widgets/PaneDivider.h"
#include "browser/widgets/SortSigns.h"
#include "browser/widgets/ToolbarIcons.h"
#include "db/AdDatabase.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QResizeEvent>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace {

// One toolbar button: its object name, its UTF-8 tip, and its icon, where SP_CustomBase marks a
// button whose picture comes from drawnIcon instead of the style.
struct ButtonInfo
{
    const char* name;
    const char* tip;
    QStyle::StandardPixmap icon;
};

// The position in this table is the command number: the constructor passes the index to
// runCommand, and enableControls compares it with the Cmd constants. Entries must therefore stay
// in the order of those constants.
const ButtonInfo kButtons[AdBrowser::CommandCount] = {
    {"cmdAdd", "Добавить", QStyle::SP_FileDialogNewFolder},
    {"cmdEdit", "Редактировать", QStyle::SP_FileDialogDetailedView},
    {"cmdDelete", "Удалить", QStyle::SP_TrashIcon},
    {"cmdDeleteAll", "Удалить все", QStyle::SP_DialogDiscardButton},
    {"cmdRefresh", "Обновить", QStyle::SP_BrowserReload},
    {"cmdFind", "Найти", QStyle::SP_FileDialogContentsView},
    {"cmdAddFilter", "Добавить фильтр", QStyle::SP_ArrowDown},
    {"cmdDeleteFilter", "Удалить фильтр", QStyle::SP_DialogCancelButton},
    {"cmdDeleteAllFilters", "Удалить все фильтры", QStyle::SP_DialogResetButton},
    {"cmdPrint", "Печать", QStyle::SP_FileDialogInfoView},
    {"cmdExport", "Экспорт", QStyle::SP_DialogSaveButton},
    {"cmdBelowMarket", "Ниже рынка", QStyle::SP_CustomBase},
    {"cmdChart", "График", QStyle::SP_CustomBase},
};

// Meant for the SP_CustomBase entries alone, since any command other than CmdBelowMarket gets the
// chart picture.
QIcon drawnIcon(int command)
{
    return drawnToolbarIcon(command == AdBrowser::CmdBelowMarket ? DrawnIcon::BelowMarket : DrawnIcon::Chart);
}

// 1440 twips to the inch divided by 96 pixels to the inch; at other resolutions the result has to
// be scaled, as openLikeTip does.
constexpr double kTwipsPerPixel = 15.0;

// A click on a line's selector adds the line to the selection or takes it out.
void toggleRow(QTableView* view, int row)
{
    // logicalIndexAt gives -1 for a click below the last row, and there is nothing to toggle then.
    if (row < 0 || !view->model())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    // Both views use NoSelection, which stops the view from selecting by mouse or keyboard.
    // Calling the selection model directly gets round that, and the Rows flag selects whole lines
    // so that selectedRows() finds them.
    view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

} // namespace

AdBrowser::AdBrowser(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mgrdMain"));
    m_adModel = new AdTableModel(this);
    m_filterModel = new FilterListModel(this);
    m_commands.resize(CommandCount);

    // The panes are placed by hand in twips (see layoutPanes): the filter
    // list keeps its own size, set with the dividers, and the ad grid takes
    // the rest of the control.
    for (int i = 0; i < CommandCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(kButtons[i].name));
        b->setToolTip(QString::fromUtf8(kButtons[i].tip));
        b->setAccessibleName(QString::fromUtf8(kButtons[i].tip));
        b->setIcon(kButtons[i].icon == QStyle::SP_CustomBase ? drawnIcon(i) : style()->standardIcon(kButtons[i].icon));
        b->setAutoRaise(true);
        // The index is captured by value, so each button keeps its own command number after the
        // loop has moved on.
        connect(b, &QToolButton::clicked, this, [this, i] { runCommand(i); });
        m_buttons << b;
    }

    m_filtersLabel = new QLabel(tr("Фильтры:"), this);
    m_filtersLabel->setObjectName(QStringLiteral("lblFilters"));

    // The filter list.
    auto* filters = new KeyTable(this);
    m_filterList = filters;
    filters->setObjectName(QStringLiteral("grdFilters"));
    filters->setModel(m_filterModel);
    m_filterDelegate = new FilterItemDelegate(filters);
    m_changes = new DatabaseChanges(this);
    connect(m_changes, &DatabaseChanges::adsAdded, this, &AdBrowser::othersAddedAds);
    m_filterDelegate->setLikeTipHandler([this](const QModelIndex& index) { openLikeTip(index); });
    filters->setItemDelegate(m_filterDelegate);
    filters->setColumnHidden(FilterListModel::ColID, true);
    // Lines are selected only with their selectors (see eventFilter); a click
    // in a cell just moves the cursor.
    filters->setSelectionMode(QAbstractItemView::NoSelection);
    filters->setSelectionBehavior(QAbstractItemView::SelectItems);
    filters->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    filters->setFocusPolicy(Qt::WheelFocus);
    filters->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    filters->verticalHeader()->setSectionsClickable(false);
    // A header receives its mouse events through its viewport, so the filter has to sit there and
    // not on the header itself.
    filters->verticalHeader()->viewport()->installEventFilter(this);
    filters->verticalHeader()->setDefaultSectionSize(filters->fontMetrics().height() + 6);
    connect(filters->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &AdBrowser::showFilterColumnMenu);
    connect(filters->selectionModel(), &QItemSelectionModel::currentChanged, this, &AdBrowser::onFilterCurrentChanged);
    filters->keyHook = [this](QKeyEvent* e) {
        // Delete removes filter lines only when at least two are selected. With fewer, the hook
        // returns false and the key is left to the table, for example to clear a cell.
        if (e->key() == Qt::Key_Delete && m_filterList->selectionModel()->selectedRows().size() >= 2) {
            runCommand(CmdDeleteFilter);
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            // Esc drops the open editor; off the empty line back onto the last row.
            const QModelIndex cur = m_filterList->currentIndex();
            // With three filters in rows 0 to 2 and the cursor on the empty line, Esc goes to row
            // 2 in the same column. Without filters there is no row to go back to, so the key is
            // not taken.
            if (cur.isValid() && m_filterModel->isNewLine(cur.row()) && m_filterModel->filterCount() > 0) {
                m_filterList->setCurrentIndex(m_filterModel->index(m_filterModel->filterCount() - 1, cur.column()));
                return true;
            }
        }
        return false;
    };

    // Esc in an editor on the empty line drops it and goes back to the last row.
    connect(
        m_filterDelegate, &QAbstractItemDelegate::closeEditor, this,
        [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
            // The connection is queued, so this runs after the view has finished closing the
            // editor; moving the cursor in the middle of that would interfere with the view's own
            // handling. RevertModelCache is the hint that comes with Esc, so a committed edit
            // leaves the cursor alone.
            const QModelIndex cur = m_filterList->currentIndex();
            if (hint == QAbstractItemDelegate::RevertModelCache && cur.isValid() &&
                m_filterModel->isNewLine(cur.row()) && m_filterModel->filterCount() > 0)
                m_filterList->setCurrentIndex(m_filterModel->index(m_filterModel->filterCount() - 1, cur.column()));
        },
        Qt::QueuedConnection);

    // "Объявления:" with the count at the right, and the ad grid.
    m_adsLabel = new QLabel(tr("Объявления:"), this);
    m_adsLabel->setObjectName(QStringLiteral("lblAds"));
    m_countLabel = new QLabel(tr("всего 0"), this);
    m_countLabel->setObjectName(QStringLiteral("lblCount"));
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto* grid = new KeyTable(this);
    m_adGrid = grid;
    grid->setObjectName(QStringLiteral("grdAds"));
    // The header is replaced before the settings and connections below, because they act on
    // whatever horizontalHeader() returns at that moment and would be lost with the old header.
    grid->setHorizontalHeader(new SortHeaderView(grid)); // sort signs after the captions
    grid->setModel(m_adModel);
    grid->setItemDelegate(new AdItemDelegate(grid));
    grid->setSelectionMode(QAbstractItemView::NoSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setFocusPolicy(Qt::WheelFocus);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->verticalHeader()->setSectionsClickable(false);
    grid->verticalHeader()->viewport()->installEventFilter(this);
    // Rows of one height: the view never measures rows it does not show.
    // Dragging a row border sets the height of every row (see eventFilter).
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &AdBrowser::showAdColumnMenu);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, &AdBrowser::showAdRowMenu);
    grid->keyHook = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_Delete && m_adGrid->selectionModel()->selectedRows().size() > 1) {
            runCommand(CmdDelete);
            return true;
        }
        return false;
    };
    connect(m_adModel, &AdTableModel::countChanged, this, &AdBrowser::updateCountLabel);
    // Told once the editor has closed; the line keeps what was typed.
    connect(
        m_adModel, &AdTableModel::newLineRefused, this, [](const QString& message) { userIo().errorBox(message); },
        Qt::QueuedConnection);
    connect(
        m_adModel, &AdTableModel::writeRefused, this, [](const QString& message) { userIo().errorBox(message); },
        Qt::QueuedConnection);

    // The empty area of both grids in the button-face colour; cells keep the base colour.
    // Working a grid's scroll bars gives it the focus, as clicks and the wheel do.
    for (QTableView* view : {static_cast<QTableView*>(filters), static_cast<QTableView*>(grid)}) {
        // actionTriggered comes from the user working the bar, not from setValue, so scrolling
        // done by the program does not take the focus.
        for (QScrollBar* bar : {view->verticalScrollBar(), view->horizontalScrollBar()})
            connect(bar, &QAbstractSlider::actionTriggered, view, [view] { view->setFocus(); });
        QPalette pal = view->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Button));
        view->setPalette(pal);
    }

    auto* vertical = new PaneDivider(Qt::Vertical, this);
    vertical->setObjectName(QStringLiteral("divVertical"));
    // The divider asks this before it takes a position, and calls released to have the panes
    // follow. Both capture this, which is sound because the divider is a child of this widget.
    vertical->acceptPosition = [this](int left) { return verticalDividerAccepts(left); };
    vertical->released = [this] { verticalDividerReleased(); };
    m_verticalDivider = vertical;
    auto* horizontal = new PaneDivider(Qt::Horizontal, this);
    horizontal->setObjectName(QStringLiteral("divHorizontal"));
    horizontal->acceptPosition = [this](int top) { return horizontalDividerAccepts(top); };
    horizontal->released = [this] { horizontalDividerReleased(); };
    m_horizontalDivider = horizontal;
    m_angleDot = new QLabel(this);
    m_angleDot->setObjectName(QStringLiteral("imgAngleDot"));
    m_angleDot->setToolTip(tr("можно менять размеры"));
    m_angleDot->setPixmap(dividerCornerDots(pxX(90)));

    layoutPanes();
    // At 96 dpi this is 581 by 465 pixels.
    resize(pxX(8715), pxY(6975));
}

AdBrowser::~AdBrowser() = default;

// The order counts: the models need the connection before anything is read, the columns must exist
// before the layout is restored, and refresh then reads the ads. An exception skips the remaining
// steps, so after a failure the controls are not enabled here, changes are not watched and
// databaseOpened is not emitted.
void AdBrowser::openDatabase(const QSqlDatabase& con)
{
    try {
        m_con = con;
        m_adModel->setDatabase(con);
        loadLookMark();
        m_filterModel->setDatabase(con);
        m_filterDelegate->setDatabase(con);
        // Bind the filter list; the cursor goes onto the Field cell.
        const AdCatalogue catalogue = AdCatalogue::fromDatabase(con);
        // Set directly and not left to applyCatalogue, which returns early when the ad model
        // already holds an equal catalogue; the filter rows are also read before that call.
        m_filterModel->setCatalogue(catalogue);
        requeryFilters();
        applyCatalogue(catalogue);
        if (m_restoreLayout)
            m_restoreLayout();
        refresh(QStringLiteral("Обновление..."));
        enableControls(true);
        // Watching starts after the first load, when the lists are already filled.
        m_changes->watch(con);
        emit databaseOpened(m_adModel->isReadOnly());
    } catch (const std::exception& e) {
        showError(QStringLiteral("MyGrid.OpenGrid"), e);
    }
}

void AdBrowser::closeDatabase()
{
    // A cell still being edited is written before the connection goes, and
    // the edits the file refused before get a last try; what is still
    // refused is named, not dropped silently.
    m_changes->stop();
    // This has to come before unsavedCount() is asked, since a value written from the open editor
    // may itself be refused and then belongs to the count.
    commitPendingEdits();
    if (m_adModel->unsavedCount() > 0) {
        QString why;
        const int unsaved = m_adModel->unsavedCount();
        if (!m_adModel->saveUnsaved(&why))
            userIo().errorBox(QStringLiteral("Не сохранено изменений в ячейках: %1. ").arg(unsaved) + why);
    }
    // Closing goes on whatever the layout did.
    ignoringErrors([&] {
        // The layout hook runs while the models still have their columns and the connection is
        // still held; once those are reset below there would be nothing to store from.
        if (m_saveLayout && m_con.isValid())
            m_saveLayout();
    });
    // The mark moves only if the control has been on view since it last moved. A database opened
    // and closed without being shown keeps its ads marked as new.
    if (m_shownSinceMark || isVisible())
        markLooked();
    m_adModel->setNewSince(QString());
    m_adModel->setDatabase(QSqlDatabase());
    m_filterModel->setDatabase(QSqlDatabase());
    m_filterDelegate->setDatabase(QSqlDatabase());
    // Copies of a QSqlDatabase share one connection, so each holder must let go of its copy before
    // the connection can be removed by name. This one goes last because the steps above still use
    // it.
    m_con = QSqlDatabase();
}

void AdBrowser::applyCatalogue(const AdCatalogue& catalogue)
{
    // An equal catalogue ends here, so an ordinary refresh leaves the models' columns and the
    // widths set by the user untouched.
    if (catalogue == m_adModel->catalogue())
        return;
    m_adModel->setCatalogue(catalogue);
    m_filterModel->setCatalogue(catalogue);
    syncFavoritesHighlight();
    // A date and time shows whole until the stored layout or the user says otherwise.
    QHeaderView* header = m_adGrid->horizontalHeader();
    QFont bold = m_adGrid->font(); // new ads are bold
    bold.setBold(true);
    // Measured in bold, the wider face, so that a new ad's date fits too, with 12 pixels to spare.
    // Columns are only widened: if the text needs 110 pixels the limit is 122, so a column of 100
    // grows to 122 and one of 150 stays.
    const int dateTimeWidth = QFontMetrics(bold).horizontalAdvance(QStringLiteral("00.00.0000 00:00")) + 12;
    for (int i = 0; i < catalogue.size(); ++i)
        if (catalogue.at(i).Kind == ColumnKind::DateTime && header->sectionSize(i) < dateTimeWidth)
            header->resizeSection(i, dateTimeWidth);
}

// Re-reads filters, catalogue, sort order and ads, in that order, because each feeds the next: the
// filter rows and the catalogue give the condition, the sort signs are restored before the order
// is asked for, and requery takes both. A step that fails leaves its default behind, an empty
// condition or the order by ID, so the grid is still filled.
void AdBrowser::refresh(const QString& statusText)
{
    // Every step goes on when the one before it failed. A value still in an
    // editor is kept, not lost with the re-read lists.
    commitPendingEdits();
    userIo().setBusy(true);
    showStatus(statusText);
    // This exit has to undo the busy state itself. It does not emit refreshed.
    if (!m_con.isOpen()) {
        // No database: nothing to list.
        m_adModel->close();
        m_filterModel->close();
        showStatus(QStringLiteral("Готово"));
        userIo().setBusy(false);
        return;
    }
    // Taken before applyCatalogue can change the model, so that the comparison after requery
    // notices added or removed columns.
    const int columnsBefore = m_adModel->columnCount();
    ignoringErrors([&] { requeryFilters(); });
    QString where; // no condition when the filter rows cannot be read
    ignoringErrors([&] {
        const AdCatalogue catalogue = AdCatalogue::fromDatabase(m_con);
        applyCatalogue(catalogue);
        const FilterCondition cond = buildFilterCondition(m_filterModel->rows(), catalogue);
        // Unbalanced brackets are reported, but the refresh goes on with whatever where() returns
        // for that condition.
        if (cond.status == FilterCondition::Status::UnbalancedBrackets)
            userIo().errorBox(unbalancedBracketsMessage());
        where = cond.where();
    });
    ignoringErrors([&] {
        if (m_restoreSortSigns)
            m_restoreSortSigns();
    });
    QString orderBy = QStringLiteral("ID"); // the stored order when it cannot be read
    ignoringErrors([&] {
        if (m_orderBy)
            orderBy = m_orderBy();
    });
    // Edits the file refused before go in now when it takes them; they stay
    // in their cells either way.
    ignoringErrors([&] { m_adModel->saveUnsaved(); });
    const bool open = m_adModel->requery(where, orderBy);
    ignoringErrors([&] {
        // Going from 30 to 31 columns, say, announces the change and restores the layout again, as
        // the stored widths and order have to be applied to the new set. From 0 columns only the
        // announcement is made.
        if (m_adModel->columnCount() != columnsBefore) {
            emit columnsChanged();
            if (m_restoreLayout && columnsBefore > 0)
                m_restoreLayout();
            syncFavoritesHighlight();
        }
    });
    fillFieldList();
    syncFavoritesHighlight();
    // When the ads could not be opened the count label keeps its earlier text.
    if (open)
        updateCountLabel();
    emit refreshed();
    showStatus(QStringLiteral("Готово"));
    userIo().setBusy(false);
}

void AdBrowser::enableControls(bool enabled)
{
    // On a read-only file the commands that change ads stay off and say why;
    // filters, find, print, export and charts work.
    const bool readOnly = m_adModel->isReadOnly();
    for (int i = 0; i < m_buttons.size(); ++i) {
        const bool writes = i == CmdAdd || i == CmdEdit || i == CmdDelete || i == CmdDeleteAll;
        QToolButton* b = m_buttons.at(i);
        // Two conditions meet here: enabled switches the whole bar, and a read-only file keeps the
        // four writing commands off even when enabled is true. The tip is set anew each time, so
        // the reason disappears again when a writable file follows.
        b->setEnabled(enabled && !(writes && readOnly));
        const QString tip = QString::fromUtf8(kButtons[i].tip);
        b->setToolTip(writes && readOnly ? tip + QStringLiteral(" — недоступно. ") + AdDatabase::readOnlyReason()
                                         : tip);
    }
    m_filterList->setEnabled(enabled);
    m_adGrid->setEnabled(enabled);
}

bool AdBrowser::controlsEnabled() const
{
    return m_buttons.first()->isEnabled();
}

bool AdBrowser::hasRows() const
{
    return m_adModel->isOpen() && m_adModel->adCount() > 0;
}

QTableView* AdBrowser::adGrid() const
{
    return m_adGrid;
}

AdTableModel* AdBrowser::adModel() const
{
    return m_adModel;
}

QHeaderView* AdBrowser::adHeader() const
{
    return m_adGrid->horizontalHeader();
}

QTableView* AdBrowser::filterList() const
{
    return m_filterList;
}

FilterListModel* AdBrowser::filterModel() const
{
    return m_filterModel;
}

FilterItemDelegate* AdBrowser::filterDelegate() const
{
    return m_filterDelegate;
}

// Returns null for a number outside the table, so callers have to check.
QToolButton* AdBrowser::toolButton(int command) const
{
    return command >= 0 && command < m_buttons.size() ? m_buttons.at(command) : nullptr;
}

QLabel* AdBrowser::countLabel() const
{
    return m_countLabel;
}

QWidget* AdBrowser::verticalDivider() const
{
    return m_verticalDivider;
}

QWidget* AdBrowser::horizontalDivider() const
{
    return m_horizontalDivider;
}

// Twips to pixels at the widget's own horizontal resolution, rounded to the nearest: 345 twips are
// 23 pixels at 96 dpi, and 28.75, so 29, at 120 dpi.
int AdBrowser::pxX(double twips) const
{
    return static_cast<int>(std::lround(twips * logicalDpiX() / 1440.0));
}

int AdBrowser::pxY(double twips) const
{
    return static_cast<int>(std::lround(twips * logicalDpiY() / 1440.0));
}

// Sets the starting geometry. The filter list is placed first, the dividers are put against its
// edges, and the two released functions then derive the rest from the dividers, including the ad
// grid and the corner dots.
void AdBrowser::layoutPanes()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons.at(i)->setGeometry(pxX(345 * i), pxY(30), pxX(345), pxY(330));
    m_filtersLabel->adjustSize();
    m_filtersLabel->move(0, pxY(480));
    // Tall enough for the heading, four filter rows and the horizontal scroll
    // bar the columns usually need, never below the design height.
    const int fourRows = m_filterList->horizontalHeader()->sizeHint().height() +
                         4 * m_filterList->verticalHeader()->defaultSectionSize() + 2 * m_filterList->frameWidth() +
                         m_filterList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_filterList);
    // With a 22 pixel heading, rows of 20, a frame of 1 and a scroll bar of 17, four rows need 22
    // + 80 + 2 + 17 = 121 pixels, which wins over the 65 that 970 twips make at 96 dpi.
    m_filterList->setGeometry(0, pxY(720), pxX(7080), std::max(pxY(970), fourRows));
    m_verticalDivider->setGeometry(m_filterList->geometry().right() + 1, m_filterList->y(), pxX(60),
                                   m_filterList->height() - pxY(30));
    m_horizontalDivider->setGeometry(0, m_filterList->geometry().bottom() + 1, pxX(7050), pxY(60));
    m_adsLabel->adjustSize();
    m_countLabel->resize(pxX(2220), m_adsLabel->height());
    verticalDividerReleased();
    horizontalDividerReleased();
}

bool AdBrowser::verticalDividerAccepts(int left) const
{
    // The list may not become narrower than its own caption above it.
    if (left <= m_filtersLabel->width())
        return false;
    // The right limit never holds back a move to the left.
    return left < width() - pxX(120) || left <= m_verticalDivider->x();
}

bool AdBrowser::horizontalDividerAccepts(int top) const
{
    // At 96 dpi and a height of 465 the divider can stand from 113 to 431, which leaves room for
    // the filter list above and some of the ad grid below.
    return top > pxY(1680) && top < height() - pxY(500);
}

// The divider's position decides the width of the list, not the other way round, so code that
// wants another width moves the divider first and then calls this. The horizontal divider is
// shortened to end just before the corner.
void AdBrowser::verticalDividerReleased()
{
    const int listWidth = std::max(0, m_verticalDivider->x() - m_filterList->x());
    m_filterList->resize(listWidth, m_filterList->height());
    m_horizontalDivider->resize(std::max(0, listWidth - pxX(30)), m_horizontalDivider->height());
    followResize();
    m_angleDot->setGeometry(listWidth - pxX(30), m_angleDot->y(), pxX(90), pxY(90));
    // Raised because the dots overlap the list and the ends of both dividers, which could
    // otherwise cover them.
    m_angleDot->raise();
}

// Counterpart for the height: the list ends at the divider, and everything below hangs from it. At
// 96 dpi a divider at y 169 puts the captions at 175 and the grid at 191. followResize must come
// after the grid has moved, as it works out the grid's height from its top.
void AdBrowser::horizontalDividerReleased()
{
    const int listHeight = std::max(0, m_horizontalDivider->y() - m_filterList->y());
    m_filterList->resize(m_filterList->width(), listHeight);
    m_verticalDivider->resize(m_verticalDivider->width(), std::max(0, listHeight - pxY(30)));
    const int labelTop = m_horizontalDivider->y() + pxY(90);
    m_adsLabel->move(0, labelTop);
    m_countLabel->move(m_countLabel->x(), labelTop);
    m_adGrid->move(0, labelTop + pxY(240));
    followResize();
    m_angleDot->setGeometry(m_angleDot->x(), m_filterList->y() + listHeight - pxY(30), pxX(90), pxY(90));
    m_angleDot->raise();
}

// Fits the parts that depend on the control's own size; the filter list and dividers stay as they
// are. The label is resized before it is moved, since its place is counted from the right edge by
// its width: at 96 dpi and 581 pixels wide, a 148 pixel label lands at 581 - 148 - 4 = 429. It
// never goes left of 1000 twips, where it would run into the caption.
void AdBrowser::followResize()
{
    // 2220 twips wide, or as wide as a longer count needs.
    m_countLabel->resize(std::max(pxX(2220), m_countLabel->sizeHint().width()), m_countLabel->height());
    m_adGrid->resize(width(), std::max(0, height() - m_adGrid->y() - pxY(80)));
    m_countLabel->move(std::max(width() - m_countLabel->width() - pxX(60), pxX(1000)), m_countLabel->y());
}

void AdBrowser::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    followResize();
}

// The size in twips does not depend on the screen resolution, so it can be stored and applied
// elsewhere. Whole pixels limit its accuracy: 1000 twips set at 96 dpi become 67 pixels and read
// back as 1005.
QSize AdBrowser::filterListTwips() const
{
    return {static_cast<int>(std::lround(m_filterList->width() * 1440.0 / logicalDpiX())),
            static_cast<int>(std::lround(m_filterList->height() * 1440.0 / logicalDpiY()))};
}

void AdBrowser::setFilterListTwips(QSize twips)
{
    // A size that is not positive is no size: the list keeps its own.
    if (twips.width() > 0) {
        // Width and height are applied separately, so one usable value counts even if the other is
        // not positive. The divider is moved directly, without asking the accept functions for
        // their limits.
        m_verticalDivider->move(m_filterList->x() + pxX(twips.width()), m_verticalDivider->y());
        verticalDividerReleased();
    }
    if (twips.height() > 0) {
        m_horizontalDivider->move(m_horizontalDivider->x(), m_filterList->y() + pxY(twips.height()));
        horizontalDividerReleased();
    }
}

const AdCatalogue& AdBrowser::catalogue() const
{
    return m_adModel->catalogue();
}

void AdBrowser::setCommand(int command, std::function<void()> action)
{
    // Numbers out of range are ignored. An action stored for refresh, below market or one of the
    // three filter commands is not run, because runCommand handles those itself.
    if (command >= 0 && command < CommandCount)
        m_commands[command] = std::move(action);
}

void AdBrowser::setOrderByProvider(std::function<QString()> orderBy)
{
    m_orderBy = std::move(orderBy);
}

void AdBrowser::setRestoreSortSigns(std::function<void()> hook)
{
    m_restoreSortSigns = std::move(hook);
}

// The restore hook runs when a database opens and again when a refresh changes the number of
// columns; the save hook runs in closeDatabase.
void AdBrowser::setLayoutHooks(std::function<void()> restoreLayout, std::function<void()> saveLayout)
{
    m_restoreLayout = std::move(restoreLayout);
    m_saveLayout = std::move(saveLayout);
}

void AdBrowser::setAddFieldAction(std::function<void()> action)
{
    m_addField = std::move(action);
}

void AdBrowser::setLikeTipHandler(std::function<void(const QPoint&)> handler)
{
    m_likeTip = std::move(handler);
}

// Single entry for buttons and keys. Exceptions from a command end here as an error message and do
// not reach the Qt event loop, which must not be left by an exception.
void AdBrowser::runCommand(int command)
{
    // Keys reach the commands a read-only file has switched off, too.
    if (m_adModel->isReadOnly() &&
        (command == CmdAdd || command == CmdEdit || command == CmdDelete || command == CmdDeleteAll)) {
        showStatus(AdDatabase::readOnlyReason());
        return;
    }
    try {
        // Moving the focus takes it from an open filter editor, and the pending events are handled
        // before the remaining editors are committed. The command then works on what the user
        // typed, not on the old cell values.
        m_adGrid->setFocus();
        userIo().processEvents();
        commitPendingEdits();
        switch (command) {
        case CmdRefresh:
            refresh(QStringLiteral("Обновление..."));
            break;
        case CmdAddFilter:
            addFilter();
            break;
        case CmdDeleteFilter:
            deleteFilter();
            break;
        case CmdDeleteAllFilters:
            deleteAllFilters();
            break;
        case CmdBelowMarket:
            belowMarket();
            break;
        default:
            // A command without an action does nothing; calling the empty std::function would
            // throw.
            if (command >= 0 && command < CommandCount && m_commands.at(command))
                m_commands.at(command)();
            break;
        }
    } catch (const std::exception& e) {
        showError(QString(), e);
    }
}

void AdBrowser::commitPendingEdits()
{
    // The casts hold because the constructor creates both views as KeyTable; a view of another
    // class here would be undefined behaviour. Filters are written before ads.
    static_cast<KeyTable*>(m_filterList)->commitOpenEditor();
    static_cast<KeyTable*>(m_adGrid)->commitOpenEditor();
}

void AdBrowser::loadLookMark()
{
    m_adModel->setNewSince(NewAdsMark::loadOrStart(m_con));
}

void AdBrowser::showEvent(QShowEvent* event)
{
    // Remembered because the control may be hidden again by the time the database is closed, when
    // isVisible() alone would say it was not looked at.
    m_shownSinceMark = true;
    QWidget::showEvent(event);
}

// Moves the look mark to the present, so the ads seen so far stop counting as new. It needs the
// open connection, hence its place before the reset in closeDatabase.
void AdBrowser::markLooked()
{
    if (!m_con.isOpen())
        return;
    const QString now = NewAdsMark::moveToNow(m_con);
    // While the control is visible the looking goes on and the flag stays set; if hidden, it is
    // cleared until the next showEvent.
    m_shownSinceMark = isVisible();
    m_adModel->setNewSince(now);
    if (m_adModel->isOpen())
        updateCountLabel();
}

QString AdBrowser::lastLookTime() const
{
    return m_con.isOpen() ? NewAdsMark::stored(m_con) : QString();
}

qint64 AdBrowser::currentAdId() const
{
    const QModelIndex cur = m_adGrid->currentIndex();
    // 0 means that the grid has no current cell.
    return cur.isValid() ? m_adModel->idAt(cur.row()) : 0;
}

// Returns false when the ad is not among the listed rows, for instance because a filter leaves it
// out, and the cursor then stays where it is.
bool AdBrowser::showAd(qint64 id)
{
    const int row = m_adModel->rowOfId(id);
    if (row < 0)
        return false;
    const QModelIndex cur = m_adGrid->currentIndex();
    int column = cur.isValid() ? cur.column() : 0;
    // A cursor in a hidden column would not be seen, so column 0 is taken instead;
    // setAdColumnVisible refuses to hide that one.
    if (m_adGrid->isColumnHidden(column))
        column = 0;
    const QModelIndex target = m_adModel->index(row, column);
    m_adGrid->setCurrentIndex(target);
    m_adGrid->scrollTo(target, QAbstractItemView::PositionAtCenter);
    return true;
}

void AdBrowser::showPriceHistory(int row)
{
    const qint64 id = m_adModel->idAt(row);
    if (!id)
        return;
    QString error;
    const QList<qlonglong> ids = carHistoryAds(m_con, id, &error);
    // An unreadable history is told apart from an empty one by the error text, so the window opens
    // only after a successful read.
    if (!error.isEmpty()) {
        userIo().errorBox(tr("История цены не прочитана: ") + error);
        return;
    }
    auto* dialog = new PriceHistoryWindow(m_con, ids, id, this);
    // Nothing keeps a pointer to the window: it deletes itself on closing, or goes with this
    // widget as its parent.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

// Compares the listed ads with all ads in the table. With 40 of 100 listed and 3 of them new, the
// label reads "всего 40, новых 3 (отфильтровано)". If the count query fails only the last part is
// missing. The layout is fitted again at the end because the text may have become wider.
void AdBrowser::updateCountLabel()
{
    const int n = m_adModel->adCount();
    QString text = tr("всего %1").arg(n);
    if (const int fresh = m_adModel->newCount())
        text += tr(", новых %1").arg(fresh);
    QSqlQuery q(m_con);
    if (q.exec(QStringLiteral("SELECT COUNT(1) FROM tblAd")) && q.next() && n < q.value(0).toLongLong())
        text += tr(" (отфильтровано)");
    m_countLabel->setText(text);
    followResize();
}

void AdBrowser::fillFieldList()
{
    m_filterDelegate->setFieldList(m_adModel->catalogue().captions());
}

// The highlight is on only while the Favorites column exists and is visible, so this has to be
// called after each change of the catalogue or of column visibility. indexOfDataField gives a
// negative number for a missing column.
void AdBrowser::syncFavoritesHighlight()
{
    const int fav = m_adModel->catalogue().indexOfDataField(QStringLiteral("Favorites"));
    m_adModel->setFavoritesHighlight(fav >= 0 && !m_adGrid->isColumnHidden(fav));
}

void AdBrowser::setAdColumnVisible(int column, bool visible)
{
    if (column == 0 && !visible)
        return; // ID cannot be hidden
    m_adGrid->setColumnHidden(column, !visible);
    syncFavoritesHighlight();
}

// The address is read from the table by the row's ID. A failed query or an ID that is not there
// gives an empty QUrl, which callers can test with isEmpty().
QUrl AdBrowser::adPageUrl(int row) const
{
    QSqlQuery q(m_con);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT SourceUrl FROM tblAd WHERE ID=?"));
    q.addBindValue(m_adModel->idAt(row));
    if (q.exec() && q.next())
        return QUrl(q.value(0).toString());
    return QUrl();
}

void AdBrowser::onFilterCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // setCurrentIndex below emits currentChanged again and would re-enter this slot; the flag
    // makes the inner call return at once, and it must be cleared on the way out or the slot would
    // stay dead.
    if (m_movingCursor || !current.isValid() || !m_filterModel->isOpen())
        return;
    m_movingCursor = true;
    switch (current.column()) {
    case FilterListModel::ColTurnOn: {
        // The cursor does not stay on the check box.
        const bool conjAllowed = current.row() > 0;
        // Coming from the conjunction column, the cursor lands on the conjunction of the new row;
        // from elsewhere it lands on the field. Row 0 has no conjunction to enter, so there it is
        // the field in both cases.
        const int to = previous.isValid() && previous.column() == FilterListModel::ColConj && conjAllowed
                           ? FilterListModel::ColConj
                           : FilterListModel::ColField;
        m_filterList->setCurrentIndex(current.siblingAtColumn(to));
        break;
    }
    case FilterListModel::ColValue:
        // A value cell opens its editor as soon as the cursor arrives, without a key or double
        // click.
        m_filterList->edit(current);
        break;
    default:
        break;
    }
    m_movingCursor = false;
}

void AdBrowser::openLikeTip(const QModelIndex& index)
{
    if (!m_likeTip)
        return;
    // The wildcard tip's place, worked out in twips as stored and shown at
    // screen coordinates: right of the operator column, below the line.
    const double scale = logicalDpiX() / 96.0;
    // Dividing by scale brings pixels back to 96 dpi before the fixed offset is added. At 96 dpi
    // an operator column at 200 pixels gives 200 * 15 + 640 = 3640 twips, which the last line
    // turns into 242 pixels, the fraction cut off.
    const double leftTw = m_filterList->columnViewportPosition(FilterListModel::ColOp) * kTwipsPerPixel / scale + 640;
    int visibleLine = 0;
    for (int r = 0; r < index.row(); ++r)
        if (!m_filterList->isRowHidden(r))
            ++visibleLine;
    // Hidden rows take no space, so only visible lines above are counted. For the third visible
    // line with rows of 20 pixels at 96 dpi this is 300 * 3 + 2000 = 2900 twips, or 193 pixels.
    const double topTw = m_filterList->rowHeight(index.row()) * kTwipsPerPixel / scale * (visibleLine + 1) + 2000;
    m_likeTip(QPoint(int(leftTw / kTwipsPerPixel * scale), int(topTw / kTwipsPerPixel * scale)));
}

namespace {

// The row whose lower border is under y on a vertical header, or -1: the
// header drags a row's height from a few pixels either side of that border.
int rowBorderAt(const QHeaderView* header, int y)
{
    // With a margin of 4 and a row from y 100 to 120, y 116 to 119 belong to this row's lower
    // border, 100 to 103 to the row above, and the middle gives -1.
    const int grip = std::max(2, header->style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, header));
    const int row = header->logicalIndexAt(y);
    if (row < 0)
        return -1;
    const int top = header->sectionViewportPosition(row);
    const int bottom = top + header->sectionSize(row);
    if (bottom - y <= grip)
        return row;
    if (y - top < grip) {
        // The neighbour above is searched in visual order and hidden rows are skipped, as their
        // borders cannot be grabbed. At the top of the first visible row nothing is found and the
        // result is -1.
        const int visual = header->visualIndex(row);
        for (int v = visual - 1; v >= 0; --v) {
            const int above = header->logicalIndex(v);
            if (!header->isSectionHidden(above))
                return above;
        }
    }
    return -1;
}

} // namespace

// Handles presses and releases on the row selectors of both lists. A left press on a row border of
// the ad grid is passed on for dragging and remembered in m_resizedRow; the release then spreads
// the new height. Any other press, with whichever button, focuses the view and toggles the line.
bool AdBrowser::eventFilter(QObject* watched, QEvent* event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    const bool release = event->type() == QEvent::MouseButtonRelease;
    if (press || release) {
        for (QTableView* view : {m_filterList, m_adGrid}) {
            if (watched != view->verticalHeader()->viewport())
                continue;
            QHeaderView* header = view->verticalHeader();
            const auto* me = static_cast<QMouseEvent*>(event);
            if (view == m_adGrid) {
                if (release && m_resizedRow >= 0) {
                    // The dragged height becomes every row's (and the layout's).
                    const int row = m_resizedRow;
                    m_resizedRow = -1;
                    // The row may have gone while the border was dragged, so its number is checked
                    // first. An unchanged height is left alone; otherwise the new default size is
                    // applied to the rows already there as well.
                    if (row < header->count() && header->sectionSize(row) != header->defaultSectionSize())
                        header->setDefaultSectionSize(header->sectionSize(row));
                    return false;
                }
                if (press && me->button() == Qt::LeftButton) {
                    // Set on each left press, also to -1, so a press away from a border clears
                    // what an unfinished drag left behind.
                    m_resizedRow = rowBorderAt(header, me->position().toPoint().y());
                    if (m_resizedRow >= 0)
                        return false; // the header drags the border
                }
            }
            if (press) {
                view->setFocus();
                toggleRow(view, header->logicalIndexAt(me->position().toPoint()));
                // Returning true keeps the press from the header, whose own handling would
                // otherwise follow the toggle.
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
