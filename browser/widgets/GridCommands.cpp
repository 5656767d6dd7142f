/*
 * Connects the ad grid to its commands: the constructor hands the browser callbacks for its hooks
 * and toolbar, and heading clicks and key releases arrive through Qt. A sort passes through m_sort
 * for the signs in the heading and through the stored GridSort text, which orderBy() reads back,
 * so the text has to be stored before the list is refreshed. Print and export share shownRows(),
 * which turns the selection and the visible columns into one query. Slow commands switch the busy
 * state on, and have to switch it off again before they throw or ask something.
 */
#include "browser/widgets/GridCommands.h"

#include "analysis/KvError.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/data/CsvExport.h"
#include "browser/widgets/FilterListModel.h"
#include "browser/widgets/FindTarget.h"
#include "browser/widgets/GridLayout.h"
#include "browser/widgets/AdBrowser.h"
#include "browser/widgets/PrintPreviewWindow.h"
#include "browser/data/SettingStore.h"
#include "browser/widgets/SortSigns.h"
#include "browser/data/SpreadsheetExport.h"
#include "browser/data/UserFields.h"
#include "browser/widgets/AddUserFieldDialog.h"
#include "browser/widgets/FindDialog.h"
#include "browser/widgets/LikeTipDialog.h"
#include "browser/widgets/MarketChartWindow.h"
#include "db/AdDatabase.h"
#include "db/FileFunctions.h"
#include "interaction/StatusLine.h"
#include "interaction/ErrorReporter.h"
#include "interaction/UserIo.h"
#include "db/UserSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace {

// The ads listed, without the grid's empty line for a new ad.
class AdFindTarget : public TableFindTarget
{
public:
    AdFindTarget(QTableView* view, AdTableModel* model) : TableFindTarget(view), m_model(model) {}
    // A model that has been deleted turns the pointer null and counts as no rows.
    int rowCount() const override { return m_model ? m_model->adCount() : 0; }

private:
    QPointer<AdTableModel> m_model;
};

// Picks the quote the caption does not contain: Цвет becomes 'Цвет', while a caption with an
// apostrophe is put in double quotes. Nothing is escaped, so the result suits messages only.
QString quotedCaption(const QString& caption)
{
    const QChar q = caption.contains(QLatin1Char('\'')) ? QLatin1Char('"') : QLatin1Char('\'');
    return q + caption + q;
}

} // namespace

// The grid becomes the QObject parent and so deletes this object. The hooks capture this and db is
// kept by reference, so both must stay alive as long as the grid can call back.
GridCommands::GridCommands(AdBrowser* grid, AdDatabase& db) : QObject(grid), m_grid(grid), m_db(db)
{
    grid->setOrderByProvider([this] { return orderBy(); });
    grid->setRestoreSortSigns([this] { restoreSortSigns(); });
    grid->setLayoutHooks([this] { restoreLayout(); }, [this] { saveLayout(); });
    grid->setAddFieldAction([this] { addUserField(); });
    grid->setLikeTipHandler([this](const QPoint& p) { showLikeTip(p); });
    grid->setCommand(AdBrowser::CmdAdd, [this] { addAd(); });
    grid->setCommand(AdBrowser::CmdEdit, [this] { editAd(); });
    grid->setCommand(AdBrowser::CmdDelete, [this] { deleteAds(); });
    grid->setCommand(AdBrowser::CmdDeleteAll, [this] { deleteAllAds(); });
    grid->setCommand(AdBrowser::CmdFind, [this] { find(); });
    grid->setCommand(AdBrowser::CmdPrint, [this] { printAds(); });
    grid->setCommand(AdBrowser::CmdExport, [this] { exportAds(); });
    grid->setCommand(AdBrowser::CmdChart, [this] { showChart(); });

    QHeaderView* header = grid->adHeader();
    header->setSectionsClickable(true);
    // The signal carries only the column, so the state of Shift is read at the moment of the
    // click.
    connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
        headerClicked(column, QGuiApplication::keyboardModifiers().testFlag(Qt::ShiftModifier));
    });
    // Merged cells are tied to row numbers, which a refresh may change, so they are built again
    // after each one.
    connect(grid, &AdBrowser::refreshed, this, [this] {
        // Merged phone cells are only a nicety of the view.
        ignoringErrors([&] { mergePhoneCells(); });
    });
    // Shift is let go wherever the focus is: watch every key release.
    qApp->installEventFilter(this);
}

