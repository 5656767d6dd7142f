#pragma once

#include "browser/widgets/AdItemDelegate.h"

#include <QSqlDatabase>
#include <QStringList>

#include <functional>
#include <optional>

class FilterListModel;

// Cells of the filter list: the drop-downs of Conj, the brackets, Field, Op
// (by the kind of the line's column) and Value (the column's stored values),
// the hatch on the first line's conjunction, and the wildcard tip hook on
// LIKE operators.
class FilterItemDelegate : public AdItemDelegate
{
    Q_OBJECT
public:
    // At most this many stored values are offered in a Value list.
    static constexpr int kMaxValueChoices = 1000;

    explicit FilterItemDelegate(QObject* parent = nullptr);

    // The Field choices (FillFieldList).
    void setFieldList(const QStringList& captions) { m_fieldList = captions; }
    const QStringList& fieldList() const { return m_fieldList; }
    // Connection for the Value choices.
    void setDatabase(const QSqlDatabase& db) { m_db = db; }
    // Opened instead of a tip over an operator cell reading LIKE or NOT LIKE;
    // gets the line's index among the visible lines.
    void setLikeTipHandler(std::function<void(const QModelIndex&)> handler) { m_likeTip = std::move(handler); }

    // The operator choices for a line (BuildOperatorList); the last list
    // when the line names no known column.
    QStringList operatorList(const QModelIndex& index) const;
    // The value choices for a line (distinct stored values in ascending
    // order, at most kMaxValueChoices); nothing (a plain text cell) for ID, Ad
    // or an empty Field.
    std::optional<QStringList> valueList(const QModelIndex& index) const;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QStringList m_fieldList;
    mutable QStringList m_lastOperators;
    QSqlDatabase m_db;
    std::function<void(const QModelIndex&)> m_likeTip;
};
