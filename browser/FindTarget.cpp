/*
 * Lets a search work on a table view by column caption: it lists the visible captions, reads cells
 * as text and moves the cursor to a hit. A caption is looked up in the model again on every call,
 * and the first column bearing it wins. When the view or its model is missing, the answers are
 * empty, zero, false or -1 and the moves do nothing.
 */
#include "browser/widgets/FindTarget.h"

#include <QHeaderView>
#include <QTableView>

int TableFindTarget::columnOf(const QString& caption) const
{
    if (!m_view || !m_view->model())
        return -1;
    const QAbstractItemModel* m = m_view->model();
    for (int c = 0; c < m->columnCount(); ++c)
        if (m->headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    return -1;
}

QStringList TableFindTarget::visibleCaptions() const
{
    QStringList out;
    if (!m_view || !m_view->model())
        return out;
    const QHeaderView* h = m_view->horizontalHeader();
    // Goes by visual position, so the captions come in the order on screen even after columns were
    // dragged.
    for (int v = 0; v < h->count(); ++v) {
        const int c = h->logicalIndex(v);
        if (!h->isSectionHidden(c))
            out << m_view->model()->headerData(c, Qt::Horizontal).toString();
    }
    return out;
}

QString TableFindTarget::currentCaption() const
{
    if (!m_view || !m_view->model() || !m_view->currentIndex().isValid())
        return {};
    return m_view->model()->headerData(m_view->currentIndex().column(), Qt::Horizontal).toString();
}

int TableFindTarget::rowCount() const
{
    return m_view && m_view->model() ? m_view->model()->rowCount() : 0;
}

int TableFindTarget::currentRow() const
{
    return m_view ? m_view->currentIndex().row() : -1;
}

void TableFindTarget::setCurrentRow(int row)
{
    if (!m_view || !m_view->model())
        return;
    // With no current cell the column is -1, which becomes 0 so that a real cell is made current.
    const int col = std::max(0, m_view->currentIndex().column());
    const QModelIndex idx = m_view->model()->index(row, col);
    m_view->setCurrentIndex(idx);
    m_view->scrollTo(idx);
}

void TableFindTarget::showFound(int row, const QString& caption)
{
    if (!m_view || !m_view->model())
        return;
    const int c = columnOf(caption);
    if (c < 0)
        return setCurrentRow(row);
    const QModelIndex idx = m_view->model()->index(row, c);
    // Seen while the dialog keeps the focus: selected, not just current.
    m_view->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    m_view->scrollTo(idx, QAbstractItemView::EnsureVisible);
}

bool TableFindTarget::isYesNo(const QString& caption) const
{
    const int c = columnOf(caption);
    if (c < 0 || rowCount() == 0)
        return false;
    // The first row stands for the whole column, which is why an empty table has no yes/no
    // columns.
    return m_view->model()->flags(m_view->model()->index(0, c)).testFlag(Qt::ItemIsUserCheckable) ||
           m_view->model()->index(0, c).data(Qt::CheckStateRole).isValid();
}

std::optional<QString> TableFindTarget::cellText(int row, const QString& caption) const
{
    const int c = columnOf(caption);
    if (c < 0)
        return std::nullopt;
    const QModelIndex idx = m_view->model()->index(row, c);
    const QVariant check = idx.data(Qt::CheckStateRole);
    if (check.isValid())
        return check.toInt() == Qt::Unchecked ? QStringLiteral("0") : QStringLiteral("-1");
    const QVariant v = idx.data(Qt::DisplayRole);
    // A null gives nothing rather than "", and findRow passes such a row over.
    if (v.isNull())
        return std::nullopt;
    return v.toString();
}
