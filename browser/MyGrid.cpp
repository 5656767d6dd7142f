/*
 * Joins the filter list and the ad grid in one widget under a toolbar. OpenGrid binds both models
 * to a connection; Refresh turns the stored filter rows into a WHERE text, asks a hook for the
 * ORDER BY text and has the ad model read again with both. The buttons, and Delete on several
 * selected lines, go through runCommand, which does refresh and the filter commands itself and
 * hands the rest to actions set from outside. Sorting, layout, the add-field action and the LIKE
 * tip are hooks too, and each may be unset.
 */
#include "browser/MyGrid.h"

#include "analysis/KvError.h"
#include "browser/AdItemDelegate.h"
#include "browser/AdTableModel.h"
#include "browser/FilterCondition.h"
#include "browser/FilterItemDelegate.h"
#include "browser/FilterListModel.h"
#include "db/CDb.h"
#include "db/MMain.h"
#include "db/UserIo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSplitter>
#include <QSqlQuery>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A table whose keys the browser handles first; anything it leaves goes to
// the table's own handling.
class KeyTable : public QTableView
{
public:
    using QTableView::QTableView;
    // Returns true when the key is used up; the table then does not see it. An unset hook leaves
    // every key to the table.
    std::function<bool(QKeyEvent*)> keyHook;

    // Writes an open cell editor to the model and closes it.
    void commitOpenEditor()
    {
        if (state() != EditingState)
            return;
        // The view does not hand out its open editor, but an editor is a direct child of the
        // viewport, so the first visible child that is no window of its own is taken for it.
        const auto children = viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget* w : children) {
            if (w->isVisible() && w->isWindow() == false && w->focusProxy() != this) {
                // The value has to be written first, because closing the editor gives the widget
                // up.
                commitData(w);
                closeEditor(w, QAbstractItemDelegate::NoHint);
                break;
            }
        }
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (keyHook && keyHook(event))
            return;
        QTableView::keyPressEvent(event);
    }
};

struct ButtonInfo
{
    const char* name;
    const char* tip;
    QStyle::StandardPixmap icon;
};

// The position of an entry is the command number its button passes to runCommand, so the entries
// must stay in the order of the command enum. The tips are UTF-8 and have to be read with
// fromUtf8.
const ButtonInfo kButtons[MyGrid::CommandCount] = {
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
};

// A twip is 1/1440 inch, so a pixel at 96 dpi is 1440 / 96 = 15 twips. openLikeTip corrects for
// other resolutions with its own scale.
constexpr double kTwipsPerPixel = 15.0;