GridCommands::~GridCommands()
{
    // From here on no key release of the application can reach eventFilter() while the members go
    // away.
    qApp->removeEventFilter(this);
}

FindDialog* GridCommands::findDialog() const
{
    return m_find;
}

PrintPreviewWindow* GridCommands::preview() const
{
    return m_preview;
}

LikeTipDialog* GridCommands::likeTip() const
{
    return m_tip;
}

MarketChartWindow* GridCommands::chartWindow() const
{
    return m_chart;
}

// The ads are read before the old window is closed, so a failed query leaves the chart already on
// screen untouched.
void GridCommands::showChart()
{
    AdTableModel* model = m_grid->adModel();
    if (!model->isOpen())
        return;
    userIo().setBusy(true);
    showStatus(QStringLiteral("Строим график..."), 1);
    QString error;
    const ChartAds ads = readChartAds(m_grid->connection(), model->where(), &error);
    // An empty list may simply mean that no ad matches; only the error text marks a failed query.
    if (!error.isEmpty()) {
        userIo().setBusy(false);
        throw KvError(error, KvError::Kind::Database);
    }
    // Without a current ad, or on the empty line, the model name stays empty and the chart comes
    // without a curve.
    const QModelIndex cur = m_grid->adGrid()->currentIndex();
    const QString curveModel = cur.isValid() && !model->isNewLine(cur.row())
                                   ? model->value(cur.row(), QStringLiteral("Model")).toString()
                                   : QString();
    // The old window deletes itself after closing, through the attribute set when it was made, and
    // m_chart moves on to the new one below.
    if (m_chart)
        m_chart->close();
    auto* chart = new MarketChartWindow(ads, curveModel, m_db, m_grid);
    chart->setAttribute(Qt::WA_DeleteOnClose);
    // With the grid as context the connection ends when the grid is deleted, and the lambda needs
    // nothing from this object.
    connect(chart, &MarketChartWindow::adClicked, m_grid, [grid = m_grid](qlonglong id) { grid->showAd(id); });
    m_chart = chart;
    chart->show();
    showStatus(QStringLiteral("Готово"));
    userIo().setBusy(false);
}

bool GridCommands::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only while a sort built with Shift is waiting. The event is passed on in either case,
    // because the filter sees the key releases of the whole application and must not swallow them.
    if (event->type() == QEvent::KeyRelease && m_multiSort && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
        // A sort that cannot be applied leaves the list as it was.
        ignoringErrors([&] { shiftReleased(); });
    }
    return QObject::eventFilter(watched, event);
}

QString GridCommands::gridSort() const
{
    // The store is made anew from the grid's present connection, so the sort is read from the
    // database open now.
    return SqlSettingStore(m_grid->connection()).value(QStringLiteral("GridSort"));
}

void GridCommands::storeGridSort(const QString& sort)
{
    SqlSettingStore(m_grid->connection()).setValue(QStringLiteral("GridSort"), sort);
}

void GridCommands::showSigns()
{
    AdTableModel* model = m_grid->adModel();
    for (int c = 0; c < model->columnCount(); ++c) {
        const QPixmap pm = signPicture(m_sort.tag(c));
        const QIcon icon = pm.isNull() ? QIcon() : QIcon(pm);
        // Sets the icon when there is one to show or an old one to remove; columns without a sign
        // before and after are left alone.
        if (model->headerIcon(c).isNull() != icon.isNull() || !icon.isNull())
            model->setHeaderIcon(c, icon);
    }
}

// Brings the signs in line with the stored sort and returns the ORDER BY text. That text comes
// from safeOrderBy(), which gets the catalogue's fields along with the stored sort, and not from
// m_sort.
QString GridCommands::orderBy()
{
    QStringList fields;
    for (const AdColumn& c : m_grid->catalogue().columns())
        fields << c.DataField;
    // The field names go in before the stored text is handed over, and in catalogue order, since
    // m_sort speaks of columns by number.
    m_sort.setDataFields(fields);
    const QString stored = gridSort();
    m_sort.orderByClause(stored);
    showSigns();
    return SortOrder::safeOrderBy(stored, fields);
}

void GridCommands::restoreSortSigns()
{
    QStringList fields;
    for (const AdColumn& c : m_grid->catalogue().columns())
        fields << c.DataField;
    m_sort.setDataFields(fields);
    // Signs already present win over the stored text, so a sort being built is not overwritten.
    if (m_sort.hasSigns())
        return;
    // m_sort may answer with a replacement for the stored text; it is written back so that
    // orderBy() reads the same sort the signs show.
    if (const auto replaced = m_sort.restoreSigns(gridSort()))
        storeGridSort(*replaced);
    showSigns();
}

