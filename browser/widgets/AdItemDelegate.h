#pragma once

#include <QStyledItemDelegate>

// Cells of the ad grid: editors limited to the column's declared size, and a
// tip only for a cell whose text does not fit.
class AdItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Whether text, drawn in the cell's font, is wider than the cell.
    static bool textFits(const QString& text, const QStyleOptionViewItem& option);
    // A cell text as a tooltip shows it: plain, any markup as written.
    static QString plainTip(const QString& text);
    // The part of a cell text a tooltip over view shows: the whole text when
    // it fits on the screen, otherwise its beginning ending in "…".
    static QString tipText(const QString& text, const QWidget* view);
};