// A click on a line's selector adds the line to the selection or takes it out.
void toggleRow(QTableView* view, int row)
{
    // A click below the last line finds no row (-1) and changes nothing.
    if (row < 0 || !view->model())
        return;
    const QModelIndex index = view->model()->index(row, 0);
    // The Rows flag widens the one index to the whole line, although the views themselves select
    // single cells.
    view->selectionModel()->select(index, QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
}

QList<int> selectedRowsInOrder(const QTableView* view)
{
    QList<int> rows;
    // selectedRows() reports only lines selected in full, so single selected cells do not count.
    // The rows are not sorted here.
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

} // namespace

MyGrid::MyGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mgrdMain"));
    m_adModel = new AdTableModel(this);
    m_filterModel = new FilterListModel(this);
    // One slot per command number; a command whose slot is empty does nothing.
    m_commands.resize(CommandCount);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* toolbar = new QHBoxLayout;
    toolbar->setSpacing(0);
    for (int i = 0; i < CommandCount; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(kButtons[i].name));
        b->setToolTip(QString::fromUtf8(kButtons[i].tip));
        b->setIcon(style()->standardIcon(kButtons[i].icon));
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, [this, i] { runCommand(i); });
        toolbar->addWidget(b);
        m_buttons << b;
    }
    toolbar->addStretch();
    layout->addLayout(toolbar);

    auto* filtersLabel = new QLabel(tr("Фильтры:"), this);
    filtersLabel->setObjectName(QStringLiteral("lblFilters"));
    layout->addWidget(filtersLabel);

    m_divider = new QSplitter(Qt::Vertical, this);
    m_divider->setObjectName(QStringLiteral("splitFilters"));
    m_divider->setChildrenCollapsible(false);
    layout->addWidget(m_divider, 1);

    // The filter list.
    auto* filters = new KeyTable(m_divider);
    m_filterList = filters;
    filters->setObjectName(QStringLiteral("grdFilters"));
    filters->setModel(m_filterModel);
    m_filterDelegate = new FilterItemDelegate(filters);
    m_filterDelegate->setLikeTipHandler([this](const QModelIndex& index) { openLikeTip(index); });
    filters->setItemDelegate(m_filterDelegate);
    filters->setColumnHidden(FilterListModel::ColID, true);
    filters->setSelectionMode(QAbstractItemView::MultiSelection);
    filters->setSelectionBehavior(QAbstractItemView::SelectItems);
    filters->setEditTriggers(QAbstractItemView::AllEditTriggers);
    filters->setFocusPolicy(Qt::WheelFocus);
    filters->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    filters->verticalHeader()->setSectionsClickable(false);
    // The presses on the line selectors are handled in eventFilter, which watches this viewport;
    // the header's own click handling is off.
    filters->verticalHeader()->viewport()->installEventFilter(this);
    filters->verticalHeader()->setDefaultSectionSize(filters->fontMetrics().height() + 6);
    connect(filters->horizontalHeader(), &QHeaderView::customContextMenuRequested, this,
            &MyGrid::showFilterColumnMenu);
    // The selection model belongs to the model set above, so this connection must come after
    // setModel.
    connect(filters->selectionModel(), &QItemSelectionModel::currentChanged, this, &MyGrid::onFilterCurrentChanged);
    filters->keyHook = [this](QKeyEvent* e) {
        // Two or more whole lines are deleted as one command; with fewer, the key is left to the
        // table.
        if (e->key() == Qt::Key_Delete && m_filterList->selectionModel()->selectedRows().size() >= 2) {
            runCommand(CmdDeleteFilter);
            return true;
        }
        if (e->key() == Qt::Key_Escape) {
            // Esc drops the open editor; off the empty line back onto the last row.
            const QModelIndex cur = m_filterList->currentIndex();
            // Without any stored row there is no line to go back to, and Esc is left to the table.
            if (cur.isValid() && m_filterModel->isNewLine(cur.row()) && m_filterModel->filterCount() > 0) {
                m_filterList->setCurrentIndex(m_filterModel->index(m_filterModel->filterCount() - 1, cur.column()));
                return true;
            }
        }
        return false;
    };

    // "Объявления:" with the count at the right, and the ad grid.
    auto* lower = new QWidget(m_divider);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(2);
    auto* captionRow = new QHBoxLayout;
    auto* adsLabel = new QLabel(tr("Объявления:"), lower);
    adsLabel->setObjectName(QStringLiteral("lblAds"));
    m_countLabel = new QLabel(tr("всего 0"), lower);
    m_countLabel->setObjectName(QStringLiteral("lblCount"));
    m_countLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    captionRow->addWidget(adsLabel);
    captionRow->addStretch();
    captionRow->addWidget(m_countLabel);
    lowerLayout->addLayout(captionRow);

    auto* grid = new KeyTable(lower);
    m_adGrid = grid;
    grid->setObjectName(QStringLiteral("grdAds"));
    grid->setModel(m_adModel);
    grid->setItemDelegate(new AdItemDelegate(grid));
    grid->setSelectionMode(QAbstractItemView::MultiSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->setFocusPolicy(Qt::WheelFocus);
    grid->setWordWrap(false);
    grid->horizontalHeader()->setSectionsMovable(true);
    grid->horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    grid->verticalHeader()->setSectionsClickable(false);
    grid->verticalHeader()->viewport()->installEventFilter(this);
    // Rows of one height: the view never measures rows it does not show.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    connect(grid->horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &MyGrid::showAdColumnMenu);
    grid->keyHook = [this](QKeyEvent* e) {
        if (e->key() == Qt::Key_Delete && m_adGrid->selectionModel()->selectedRows().size() > 1) {
            runCommand(CmdDelete);
            return true;
        }
        return false;
    };
    lowerLayout->addWidget(grid, 1);
    connect(m_adModel, &AdTableModel::countChanged, this, &MyGrid::UpdateCountLabel);

    m_divider->addWidget(filters);
    m_divider->addWidget(lower);
    // Extra height goes to the ad pane, while the filter pane keeps its size.
    m_divider->setStretchFactor(1, 1);
    m_divider->setSizes({120, 400});
}

