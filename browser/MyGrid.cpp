#include "browser/MyGrid.h"

#include <QTableView>
#include <QVBoxLayout>

// The grid's body grows with the ad browser; until then the tab shows an empty grid.
MyGrid::MyGrid(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("mgrdMain"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new QTableView(this);
    grid->setObjectName(QStringLiteral("grdAds"));
    layout->addWidget(grid);
}

MyGrid::~MyGrid() = default;

void MyGrid::OpenGrid() {}
void MyGrid::CloseGrid() {}
void MyGrid::Refresh() {}
void MyGrid::Enable(bool enabled)
{
    setEnabled(enabled);
}
bool MyGrid::hasRows() const
{
    return false;
}
QTableView* MyGrid::MainGrid() const
{
    return findChild<QTableView*>(QStringLiteral("grdAds"));
}
