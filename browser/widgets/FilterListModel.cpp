/*
 * Holds the rows of tblAdFilters in memory and shows them as an editable table that ends in one
 * empty line. No row is shown until requery has read the table without an error. setData changes a
 * copy of the row and passes it to writeRow, which runs an INSERT or UPDATE and touches the memory
 * copy only after it succeeded. removeRows likewise deletes in the table first, while deleteIds
 * and the appendRow without arguments read everything again.
 */
#include "browser/widgets/FilterListModel.h"

#include <QApplication>
#include <QBrush>
#include <QFont>
#include <QPalette>
#include <QSqlError>
#include <QSqlQuery>

namespace {

FilterRow newLineDefaults(bool firstRow)
{
    FilterRow r;
    r.TurnOn = true;
    // The first row carries no conjunction.
    r.Conj = firstRow ? QString() : QStringLiteral("AND");
    r.Field = QStringLiteral("ID");
    r.Op = QStringLiteral("=");
    return r;
}

} // namespace

FilterListModel::FilterListModel(QObject* parent) : QAbstractTableModel(parent) {}

// Leaves the model closed, without even the empty line, until requery reads from the new
// connection.
void FilterListModel::setDatabase(const QSqlDatabase& db)
{
    beginResetModel();
    m_db = db;
    m_rows.clear();
    m_open = false;
    endResetModel();
}

// Success is judged by the error text alone. The reset invalidates the indexes views hold, so a
// line needed afterwards has to be found again by its ID.
bool FilterListModel::requery()
{
    beginResetModel();
    QString error;
    m_rows = readFilterRows(m_db, &error);
    m_open = error.isEmpty();
    endResetModel();
    return m_open;
}

void FilterListModel::close()
{
    beginResetModel();
    m_rows.clear();
    m_open = false;
    endResetModel();
}

// Returns 0 where no stored filter stands: for the empty line and for rows out of range.
qint64 FilterListModel::idAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row).ID : 0;
}

QString FilterListModel::columnCaption(int column)
{
    switch (column) {
    case ColID:
        return QStringLiteral("ID");
    case ColTurnOn:
        return QStringLiteral("Вкл.");
    case ColConj:
        return QStringLiteral("Связь");
    case ColLeftBracket:
        return QStringLiteral("Скобка открывающая");
    case ColField:
        return QStringLiteral("Поле");
    case ColOp:
        return QStringLiteral("Условие");
    case ColValue:
        return QStringLiteral("Значение");
    case ColRightBracket:
        return QStringLiteral("Скобка закрывающая");
    default:
        return {};
    }
}

// Used by the delegate's editors and again by setData, so a value that arrives without an editor
// is cut to the same length.
int FilterListModel::inputLimit(int column)
{
    switch (column) {
    case ColConj:
        return 3;
    case ColLeftBracket:
    case ColRightBracket:
        return 1;
    case ColField:
        return 100;
    case ColOp:
        return 20;
    case ColValue:
        return 255;
    default:
        return 0;
    }
}

QString FilterListModel::fieldName(int column)
{
    switch (column) {
    case ColTurnOn:
        return QStringLiteral("TurnOn");
    case ColConj:
        return QStringLiteral("Conj");
    case ColLeftBracket:
        return QStringLiteral("LeftBracket");
    case ColField:
        return QStringLiteral("Field");
    case ColOp:
        return QStringLiteral("Op");
    case ColValue:
        return QStringLiteral("Value");
    case ColRightBracket:
        return QStringLiteral("RightBracket");
    default:
        return {};
    }
}

// Three stored filters give 4 rows, the last being the empty line; a closed model gives 0, so
// nothing can be entered.
int FilterListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_open ? 0 : filterCount() + 1;
}

int FilterListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FilterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // Has to come before m_rows is read, because the empty line has no FilterRow behind it.
    if (isNewLine(index.row())) {
        if (role == Qt::CheckStateRole && index.column() == ColTurnOn)
            return Qt::Unchecked;
        return {};
    }
    const FilterRow& r = m_rows.at(index.row());
    auto text = [&]() -> QString {
        switch (index.column()) {
        case ColID:
            return QString::number(r.ID);
        case ColConj:
            return r.Conj;
        case ColLeftBracket:
            return r.LeftBracket;
        case ColField:
            return r.Field;
        case ColOp:
            return r.Op;
        case ColValue:
            return r.Value;
        case ColRightBracket:
            return r.RightBracket;
        default:
            return {};
        }
    };
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case Qt::ToolTipRole:
        if (index.column() == ColTurnOn)
            return {};
        return text();
    case Qt::CheckStateRole:
        if (index.column() == ColTurnOn)
            return r.TurnOn ? Qt::Checked : Qt::Unchecked;
        return {};
    case Qt::ForegroundRole:
        if (!r.TurnOn)
            return QBrush(QApplication::palette().color(QPalette::Dark));
        return {};
    case Qt::FontRole:
        if (!r.TurnOn) {
            QFont f;
            f.setStrikeOut(true);
            return f;
        }
        return {};
    default:
        return {};
    }
}

// Stores all fields of the row, not just the edited one; when the statement fails it returns false
// and the memory copy stays as it was.
bool FilterListModel::writeRow(int row, const FilterRow& r)
{
    QSqlQuery q(m_db);
    if (isNewLine(row)) {
        if (!q.prepare(QStringLiteral("INSERT INTO tblAdFilters (TurnOn, Conj, LeftBracket, Field, Op, Value, "
                                      "RightBracket) VALUES (?, ?, ?, ?, ?, ?, ?)")))
            return false;
    } else if (!q.prepare(QStringLiteral("UPDATE tblAdFilters SET TurnOn = ?, Conj = ?, LeftBracket = ?, Field = ?, "
                                         "Op = ?, Value = ?, RightBracket = ? WHERE ID = ?"))) {
        return false;
    }
    // Values are bound by position, so these calls must follow the column order of both
    // statements. The ID comes last and only for UPDATE, which alone has an eighth placeholder. On
    // is stored as -1, off as 0.
    q.addBindValue(r.TurnOn ? -1 : 0);
    q.addBindValue(r.Conj);
    q.addBindValue(r.LeftBracket);
    q.addBindValue(r.Field);
    q.addBindValue(r.Op);
    q.addBindValue(r.Value);
    q.addBindValue(r.RightBracket);
    if (!isNewLine(row))
        q.addBindValue(r.ID);
    if (!q.exec())
        return false;
    // A new line still counts as new here, because m_rows has not grown yet. With three filters
    // the added one takes row 3 and the empty line moves to 4.
    if (isNewLine(row)) {
        FilterRow added = r;
        added.ID = q.lastInsertId().toLongLong();
        beginInsertRows(QModelIndex(), row, row); // before the empty line
        m_rows.append(added);
        endInsertRows();
    } else {
        m_rows[row] = r;
        // The whole row is signalled, since setData may change the operator or the conjunction
        // along with the edited cell.
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    }
    return true;
}