// With Shift held a click changes only the signs, and the list waits for shiftReleased(); without
// Shift the sort is stored and applied at once.
void GridCommands::headerClicked(int column, bool multi)
{
    if (multi) {
        m_multiSort = true;
        m_sort.multiClick(column);
        showSigns();
        return;
    }
    // A plain click ends a sort begun with Shift, so a later release of the key applies nothing.
    m_multiSort = false;
    const QString sort = m_sort.plainClick(column);
    // An empty text means there is nothing to apply; the stored sort and the list stay as they
    // are.
    if (sort.isEmpty())
        return;
    showSigns();
    // Stored before the refresh, because orderBy() takes the sort from the store.
    storeGridSort(sort);
    m_grid->refresh(QStringLiteral("Сортировка..."));
}

void GridCommands::shiftReleased()
{
    // Cleared first: one release of Shift can pass the application's filter several times on its
    // way through the widgets, and only the first may act. It also stays cleared if storing or
    // refreshing throws.
    m_multiSort = false;
    if (const auto sort = m_sort.shiftReleased(gridSort())) {
        storeGridSort(*sort);
        m_grid->refresh(QStringLiteral("Сортировка..."));
    }
}

void GridCommands::restoreLayout()
{
    const SqlSettingStore store(m_grid->connection());
    // Each part of the layout that cannot be read keeps its default.
    ignoringErrors([&] { GridLayout::restoreAdGrid(m_grid->adGrid(), store); });
    ignoringErrors([&] { GridLayout::restoreFilterGrid(m_grid->filterList(), store); });
    ignoringErrors([&] {
        // Only the width is worked out below; the height stays that of the present list. This step
        // follows restoreFilterGrid(), since the sum uses the column widths it may have set.
        QSize fallback = m_grid->filterListTwips();
        {
            // Nothing (readable) stored: the list as wide as its columns, within two thirds
            // of the screen (the browser has its size only once the window is shown).
            QTableView* list = m_grid->filterList();
            // Starts with what surrounds the columns: the row heading, the frame on both sides and
            // the vertical scroll bar, counted even when it is not showing.
            int px = list->verticalHeader()->sizeHint().width() + 2 * list->frameWidth() +
                     list->verticalScrollBar()->sizeHint().width();
            for (int c = 0; c < list->model()->columnCount(); ++c)
                if (!list->isColumnHidden(c))
                    px += list->columnWidth(c);
            // On a screen with 1920 pixels available the list gets at most 1280.
            if (const QScreen* screen = m_grid->screen())
                px = std::min(px, screen->availableGeometry().width() * 2 / 3);
            // Pixels become twips, 1440 to the inch: 400 pixels at 96 dpi give 6000.
            fallback.setWidth(static_cast<int>(std::lround(px * 1440.0 / list->logicalDpiX())));
        }
        m_grid->setFilterListTwips(GridLayout::restoreListSize(UserSettings::instance(), fallback));
    });
}

void GridCommands::saveLayout()
{
    SqlSettingStore store(m_grid->connection());
    // A layout that cannot be stored is only lost for the next opening.
    ignoringErrors([&] {
        // The three share one guard, so the first that fails also skips those after it.
        GridLayout::saveAdGrid(m_grid->adGrid(), store);
        GridLayout::saveFilterGrid(m_grid->filterList(), store);
        GridLayout::saveListSize(UserSettings::instance(), m_grid->filterListTwips());
    });
    // The next database starts clean: no signs, no find history.
    m_sort.clearSortSigns();
    // The icons live in the model and do not follow m_sort by themselves, so they are taken off
    // here.
    showSigns();
    // The dialog goes once the event loop runs; m_find then turns null and the next find() builds
    // a new one.
    if (m_find)
        m_find->deleteLater();
}

// Inserts nothing itself: it only opens the editor on the empty line, whose row number equals
// adCount().
void GridCommands::addAd()
{
    QTableView* view = m_grid->adGrid();
    AdTableModel* model = m_grid->adModel();
    if (!model->isOpen())
        return;
    view->setFocus();
    // A catalogue without this field gives a negative index, which falls back to the first column.
    const int adColumn = std::max(0, m_grid->catalogue().indexOfDataField(QStringLiteral("Ad")));
    // Pending events run before the index is made, as they may change the rows and leave an
    // earlier index stale.
    userIo().processEvents();
    // The empty line below the last ad takes the new one.
    const QModelIndex index = model->index(model->adCount(), adColumn);
    view->setCurrentIndex(index);
    view->scrollTo(index);
    view->edit(index);
}

