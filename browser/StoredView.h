#pragma once

#include "browser/core/AdColumn.h"
#include "browser/data/AdRows.h"
#include "browser/core/FilterCondition.h"

class QSqlDatabase;
class SettingStore;

// How a column of the catalogue is written for a reader.
CellFormat cellFormatOf(const AdColumn& column);

// What the ad browser shows of a database, read from the database alone: the
// enabled filter rows, the stored sort (GridSort, ID breaking ties) and the
// visible columns in their stored display order (GridColVisible,
// GridColOrder; every column when nothing is stored).
struct StoredView
{
    AdQuery query;
    FilterCondition::Status filterStatus = FilterCondition::Status::Ok;

    // Returns false with *error filled when the database holds no ad table or
    // its filter rows cannot be read.
    static bool read(const QSqlDatabase& db, const SettingStore& settings, StoredView* view, QString* error);
};
