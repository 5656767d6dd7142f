#pragma once

#include "browser/core/AdColumn.h"
#include "browser/core/FilterCondition.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSqlDatabase>

// The rows of tblAdFilters for the filter list, in ascending ID, plus the
// empty line for a new row. Every edit is written to the table at once, by
// ID; the first edit on the empty line inserts the row with the list's
// defaults. The list holds a copy of the rows, re-read by requery().
class FilterListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { ColID, ColTurnOn, ColConj, ColLeftBracket, ColField, ColOp, ColValue, ColRightBracket, ColumnCount };

    explicit FilterListModel(QObject* parent = nullptr);

    // The connection (borrowed); nothing is read until requery().
    void setDatabase(const QSqlDatabase& db);
    // The ad columns that Field names (kinds for the operator rule).
    void setCatalogue(const AdCatalogue& catalogue) { m_catalogue = catalogue; }
    const AdCatalogue& catalogue() const { return m_catalogue; }

    // Re-reads the rows. On failure the list is closed (no lines at all).
    bool requery();
    void close();
    bool isOpen() const { return m_open; }

    int filterCount() const { return static_cast<int>(m_rows.size()); }
    const QList<FilterRow>& rows() const { return m_rows; }
    bool isNewLine(int row) const { return m_open && row == filterCount(); }
    qint64 idAt(int row) const;

    // Appends a row with the table's defaults and re-reads the list; returns
    // the new row's line or -1.
    int appendRow();
    // Appends a row as given (an ID in it is ignored); returns its line or -1
    // when the table refused it.
    int appendRow(const FilterRow& row);
    // Deletes by ID (one statement, bound IDs) and re-reads the list.
    bool deleteIds(const QList<qint64>& ids);

    // Caption, stored limit and the default of a new line, by column.
    static QString columnCaption(int column);
    static int inputLimit(int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;

private:
    static QString fieldName(int column);
    bool writeRow(int row, const FilterRow& r);

    QSqlDatabase m_db;
    AdCatalogue m_catalogue;
    QList<FilterRow> m_rows;
    bool m_open = false;
};