void GridCommands::editAd()
{
    QTableView* view = m_grid->adGrid();
    view->setFocus();
    const int adColumn = std::max(0, m_grid->catalogue().indexOfDataField(QStringLiteral("Ad")));
    // Without a current cell the row is -1, and editing starts in the first row.
    const int row = std::max(0, view->currentIndex().row());
    userIo().processEvents();
    const QModelIndex index = m_grid->adModel()->index(row, adColumn);
    // The row number was taken before the pending events ran, so the row may be gone by now.
    if (!index.isValid())
        return;
    view->setCurrentIndex(index);
    view->edit(index);
}

// Fully selected rows go first; only when none of them holds an ad does the current row count.
void GridCommands::deleteAds()
{
    QTableView* view = m_grid->adGrid();
    AdTableModel* model = m_grid->adModel();
    QList<qint64> ids;
    // The empty line has ID 0 and drops out here, so selecting it alone counts as no selection.
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        if (const qint64 id = model->idAt(i.row()))
            ids << id;
    if (!ids.isEmpty()) {
        if (userIo().ask(QStringLiteral("Удалить выделенные записи (всего %1)?").arg(ids.size()), false)) {
            userIo().setBusy(true);
            showStatus(QStringLiteral("Удаление..."), 1);
            QStringList list;
            for (qint64 id : ids)
                list << QString::number(id);
            // The IDs go as one comma-separated text, such as 12,15,40.
            deleteOrSay(list.join(QLatin1Char(',')));
            m_grid->refresh(QStringLiteral("Обновление..."));
            userIo().setBusy(false);
        }
        m_db.setCompactNeeded(true);
        return;
    }
    const int row = view->currentIndex().row();
    if (row < 0 || model->isNewLine(row))
        return;
    const qint64 id = model->idAt(row);
    if (id == 0)
        return;
    if (!userIo().ask(QStringLiteral("Удалить текущую запись (ID=%1)?").arg(id), false))
        return;
    deleteOrSay(QString::number(id));
    m_grid->refresh(QStringLiteral("Обновление..."));
    // On to the first row after it by ID in the list's order, else the last.
    int next = -1;
    for (int r = 0; r < model->adCount(); ++r) {
        // For a deleted ID 15 and a list now reading 40, 12, 20 this picks 40, the first in list
        // order with a higher ID, not the nearest one. With 12, 9 nothing is higher and the last
        // row is taken.
        if (model->idAt(r) > id) {
            next = r;
            break;
        }
    }
    if (next < 0)
        next = model->adCount() - 1;
    // An emptied list leaves next at -1 and no cell is made current. The column may be -1 after
    // the refresh, hence the lower bound of 0.
    if (next >= 0)
        view->setCurrentIndex(model->index(next, std::max(0, view->currentIndex().column())));
}

// Only a KvError becomes a message; other exceptions go on to the caller.
void GridCommands::deleteOrSay(const QString& ids)
{
    // A deletion the file refuses (held locked by another program) leaves
    // the ads listed and says why; the list is read again either way.
    try {
        m_db.deleteAds(ids);
    } catch (const KvError& e) {
        // The busy state ends before the box opens, as the box waits for the user.
        userIo().setBusy(false);
        userIo().errorBox(QStringLiteral("Объявления не удалены. ") + e.description());
    }
}

// Counts and deletes across the whole table, whatever filter the grid has.
void GridCommands::deleteAllAds()
{
    const long long n = m_db.countTotalAds();
    if (!userIo().ask(QStringLiteral("Удалить абсолютно все записи таблицы (всего %1)?").arg(n), false))
        return;
    // An empty ID text stands for all ads here, so code that deletes chosen ads must make sure its
    // list is not empty before it calls deleteAds().
    m_db.deleteAds(QString());
    m_db.compactDb(true);
}

void GridCommands::find()
{
    // One dialog is kept and shown again, so it is built only when there is none.
    if (!m_find)
        m_find = new FindDialog(std::make_unique<AdFindTarget>(m_grid->adGrid(), m_grid->adModel()),
                                analysisWildcardRules(), m_grid);
    m_find->show();
    m_find->raise();
    m_find->activateWindow();
    const QModelIndex current = m_grid->adGrid()->currentIndex();
    // Each call moves the dialog to the column of the current cell; without one it keeps the field
    // it had.
    if (current.isValid())
        m_find->setField(m_grid->adModel()->headerData(current.column(), Qt::Horizontal).toString());
}

