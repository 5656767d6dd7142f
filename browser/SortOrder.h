#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The sort signs of the ad grid's headings and the order they stand for.
// Each column carries a tag naming its sign: "" (none), "imgSign" or
// "imgSignDesc" for a one-column sort, "imgSign1".."imgSign3" and
// "imgSignDesc1".."imgSignDesc3" for place n of a sort on up to three columns.
// The stored order (GridSort) is the persistent truth; the tags follow it.
class SortOrder
{
public:
    // dataFields: the data field of every ad grid column, in column index order.
    explicit SortOrder(const QStringList& dataFields = {});

    // New column list (user fields appended): tags of columns that stay are kept.
    void setDataFields(const QStringList& dataFields);
    QStringList dataFields() const { return m_fields; }
    int columnCount() const { return static_cast<int>(m_fields.size()); }
    int columnOf(const QString& dataField) const; // -1 when no column shows it
    QString tag(int column) const;
    bool hasSigns() const;

    // The ORDER BY body for a stored GridSort: it with ", ID" appended, or "ID"
    // (the ID column then shows the up sign) when nothing is stored.
    QString orderByClause(const QString& gridSort);

    // Puts the signs of the stored order on the headings. A stored order whose
    // first word is a number is replaced by "ID"; the replacement is returned
    // so that the caller stores it.
    std::optional<QString> restoreSigns(const QString& gridSort);

    // A click without Shift: one column, flipping direction on a repeated
    // click. Returns the order to store and re-query with.
    QString plainClick(int column);
    // A click while Shift is held: numbers the column (or flips its numbered
    // sign); nothing is stored yet.
    void multiClick(int column);
    // Shift released: the order the numbered signs spell, or nothing when
    // there is none or it equals gridSort (then no re-query). A new order
    // turns the merging of phone cells off.
    std::optional<QString> shiftReleased(const QString& gridSort);
    // The data field whose equal neighbouring cells are merged: the plain
    // sort's column when it is Phone1 or Phone2, otherwise "".
    QString mergedField() const { return m_merged; }

    QString nextSortSignName() const;
    void clearSortSigns();

    // The ORDER BY body for a stored GridSort, rebuilt from its items so that
    // only known columns (quoted) and the word DESC reach the statement; items
    // naming no column are left out, and ", ID" breaks ties. A stored order
    // whose first word is a number, or one with nothing left, sorts by ID.
    static QString safeOrderBy(const QString& gridSort, const QStringList& dataFields);

    // Whether name is one of the eight sign names.
    static bool isSignName(const QString& name);

private:
    QStringList m_fields;
    QStringList m_tags;
    QString m_merged;
};
