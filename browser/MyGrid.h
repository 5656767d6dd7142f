#pragma once

#include <QWidget>

class QTableView;

// The ad browser of the analysis tab: toolbar, filter list, the count label
// and the ad grid over the open database (Db()).
class MyGrid : public QWidget
{
    Q_OBJECT
public:
    explicit MyGrid(QWidget* parent = nullptr);
    ~MyGrid() override;

    // Binds the filter list, restores the layout and queries the ads.
    void OpenGrid();
    // Saves the layout and lets go of everything opened on the connection.
    void CloseGrid();
    // Re-queries the ads with the enabled filter rows and the stored sort.
    void Refresh();
    void Enable(bool enabled);
    // Whether the ad list is open and has rows (the tab switch refreshes otherwise).
    bool hasRows() const;
    // The ad grid itself (focus, current column).
    QTableView* MainGrid() const;
};