// Each accepted edit is written to the table at once. The first edit in the empty line inserts a
// filter made of the defaults and that one value: entering 5 as the value stores ID = 5, switched
// on.
bool FilterListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() == ColID)
        return false;
    const int row = index.row();
    FilterRow r = isNewLine(row) ? newLineDefaults(m_rows.isEmpty()) : m_rows.at(row);
    if (index.column() == ColTurnOn) {
        if (role == Qt::CheckStateRole)
            r.TurnOn = value.toInt() == Qt::Checked;
        else if (role == Qt::EditRole)
            r.TurnOn = value.toBool();
        else
            return false;
    } else {
        if (role != Qt::EditRole)
            return false;
        const QString text = value.toString().left(inputLimit(index.column()));
        switch (index.column()) {
        case ColConj:
            r.Conj = text;
            break;
        case ColLeftBracket:
            r.LeftBracket = text;
            break;
        case ColField:
            r.Field = text;
            break;
        case ColOp:
            r.Op = text;
            break;
        case ColValue:
            r.Value = text;
            break;
        case ColRightBracket:
            r.RightBracket = text;
            break;
        default:
            return false;
        }
        // A new column keeps the operator only when its kind offers it.
        if (index.column() == ColField) {
            // A caption the catalogue does not know leaves the operator as it is.
            if (const AdColumn* column = m_catalogue.byCaption(r.Field)) {
                if (!operatorsFor(column->Kind).contains(canonicalOperator(r.Op)))
                    r.Op = QStringLiteral("=");
            }
        }
    }
    // Applies whichever cell was edited and in every row, so an empty conjunction reaches the
    // table as AND even in the first row, where the delegate paints a hatch instead of the text.
    if (r.Conj.isEmpty())
        r.Conj = QStringLiteral("AND");
    return writeRow(row, r);
}

Qt::ItemFlags FilterListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (index.column() == ColID)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The first row joins nothing: its conjunction cannot be entered.
    if (index.column() == ColConj && index.row() == 0)
        return Qt::ItemIsSelectable;
    if (index.column() == ColTurnOn)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant FilterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return columnCaption(section);
    // Stored rows get an empty header text here, otherwise the base class would number them.
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return isNewLine(section) ? QStringLiteral("*") : QString();
    return QAbstractTableModel::headerData(section, orientation, role);
}

int FilterListModel::appendRow()
{
    // The table's own defaults, as a row added straight to the table gets them.
    if (!m_open)
        return -1;
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("INSERT INTO tblAdFilters DEFAULT VALUES")))
        return -1;
    // The defaults are filled in by the database, so the rows are read again to see them, and the
    // new one is looked up by ID because its place in the reading order is not assumed.
    const qint64 id = q.lastInsertId().toLongLong();
    requery();
    for (int row = 0; row < filterCount(); ++row)
        if (m_rows.at(row).ID == id)
            return row;
    return -1;
}

// Writes through the empty line, so the ID in the given row is ignored and the table assigns one.
// Unlike setData, it neither cuts texts to their limits nor fills in an empty conjunction.
int FilterListModel::appendRow(const FilterRow& row)
{
    if (!m_open)
        return -1;
    const int line = filterCount();
    return writeRow(line, row) ? line : -1;
}

bool FilterListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // The empty line cannot be removed: with three filters, row 2 and count 2 reach 4 and are
    // refused.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > filterCount())
        return false;
    QList<qint64> ids;
    for (int i = row; i < row + count; ++i)
        ids << m_rows.at(i).ID;
    QSqlQuery q(m_db);
    QString marks;
    for (int i = 0; i < count; ++i)
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    if (!q.prepare(QLatin1String("DELETE FROM tblAdFilters WHERE ID IN (") + marks + QLatin1Char(')')))
        return false;
    for (qint64 id : ids)
        q.addBindValue(id);
    // The rows leave memory only when the table reports exactly as many deleted as were asked for.
    if (!q.exec() || q.numRowsAffected() != count)
        return false;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

// Works by ID, so the rows need not be adjacent. The model is read again even when the delete
// fails; the result tells about the delete, not about that reading. An empty list succeeds without
// touching the table.
bool FilterListModel::deleteIds(const QList<qint64>& ids)
{
    if (ids.isEmpty())
        return true;
    QSqlQuery q(m_db);
    QString marks;
    for (qsizetype i = 0; i < ids.size(); ++i)
        marks += i ? QStringLiteral(",?") : QStringLiteral("?");
    bool ok = q.prepare(QLatin1String("DELETE FROM tblAdFilters WHERE ID IN (") + marks + QLatin1Char(')'));
    if (ok) {
        for (qint64 id : ids)
            q.addBindValue(id);
        ok = q.exec();
    }
    requery();
    return ok;
}