MyGrid::~MyGrid() = default;

void MyGrid::OpenGrid()
{
    OpenGrid(Db().Con());
}

void MyGrid::OpenGrid(const QSqlDatabase& con)
{
    try {
        // Must be set before Refresh, which reads the catalogue and the total number of ads
        // through it.
        m_con = con;
        m_adModel->setDatabase(con);
        m_filterModel->setDatabase(con);
        m_filterDelegate->setDatabase(con);
        // Bind the filter list; the cursor goes onto the Field cell.
        m_filterModel->setCatalogue(AdCatalogue::fromDatabase(con));
        m_filterModel->requery();
        if (m_filterModel->rowCount() > 0)
            m_filterList->setCurrentIndex(m_filterModel->index(0, FilterListModel::ColField));
        // This skips both models when the ad model already has the same catalogue, so the filter
        // model was given its own above.
        applyCatalogue(AdCatalogue::fromDatabase(con));
        if (m_restoreLayout)
            m_restoreLayout();
        Refresh(QStringLiteral("Обновление..."));
        // Comes last: an exception on the way goes to ShowError and the controls stay as they
        // were.
        Enable(true);
    } catch (const std::exception& e) {
        ShowError(QStringLiteral("MyGrid.OpenGrid"), e);
    }
}

void MyGrid::CloseGrid()
{
    try {
        // The layout is saved while the connection is still there; the lines below take it away.
        if (m_saveLayout && m_con.isValid())
            m_saveLayout();
    } catch (const std::exception&) {
        // closing goes on whatever the layout did
    }
    m_adGrid->closePersistentEditor(m_adGrid->currentIndex());
    m_filterList->closePersistentEditor(m_filterList->currentIndex());
    // QSqlDatabase copies share one connection, and Qt counts it as in use while a copy lives. So
    // the models, the delegate and m_con are all given an invalid one.
    m_adModel->setDatabase(QSqlDatabase());
    m_filterModel->setDatabase(QSqlDatabase());
    m_filterDelegate->setDatabase(QSqlDatabase());
    m_con = QSqlDatabase();
}

void MyGrid::applyCatalogue(const AdCatalogue& catalogue)
{
    // An equal catalogue is not set again, so a refresh without new columns leaves the models'
    // columns alone.
    if (catalogue == m_adModel->catalogue())
        return;
    m_adModel->setCatalogue(catalogue);
    m_filterModel->setCatalogue(catalogue);
    syncFavoritesHighlight();
}

// The order of the steps matters: the filter rows are read before the condition is built from
// them, the sort signs are restored before the ORDER BY text is asked for, and the ads are read
// last with both. A failed step leaves its default, no condition or order by ID, and the list is
// still read.
void MyGrid::Refresh(const QString& sStatusText)
{
    // Every step goes on when the one before it failed.
    userIo().setBusy(true);
    ShowStatus(sStatusText);
    // Taken before applyCatalogue can change the columns, for the comparison after the read.
    const int columnsBefore = m_adModel->columnCount();
    try {
        m_filterModel->requery();
    } catch (const std::exception&) {
    }
    QString where;
    try {
        const AdCatalogue catalogue = AdCatalogue::fromDatabase(m_con);
        applyCatalogue(catalogue);
        const FilterCondition cond = BuildFilterCondition(m_filterModel->rows(), catalogue);
        // The message does not stop the refresh; the condition from where() is still used for the
        // read below.
        if (cond.status == FilterCondition::Status::UnbalancedBrackets)
            userIo().errorBox(unbalancedBracketsMessage());
        where = cond.where();
    } catch (const std::exception&) {
    }
    try {
        if (m_restoreSortSigns)
            m_restoreSortSigns();
    } catch (const std::exception&) {
    }
    QString orderBy = QStringLiteral("ID");
    try {
        if (m_orderBy)
            orderBy = m_orderBy();
    } catch (const std::exception&) {
    }
    const bool open = m_adModel->requery(where, orderBy);
    try {
        // Only a different number of columns counts as a change here. The stored layout is then
        // applied again, unless the grid had no columns before.
        if (m_adModel->columnCount() != columnsBefore) {
            emit columnsChanged();
            if (m_restoreLayout && columnsBefore > 0)
                m_restoreLayout();
            syncFavoritesHighlight();
        }
    } catch (const std::exception&) {
    }
    FillFieldList();
    if (open)
        UpdateCountLabel();
    emit refreshed();
    ShowStatus(QStringLiteral("Готово"));
    // Ends the busy state begun at the top, so a return put anywhere between would leave it on.
    userIo().setBusy(false);
}

