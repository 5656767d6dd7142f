/*
 * Offers each key press to keyHook before the table, and finds the open cell editor among the
 * viewport's direct children.
 */
#include "browser/widgets/KeyTable.h"

#include <QKeyEvent>

void KeyTable::commitOpenEditor()
{
    if (state() != EditingState)
        return;
    const auto children = viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget* w : children) {
        if (w->isVisible() && !w->isWindow()) {
            // The value is handed over first, while the editor still exists.
            commitData(w);
            closeEditor(w, QAbstractItemDelegate::NoHint);
            break;
        }
    }
}

void KeyTable::keyPressEvent(QKeyEvent* event)
{
    if (keyHook && keyHook(event))
        return;
    QTableView::keyPressEvent(event);
}
