#include "browser/widgets/FilterItemDelegate.h"

#include "browser/widgets/AdTableModel.h"
#include "browser/widgets/FilterListModel.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSqlQuery>
#include <QToolTip>

// A new line names "ID" until the user picks a column: number operators first.
FilterItemDelegate::FilterItemDelegate(QObject* parent)
    : AdItemDelegate(parent), m_lastOperators(operatorsFor(ColumnKind::Number))
{
}

namespace {

const FilterListModel* filterModel(const QModelIndex& index)
{
    return qobject_cast<const FilterListModel*>(index.model());
}

const AdColumn* lineColumn(const QModelIndex& index)
{
    const FilterListModel* model = filterModel(index);
    if (!model)
        return nullptr;
    const QString field = index.siblingAtColumn(FilterListModel::ColField).data(Qt::EditRole).toString();
    return model->catalogue().byCaption(field);
}

} // namespace

QStringList FilterItemDelegate::operatorList(const QModelIndex& index) const
{
    if (const AdColumn* column = lineColumn(index))
        m_lastOperators = operatorsFor(column->Kind);
    return m_lastOperators;
}

std::optional<QStringList> FilterItemDelegate::valueList(const QModelIndex& index) const
{
    const AdColumn* column = lineColumn(index);
    if (!column)
        return std::nullopt;
    if (column->DataField.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0 ||
        column->DataField.compare(QLatin1String("Ad"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    if (column->Kind == ColumnKind::YesNo)
        return QStringList{QStringLiteral("Да"), QStringLiteral("Нет")};
    QStringList items;
    const QString f = sqlColumnName(column->DataField);
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // A column of a million telephone numbers would fill the list with a million
    // items: the list offers the first ones, typing stays free.
    if (q.exec(QLatin1String("SELECT DISTINCT ") + f + QLatin1String(" FROM tblAd ORDER BY ") + f +
               QLatin1String(" LIMIT ") + QString::number(kMaxValueChoices))) {
        const QLocale locale;
        while (q.next())
            items << AdTableModel::editText(*column, q.value(0), locale);
    }
    return items;
}

QWidget* FilterItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const
{
    auto combo = [&](const QStringList& items, bool editable) {
        auto* box = new QComboBox(parent);
        box->setEditable(editable);
        box->addItems(items);
        if (editable && box->lineEdit()) {
            box->lineEdit()->setMaxLength(FilterListModel::inputLimit(index.column()));
            // What the user typed is what is stored: the values that begin with
            // it are offered in a list and taken only when picked from it. Case
            // counts, so that leaving the cell does not swap the text for a
            // value that differs from it only in case.
            auto* completer = new QCompleter(box->model(), box);
            completer->setCompletionMode(QCompleter::PopupCompletion);
            completer->setCaseSensitivity(Qt::CaseSensitive);
            box->setCompleter(completer);
            box->setDuplicatesEnabled(true);
            box->setInsertPolicy(QComboBox::NoInsert);
        }
        return box;
    };
    switch (index.column()) {
    case FilterListModel::ColConj:
        return combo({QStringLiteral("AND"), QStringLiteral("OR")}, false);
    case FilterListModel::ColLeftBracket:
        return combo({QString(), QStringLiteral("(")}, false);
    case FilterListModel::ColRightBracket:
        return combo({QString(), QStringLiteral(")")}, false);
    case FilterListModel::ColField:
        return combo(m_fieldList, false);
    case FilterListModel::ColOp:
        return combo(operatorList(index), false);
    case FilterListModel::ColValue: {
        if (const auto items = valueList(index))
            return combo(*items, true);
        auto* line = new QLineEdit(parent);
        line->setMaxLength(FilterListModel::inputLimit(index.column()));
        line->setFrame(false);
        return line;
    }
    default:
        return AdItemDelegate::createEditor(parent, option, index);
    }
}

void FilterItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const QString text = index.data(Qt::EditRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        if (box->isEditable()) {
            box->setEditText(text);
            return;
        }
        int i = box->findText(text, Qt::MatchExactly);
        if (i < 0 && !text.isEmpty()) {
            // A stored value the list does not offer ("ИЛИ", "Like") stays
            // the choice until the user picks another.
            box->insertItem(0, text);
            i = 0;
        }
        box->setCurrentIndex(i); // none picked while the cell is empty
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void FilterItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // An untouched cell writes nothing (and starts no new line); a list
        // left with nothing picked keeps what is stored.
        if (!box->isEditable() && box->currentIndex() < 0)
            return;
        const QString text = box->currentText();
        if (text != index.data(Qt::EditRole).toString())
            model->setData(index, text, Qt::EditRole);
        return;
    }
    if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        if (line->text() != index.data(Qt::EditRole).toString())
            model->setData(index, line->text(), Qt::EditRole);
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

void FilterItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (index.row() == 0 && index.column() == FilterListModel::ColConj) {
        // The first row joins nothing: a hatch in place of its conjunction.
        painter->fillRect(option.rect, QApplication::palette().base());
        painter->fillRect(option.rect, QBrush(option.palette.color(QPalette::Dark), Qt::BDiagPattern));
        return;
    }
    AdItemDelegate::paint(painter, option, index);
}

bool FilterItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event && event->type() == QEvent::ToolTip) {
        const QString text = index.data(Qt::DisplayRole).toString();
        const QString op = canonicalOperator(text);
        if (index.column() == FilterListModel::ColOp &&
            (op == QLatin1String("LIKE") || op == QLatin1String("NOT LIKE"))) {
            QToolTip::hideText();
            if (m_likeTip)
                m_likeTip(index);
            return true;
        }
    }
    return AdItemDelegate::helpEvent(event, view, option, index);
}