void MyGrid::Enable(bool enabled)
{
    for (QToolButton* b : m_buttons)
        b->setEnabled(enabled);
    m_filterList->setEnabled(enabled);
    m_adGrid->setEnabled(enabled);
}

bool MyGrid::Enabled() const
{
    // Enable switches all buttons together, so the first one speaks for the whole widget.
    return m_buttons.first()->isEnabled();
}

bool MyGrid::hasRows() const
{
    return m_adModel->isOpen() && m_adModel->adCount() > 0;
}

QTableView* MyGrid::MainGrid() const
{
    return m_adGrid;
}

AdTableModel* MyGrid::MainRecordset() const
{
    return m_adModel;
}

QHeaderView* MyGrid::adHeader() const
{
    return m_adGrid->horizontalHeader();
}

QTableView* MyGrid::filterList() const
{
    return m_filterList;
}

FilterListModel* MyGrid::filterModel() const
{
    return m_filterModel;
}

FilterItemDelegate* MyGrid::filterDelegate() const
{
    return m_filterDelegate;
}

QToolButton* MyGrid::toolButton(int command) const
{
    // A number outside the toolbar gives null, which the caller has to expect.
    return command >= 0 && command < m_buttons.size() ? m_buttons.at(command) : nullptr;
}

QLabel* MyGrid::countLabel() const
{
    return m_countLabel;
}

QSplitter* MyGrid::divider() const
{
    return m_divider;
}

const AdCatalogue& MyGrid::catalogue() const
{
    return m_adModel->catalogue();
}

// Replaces the former action of the command; a number out of range is ignored. An action set for
// refresh or for the three filter commands is not called, because runCommand handles those itself.
void MyGrid::setCommand(int command, std::function<void()> action)
{
    if (command >= 0 && command < CommandCount)
        m_commands[command] = std::move(action);
}

void MyGrid::setOrderByProvider(std::function<QString()> orderBy)
{
    m_orderBy = std::move(orderBy);
}

void MyGrid::setRestoreSortSigns(std::function<void()> hook)
{
    m_restoreSortSigns = std::move(hook);
}

void MyGrid::setLayoutHooks(std::function<void()> restoreLayout, std::function<void()> saveLayout)
{
    m_restoreLayout = std::move(restoreLayout);
    m_saveLayout = std::move(saveLayout);
}

void MyGrid::setAddFieldAction(std::function<void()> action)
{
    m_addField = std::move(action);
}

void MyGrid::setLikeTipHandler(std::function<void(const QPoint&)> handler)
{
    m_likeTip = std::move(handler);
}

void MyGrid::runCommand(int command)
{
    try {
        // Moving the focus and letting events run gives an open editor the chance to finish by
        // itself; commitPendingEdits then writes one still open. The command thus works on the
        // values the user sees.
        m_adGrid->setFocus();
        userIo().processEvents();
        commitPendingEdits();
        switch (command) {
        case CmdRefresh:
            Refresh(QStringLiteral("Обновление..."));
            break;
        case CmdAddFilter:
            AddFilter();
            break;
        case CmdDeleteFilter:
            DeleteFilter();
            break;
        case CmdDeleteAllFilters:
            DeleteAllFilters();
            break;
        default:
            if (command >= 0 && command < CommandCount && m_commands.at(command))
                m_commands.at(command)();
            break;
        }
    } catch (const std::exception& e) {
        // Exceptions end here, because they must not pass through Qt's event handling, from which
        // the buttons and keys call this.
        ShowError(QString(), e);
    }
}

void MyGrid::commitPendingEdits()
{
    // The casts hold because the constructor makes both views as KeyTable; a view of another class
    // here would be undefined behaviour.
    static_cast<KeyTable*>(m_filterList)->commitOpenEditor();
    static_cast<KeyTable*>(m_adGrid)->commitOpenEditor();
}