// Columns are collected first, then rows. selected, if given, receives the number of ads selected,
// and 0 means that the whole list was taken.
AdQuery GridCommands::shownRows(int* selected) const
{
    QTableView* view = m_grid->adGrid();
    AdTableModel* model = m_grid->adModel();
    AdQuery q;
    // Printed and exported as the grid shows them.
    q.locale = model->locale();
    const QHeaderView* h = view->horizontalHeader();
    const AdCatalogue& cat = model->catalogue();
    for (int v = 0; v < h->count(); ++v) {
        // Walking by visual position keeps the order the user dragged the columns into: if column
        // 4 was moved to the front, v = 0 yields c = 4.
        const int c = h->logicalIndex(v);
        // The bounds check keeps cat.at() within the catalogue should the heading have more
        // sections.
        if (c < 0 || c >= cat.size() || h->isSectionHidden(c))
            continue;
        const AdColumn& col = cat.at(c);
        CellFormat f = CellFormat::Text;
        switch (col.Kind) {
        case ColumnKind::Text:
            f = CellFormat::Text;
            break;
        case ColumnKind::Number:
            f = CellFormat::Number;
            break;
        case ColumnKind::Date:
            f = CellFormat::Date;
            break;
        case ColumnKind::DateTime:
            f = CellFormat::DateTime;
            break;
        case ColumnKind::YesNo:
            f = CellFormat::YesNo;
            break;
        }
        q.columns.append({col.Caption, col.DataField, f});
    }
    QList<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        if (model->idAt(i.row()) != 0)
            rows << i.row();
    // The selection model gives no promise about order, so the rows are sorted back into that of
    // the grid.
    std::sort(rows.begin(), rows.end());
    // Taken before the list is filled up below, or a whole list would look like a selection.
    if (selected)
        *selected = static_cast<int>(rows.size());
    if (rows.isEmpty())
        for (int r = 0; r < model->adCount(); ++r)
            rows << r;
    for (int r : rows)
        q.ids << model->idAt(r);
    if (q.ids.isEmpty())
        q.where = QStringLiteral("1 = 0"); // an empty list prints and exports no rows
    return q;
}

void GridCommands::printAds()
{
    userIo().setBusy(true);
    showStatus(QStringLiteral("Показываем отчет..."));
    int selected = 0;
    const AdQuery q = shownRows(&selected);
    // Has to match q.columns entry by entry, hence the same walk by visual position that skips
    // hidden columns.
    QList<int> widths;
    const QHeaderView* h = m_grid->adGrid()->horizontalHeader();
    for (int v = 0; v < h->count(); ++v)
        if (!h->isSectionHidden(h->logicalIndex(v)))
            widths << h->sectionSize(h->logicalIndex(v));
    AdReport report(QString(), {}, {}, {});
    QString error;
    if (!AdReport::fromQuery(m_grid->connection(), q, widths,
                             AdReport::headingText(selected, m_grid->adModel()->adCount()), &report, &error)) {
        userIo().setBusy(false);
        throw KvError(error, KvError::Kind::Database);
    }
    // A long report is confirmed first. The pages are estimated on a high-resolution printer
    // object with the report's own page setup, and the busy state is lifted while the question is
    // open.
    if (report.rowCount() > AdReport::kAskAbove) {
        QPrinter paper(QPrinter::HighResolution);
        AdReport::setupPage(&paper);
        const int pages = report.estimatePages(&paper);
        userIo().setBusy(false);
        if (!userIo().ask(AdReport::bigReportQuestion(report.rowCount(), pages), true)) {
            showStatus(QStringLiteral("Готово"));
            return;
        }
        userIo().setBusy(true);
    }
    if (m_preview)
        m_preview->close();
    // The report is moved into the window and must not be used after this line.
    m_preview = new PrintPreviewWindow(std::move(report), m_grid->window());
    // With a parent the widget would otherwise be placed inside it; the flag makes it a window of
    // its own.
    m_preview->setWindowFlag(Qt::Window);
    m_preview->showMaximized();
    showStatus(QStringLiteral("Готово"));
    userIo().setBusy(false);
}

