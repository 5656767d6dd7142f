#pragma once

#include <QTableView>

#include <functional>

class QKeyEvent;

// A table whose keys the browser handles first; anything it leaves goes to
// the table's own handling.
class KeyTable : public QTableView
{
public:
    using QTableView::QTableView;
    std::function<bool(QKeyEvent*)> keyHook;

    // Writes an open cell editor to the model and closes it.
    void commitOpenEditor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