void MyGrid::AddFilter()
{
    m_filterList->setCurrentIndex(m_filterModel->index(m_filterList->currentIndex().row(), FilterListModel::ColField));
    const int row = m_filterModel->appendRow();
    // The table took no row, so there is nothing to edit.
    if (row < 0)
        return;
    // Made only now, since appendRow re-reads the list and returns the line as it stands
    // afterwards.
    const QModelIndex field = m_filterModel->index(row, FilterListModel::ColField);
    m_filterList->setCurrentIndex(field);
    userIo().processEvents();
    m_filterList->setFocus();
    m_filterList->edit(field);
}

void MyGrid::DeleteFilter()
{
    const QList<int> selected = selectedRowsInOrder(m_filterList);
    if (!selected.isEmpty()) {
        QList<qint64> ids;
        // An ID of 0 marks a line with no row to delete, and it is left out.
        for (int row : selected)
            if (const qint64 id = m_filterModel->idAt(row))
                ids << id;
        // Cleared before the model re-reads, so that the selection does not carry over to other
        // rows.
        m_filterList->selectionModel()->clearSelection();
        m_filterModel->deleteIds(ids);
        return;
    }
    const int count = m_filterModel->filterCount();
    if (count == 0)
        return;
    QModelIndex cur = m_filterList->currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    row = std::clamp(row, 0, count - 1);
    int column = cur.isValid() ? cur.column() : FilterListModel::ColField;
    // Making a Value cell current would open its editor through onFilterCurrentChanged, just as
    // its row is about to go.
    if (column == FilterListModel::ColValue)
        column = FilterListModel::ColField;
    m_filterList->setCurrentIndex(m_filterModel->index(row, column));
    m_filterModel->removeRow(row);
}

void MyGrid::DeleteAllFilters()
{
    m_filterList->setCurrentIndex(m_filterModel->index(0, FilterListModel::ColField));
    // A row that cannot be deleted (a read-only file) ends the command.
    while (m_filterModel->filterCount() > 0) {
        // After a removal the cursor may be nowhere (-1) or past the end. The loop condition
        // guarantees at least one row, so the upper bound is never below 0.
        const int row = std::clamp(m_filterList->currentIndex().row(), 0, m_filterModel->filterCount() - 1);
        m_filterList->setCurrentIndex(m_filterModel->index(row, FilterListModel::ColField));
        if (!m_filterModel->removeRow(row))
            break;
    }
}

void MyGrid::UpdateCountLabel()
{
    const int n = m_adModel->adCount();
    QString text = tr("всего %1").arg(n);
    QSqlQuery q(m_con);
    // With 40 ads listed out of 100 the label reads "всего 40 (отфильтровано)". If this query
    // fails, the number stands alone.
    if (q.exec(QStringLiteral("SELECT COUNT(1) FROM tblAd")) && q.next() && n < q.value(0).toLongLong())
        text += tr(" (отфильтровано)");
    m_countLabel->setText(text);
}

void MyGrid::FillFieldList()
{
    m_filterDelegate->setFieldList(m_adModel->catalogue().captions());
}

void MyGrid::syncFavoritesHighlight()
{
    const int fav = m_adModel->catalogue().indexOfDataField(QStringLiteral("Favorites"));
    // The highlight is on only while the column exists and is shown, so this has to run after
    // every change of the columns or their visibility.
    m_adModel->setFavoritesHighlight(fav >= 0 && !m_adGrid->isColumnHidden(fav));
}

void MyGrid::setAdColumnVisible(int column, bool visible)
{
    if (column == 0 && !visible)
        return; // ID cannot be hidden
    m_adGrid->setColumnHidden(column, !visible);
    syncFavoritesHighlight();
}

