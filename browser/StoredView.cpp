/*
 * Assembles the ad query from what a database has stored: its columns, filter rows, sort order and
 * grid layout. The catalogue comes first because the filter, the sort and the column list are all
 * resolved against it. The view is changed only after the catalogue and the filter rows have been
 * read, so a false return leaves it as it was.
 */
#include "browser/data/StoredView.h"

#include "browser/data/SettingStore.h"
#include "browser/data/SortOrder.h"
#include "browser/data/StoredLayout.h"

CellFormat cellFormatOf(const AdColumn& column)
{
    switch (column.Kind) {
    case ColumnKind::Text:
        return CellFormat::Text;
    case ColumnKind::Number:
        return CellFormat::Number;
    case ColumnKind::Date:
        return CellFormat::Date;
    case ColumnKind::DateTime:
        return CellFormat::DateTime;
    case ColumnKind::YesNo:
        return CellFormat::YesNo;
    }
    return CellFormat::Text;
}

bool StoredView::read(const QSqlDatabase& db, const SettingStore& settings, StoredView* view, QString* error)
{
    QString err;
    const AdCatalogue catalogue = AdCatalogue::fromDatabase(db, &err);
    if (catalogue.isEmpty()) {
        if (error)
            *error = err.isEmpty() ? QStringLiteral("no ad table") : err;
        return false;
    }
    // An error text is the only failure signal taken from readFilterRows, so nothing may be left
    // over from the catalogue call.
    err.clear();
    const QList<FilterRow> rows = readFilterRows(db, &err);
    if (!err.isEmpty()) {
        if (error)
            *error = err;
        return false;
    }
    const FilterCondition cond = buildFilterCondition(rows, catalogue);
    view->filterStatus = cond.status;
    view->query = AdQuery();
    view->query.where = cond.where();

    // Hidden columns are included, so the grid can be sorted by a column it does not show.
    QStringList fields;
    for (const AdColumn& c : catalogue.columns())
        fields << c.DataField;
    view->query.orderBy = SortOrder::safeOrderBy(settings.value(QStringLiteral("GridSort")), fields);

    const StoredLayout layout = StoredLayout::load(settings, QStringLiteral("Grid"));
    for (int i : layout.displayedColumns(catalogue.size())) {
        const AdColumn& c = catalogue.at(i);
        view->query.columns.append({c.Caption, c.DataField, cellFormatOf(c)});
    }
    return true;
}
