// The ad browser's filter commands: adding and deleting filter rows and the
// "Ниже рынка" row.
#include "browser/widgets/AdBrowser.h"

#include "browser/core/FilterCondition.h"
#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterListModel.h"
#include "interaction/UserIo.h"

#include <QTableView>

#include <algorithm>

namespace {

// Lists the rows the selection model counts as selected, which are those with every column
// selected; a lone selected cell adds nothing, and the result is then empty.
QList<int> selectedRowsInOrder(const QTableView* view)
{
    QList<int> rows;
    for (const QModelIndex& i : view->selectionModel()->selectedRows())
        rows << i.row();
    return rows;
}

} // namespace

void AdBrowser::addFilter()
{
    m_filterList->setCurrentIndex(m_filterModel->index(m_filterList->currentIndex().row(), FilterListModel::ColField));
    const int row = m_filterModel->appendRow();
    // A negative row means nothing was appended, so no editor opens.
    if (row < 0)
        return;
    const QModelIndex field = m_filterModel->index(row, FilterListModel::ColField);
    m_filterList->setCurrentIndex(field);
    // Pending events are handled before the focus moves and the editor opens on the new row's
    // Field cell.
    userIo().processEvents();
    m_filterList->setFocus();
    m_filterList->edit(field);
}

// Works in one of two ways: fully selected rows are deleted together by ID and the list is
// re-queried; with none selected, only the row under the cursor is removed through the model.
void AdBrowser::deleteFilter()
{
    const QList<int> selected = selectedRowsInOrder(m_filterList);
    if (!selected.isEmpty()) {
        QList<qint64> ids;
        // IDs are gathered before anything is deleted, because row numbers shift as rows go. A row
        // whose ID is 0 is left out.
        for (int row : selected)
            if (const qint64 id = m_filterModel->idAt(row))
                ids << id;
        m_filterList->selectionModel()->clearSelection();
        m_filterModel->deleteIds(ids);
        requeryFilters();
        return;
    }
    const int count = m_filterModel->filterCount();
    if (count == 0)
        return;
    QModelIndex cur = m_filterList->currentIndex();
    int row = cur.isValid() ? cur.row() : 0;
    // A cursor below the last filter counts as being on it: with 3 filters, row 3 becomes 2. The
    // return on a zero count above keeps the upper bound from falling to -1.
    row = std::clamp(row, 0, count - 1);
    int column = cur.isValid() ? cur.column() : FilterListModel::ColField;
    if (column == FilterListModel::ColValue)
        column = FilterListModel::ColField;
    m_filterList->setCurrentIndex(m_filterModel->index(row, column));
    m_filterModel->removeRow(row);
}

void AdBrowser::deleteAllFilters()
{
    m_filterList->setCurrentIndex(m_filterModel->index(0, FilterListModel::ColField));
    // A row that cannot be deleted (a read-only file) ends the command.
    while (m_filterModel->filterCount() > 0) {
        // The count shrinks with each pass, so the row is clamped afresh; the loop condition keeps
        // the upper bound at 0 or more.
        const int row = std::clamp(m_filterList->currentIndex().row(), 0, m_filterModel->filterCount() - 1);
        m_filterList->setCurrentIndex(m_filterModel->index(row, FilterListModel::ColField));
        if (!m_filterModel->removeRow(row))
            break;
    }
}

void AdBrowser::requeryFilters()
{
    // A re-bound list puts the cursor on the Field cell of the line it was on.
    const int row = m_filterList->currentIndex().row();
    m_filterModel->requery();
    const int rows = m_filterModel->rowCount();
    if (rows > 0) {
        // The flag is up only while the cursor is put back, which sets this move apart from
        // others.
        m_movingCursor = true;
        // With no current cell row is -1 and becomes 0; row 5 in a list now 3 long becomes 2.
        m_filterList->setCurrentIndex(m_filterModel->index(std::clamp(row, 0, rows - 1), FilterListModel::ColField));
        m_movingCursor = false;
    }
}

void AdBrowser::belowMarket()
{
    // Filter rows name a column by its caption, so the caption is looked up from the data field.
    // Without that column or an open filter list the command does nothing.
    const AdColumn* deviation = m_adModel->catalogue().byDataField(QStringLiteral("PriceDeviation"));
    if (!deviation || !m_filterModel->isOpen())
        return;
    FilterRow wanted;
    wanted.TurnOn = true;
    wanted.Conj = QStringLiteral("AND");
    wanted.Field = deviation->Caption;
    wanted.Op = QStringLiteral("<=");
    wanted.Value = QStringLiteral("-20");
    int row = -1;
    const QList<FilterRow>& rows = m_filterModel->rows();
    for (int i = 0; i < rows.size() && row < 0; ++i) {
        const FilterRow& r = rows.at(i);
        // The operator is compared in canonical form and the value trimmed, so " -20 " matches but
        // "-20.0" does not. A bracketed row never matches; Conj is not compared.
        if (r.Field == wanted.Field && canonicalOperator(r.Op) == wanted.Op && r.Value.trimmed() == wanted.Value &&
            r.LeftBracket.isEmpty() && r.RightBracket.isEmpty())
            row = i;
    }
    bool ok = true;
    if (row < 0) {
        row = m_filterModel->appendRow(wanted);
        ok = row >= 0;
    } else if (!rows.at(row).TurnOn) {
        // Only the check mark of the row found is changed. A row already on needs no write, and ok
        // stays true.
        ok = m_filterModel->setData(m_filterModel->index(row, FilterListModel::ColTurnOn), Qt::Checked,
                                    Qt::CheckStateRole);
    }
    if (!ok) {
        userIo().errorBox(tr("Фильтр \"Ниже рынка\" не добавлен: база данных не принимает изменений."));
        return;
    }
    m_filterList->setCurrentIndex(m_filterModel->index(row, FilterListModel::ColField));
    refresh(QStringLiteral("Обновление..."));
}