void MyGrid::showAdColumnMenu(const QPoint& pos)
{
    QMenu menu(this);
    for (int i = 0; i < m_adModel->columnCount(); ++i) {
        QAction* a = menu.addAction(m_adModel->headerData(i, Qt::Horizontal).toString());
        a->setCheckable(true);
        a->setChecked(i == 0 || !m_adGrid->isColumnHidden(i));
        // ID is listed as checked but greyed, in line with setAdColumnVisible, which refuses to
        // hide it.
        a->setEnabled(i != 0);
        // Connected after setChecked, so that setting the first mark does not already switch the
        // column.
        connect(a, &QAction::toggled, this, [this, i](bool on) { setAdColumnVisible(i, on); });
    }
    menu.addSeparator();
    QAction* add = menu.addAction(tr("Добавить новое поле"));
    add->setObjectName(QStringLiteral("mnuAddField"));
    add->setEnabled(bool(m_addField));
    connect(add, &QAction::triggered, this, [this] {
        if (m_addField)
            m_addField();
    });
    menu.exec(m_adGrid->horizontalHeader()->mapToGlobal(pos));
}

void MyGrid::showFilterColumnMenu(const QPoint& pos)
{
    QMenu menu(this);
    // Starts after ColID, which the constructor hides, so the menu offers no way to show it.
    for (int i = FilterListModel::ColTurnOn; i < FilterListModel::ColumnCount; ++i) {
        QAction* a = menu.addAction(FilterListModel::columnCaption(i));
        a->setCheckable(true);
        a->setChecked(!m_filterList->isColumnHidden(i));
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            m_filterList->setColumnHidden(i, !on);
            m_filterList->setFocus();
            const int row = std::max(0, m_filterList->currentIndex().row());
            // The cursor does not remain here: onFilterCurrentChanged sends it on from the check
            // box to Conj or Field.
            m_filterList->setCurrentIndex(m_filterModel->index(row, FilterListModel::ColTurnOn));
        });
    }
    menu.exec(m_filterList->horizontalHeader()->mapToGlobal(pos));
}

void MyGrid::onFilterCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    // setCurrentIndex below raises this signal again; the flag makes the nested call return at
    // once.
    if (m_movingCursor || !current.isValid() || !m_filterModel->isOpen())
        return;
    m_movingCursor = true;
    switch (current.column()) {
    case FilterListModel::ColTurnOn: {
        // The cursor does not stay on the check box.
        const bool conjAllowed = current.row() > 0;
        const int to = previous.isValid() && previous.column() == FilterListModel::ColConj && conjAllowed
            ? FilterListModel::ColConj
            : FilterListModel::ColField;
        m_filterList->setCurrentIndex(current.siblingAtColumn(to));
        break;
    }
    case FilterListModel::ColValue:
        // A Value cell opens for typing as soon as the cursor reaches it.
        m_filterList->edit(current);
        break;
    default:
        break;
    }
    m_movingCursor = false;
}

void MyGrid::openLikeTip(const QModelIndex& index)
{
    if (!m_likeTip)
        return;
    // The wildcard tip's place, worked out in twips as stored and shown at
    // screen coordinates: right of the operator column, below the line.
    const double scale = logicalDpiX() / 96.0;
    // With the column at 200 px and 96 dpi this is 200 * 15 + 640 = 3640 twips, or 242 px. At 192
    // dpi the scale is 2, giving 2140 twips and 285 px, so the fixed offset grows with the
    // resolution.
    const double leftTw = m_filterList->columnViewportPosition(FilterListModel::ColOp) * kTwipsPerPixel / scale + 640;
    int visibleLine = 0;
    // Hidden lines take no height, so only the visible ones above are counted.
    for (int r = 0; r < index.row(); ++r)
        if (!m_filterList->isRowHidden(r))
            ++visibleLine;
    // For the third visible line at 20 px and 96 dpi: 20 * 15 * 3 + 2000 = 2900 twips, or 193 px.
    const double topTw = m_filterList->rowHeight(index.row()) * kTwipsPerPixel / scale * (visibleLine + 1) + 2000;
    m_likeTip(QPoint(int(leftTw / kTwipsPerPixel * scale), int(topTw / kTwipsPerPixel * scale)));
}

bool MyGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        for (QTableView* view : {m_filterList, m_adGrid}) {
            if (watched == view->verticalHeader()->viewport()) {
                const auto* me = static_cast<QMouseEvent*>(event);
                // The press is swallowed below and never reaches the header, so the focus has to
                // be given here.
                view->setFocus();
                toggleRow(view, view->verticalHeader()->logicalIndexAt(me->position().toPoint()));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
