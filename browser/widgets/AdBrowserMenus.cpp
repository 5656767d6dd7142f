// The ad browser's context menus: the columns of both lists and an ad row.
#include "browser/widgets/AdBrowser.h"
#include "db/AdDatabase.h"

#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterListModel.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include <algorithm>

// Builds the menu afresh from the model's headers on each call, so columns added since the last
// time are listed too.
void AdBrowser::showAdColumnMenu(const QPoint& pos)
{
    QMenu menu(this);
    for (int i = 0; i < m_adModel->columnCount(); ++i) {
        QAction* a = menu.addAction(m_adModel->headerData(i, Qt::Horizontal).toString());
        a->setCheckable(true);
        // Column 0 is shown checked and disabled, so it cannot be hidden from here.
        a->setChecked(i == 0 || !m_adGrid->isColumnHidden(i));
        a->setEnabled(i != 0);
        // Connected after setChecked, so setting the initial mark does not itself show or hide a
        // column.
        connect(a, &QAction::toggled, this, [this, i](bool on) { setAdColumnVisible(i, on); });
    }
    menu.addSeparator();
    QAction* add = menu.addAction(tr("Добавить новое поле"));
    add->setObjectName(QStringLiteral("mnuAddField"));
    add->setEnabled(bool(m_addField) && !m_adModel->isReadOnly());
    if (m_adModel->isReadOnly()) {
        add->setToolTip(AdDatabase::readOnlyReason());
        // A QMenu shows no action tooltips unless told to, and the reason would stay unseen.
        menu.setToolTipsVisible(true);
    }
    connect(add, &QAction::triggered, this, [this] {
        // Calling an empty std::function throws, hence the test before the call.
        if (m_addField)
            m_addField();
    });
    menu.exec(m_adGrid->horizontalHeader()->mapToGlobal(pos));
}

void AdBrowser::showAdRowMenu(const QPoint& pos)
{
    const QModelIndex index = m_adGrid->indexAt(pos);
    if (!index.isValid())
        return;
    // The address is read before the menu opens and captured by value, so the signal carries the
    // page of the row that was clicked.
    const QUrl url = adPageUrl(index.row());
    QMenu menu(this);
    QAction* open = menu.addAction(tr("Открыть страницу объявления"));
    open->setObjectName(QStringLiteral("mnuOpenAdPage"));
    open->setEnabled(url.isValid() && !url.isEmpty());
    connect(open, &QAction::triggered, this, [this, url] { emit adPageRequested(url); });
    const int row = index.row();
    QAction* history = menu.addAction(tr("История цены"));
    history->setObjectName(QStringLiteral("mnuPriceHistory"));
    // An ID of 0 stands for no ad, which has no history to show.
    history->setEnabled(m_adModel->idAt(row) != 0);
    connect(history, &QAction::triggered, this, [this, row] { showPriceHistory(row); });
    // The position is in viewport coordinates, as indexAt takes it, so it is mapped from the
    // viewport and not from the grid.
    menu.exec(m_adGrid->viewport()->mapToGlobal(pos));
}

// Each toggle shows or hides its column at once, then returns focus and cursor to the list.
void AdBrowser::showFilterColumnMenu(const QPoint& pos)
{
    QMenu menu(this);
    for (int i = FilterListModel::ColTurnOn; i < FilterListModel::ColumnCount; ++i) {
        QAction* a = menu.addAction(FilterListModel::columnCaption(i));
        a->setCheckable(true);
        a->setChecked(!m_filterList->isColumnHidden(i));
        connect(a, &QAction::toggled, this, [this, i](bool on) {
            m_filterList->setColumnHidden(i, !on);
            m_filterList->setFocus();
            // Without a current cell row() is -1, which becomes the first row.
            const int row = std::max(0, m_filterList->currentIndex().row());
            m_filterList->setCurrentIndex(m_filterModel->index(row, FilterListModel::ColTurnOn));
        });
    }
    menu.exec(m_filterList->horizontalHeader()->mapToGlobal(pos));
}