void GridCommands::exportAds()
{
    // The suggested name comes from the database file, or from the connection when db has no path.
    const QString name =
        fileNameOfPath(m_db.filePath().isEmpty() ? m_grid->connection().databaseName() : m_db.filePath(), false) +
        QStringLiteral(".csv");
    QString chosenFilter;
    const QString chosenPath = userIo().saveFileNameWithFormat(
        QStringLiteral("Экспорт"), QDir(m_db.dialogFolder()).filePath(name),
        exportDialogFilters().join(QStringLiteral(";;")) + QStringLiteral(";;Все файлы (*)"), &chosenFilter);
    // Leaves before the busy state is set, so there is nothing to undo.
    if (chosenPath.isEmpty())
        return;
    // The filter and the typed name together decide the format, and the path is then fitted to it,
    // so the file written may be named differently from the one chosen.
    const ExportFormat format = exportFormatFromDialog(chosenFilter, chosenPath);
    const QString path = exportPathFor(format, chosenPath);
    userIo().setBusy(true);
    showStatus(QStringLiteral("Экспортируем..."), 1);
    QString error;
    if (!exportAdsFile(path, format, m_grid->connection(), shownRows(nullptr), &error)) {
        userIo().setBusy(false);
        throw KvError(path + QStringLiteral(": ") + error, KvError::Kind::Database);
    }
    showStatus(QStringLiteral("Готово"));
    userIo().setBusy(false);
}

void GridCommands::addUserField()
{
    // The callback runs while exec() is open, so it catches its exceptions and answers with true
    // or false instead: Qt does not carry exceptions through its event loop.
    AddUserFieldDialog dialog(
        [this](UdfType type, const QString& caption) {
            try {
                userIo().setBusy(true);
                showStatus(QStringLiteral("Добавляем новое поле..."), 1);
                // The model lets go of the table before its structure changes; the refresh below
                // reads the list again with the new field.
                m_grid->adModel()->close();
                SqlSettingStore store(m_grid->connection());
                QString error;
                // The leading :: picks the free function, which the method of the same name would
                // otherwise hide. It reports failure by returning 0.
                if (::addUserField(m_grid->connection(), store, type, caption, &error) == 0)
                    throw KvError(error, KvError::Kind::Database);
                m_grid->refresh(QStringLiteral("Обновление..."));
                showStatus(QStringLiteral("Поле ") + quotedCaption(caption) + QStringLiteral(" создано."), 1);
                showStatus(QStringLiteral("Готово"));
                userIo().setBusy(false);
                return true;
            } catch (const std::exception& e) {
                userIo().setBusy(false);
                showError(QString(), e);
                return false;
            }
        },
        m_grid->window());
    dialog.exec();
}

void GridCommands::showLikeTip(const QPoint& screenPx)
{
    if (!m_tip)
        m_tip = new LikeTipDialog(m_grid->window());
    // The point arrives in screen pixels while openAt() takes twips, so both coordinates are
    // scaled and rounded.
    m_tip->openAt(qRound(screenPx.x() * kTwipsPerPx), qRound(screenPx.y() * kTwipsPerPx), m_grid->window());
}

void GridCommands::mergePhoneCells()
{
    QTableView* view = m_grid->adGrid();
    // Old spans go before any of the early returns, so a list no longer sorted by phone ends up
    // without merged cells.
    view->clearSpans();
    const QString field = m_sort.mergedField();
    AdTableModel* model = m_grid->adModel();
    const int column = m_grid->catalogue().indexOfDataField(field);
    if (field.isEmpty() || column < 0 || model->adCount() < 2)
        return;
    // Sorted by a phone number: equal numbers in neighbouring rows look like one cell.
    AdQuery q;
    q.columns = {{field, field, CellFormat::Text}};
    // The IDs go in grid order, and the spans below rely on the values coming back the same way,
    // value r belonging to row r.
    for (int r = 0; r < model->adCount(); ++r)
        q.ids << model->idAt(r);
    QStringList values;
    if (!readAdRows(
            m_grid->connection(), q,
            [&values](const QStringList& row) {
                values << row.at(0);
                return true;
            },
            nullptr))
        return;
    int start = 0;
    // Runs one step past the end to close the last run as well. For A, A, B, B, B it sets a span
    // of 2 rows at row 0 when r is 2, and one of 3 rows at row 2 when r is 5.
    for (int r = 1; r <= values.size(); ++r) {
        if (r < values.size() && values.at(r) == values.at(start))
            continue;
        // Single rows need no span, and ads without a number are not joined, since empty cells are
        // no common phone.
        if (r - start > 1 && !values.at(start).isEmpty())
            view->setSpan(start, column, r - start, 1);
        start = r;
    }
}
