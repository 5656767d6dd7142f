#pragma once

#include "db/TableColumns.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <vector>

class ColorTable;

// What the upkeep reads of one ad row.
struct UpkeepRow
{
    qlonglong id = 0;
    QString ad;
    QString newspaper;
    bool priceIsNull = true;
    QVariant phone1; // as stored: null, "" or a number
    QVariant phone2;
};

// The assignments one row gets: column names and the values to bind, in
// table order. refused: a value that no column can take (a non-text column
// without a property of its name, a non-number for a number): the row's
// statement is not run. District columns carry the phone to look up in
// lookupPhone and are filled by the caller (the lookup needs the database).
struct UpkeepResult
{
    QStringList columns;
    QVariantList values;
    QByteArray signature;     // which columns, cheaply: rows of one signature share a statement
    QList<int> districtSlots; // indexes into values still to be looked up
    QStringList lookupPhone;  // the stored phone of each district slot
    bool refused = false;
};

// The analysis of one row against the columns of tblAd. Pure: safe to run
// for many rows on several threads when colors is safe for concurrent reads.
UpkeepResult AnalyseRow(const UpkeepRow& row, const QList<TableColumn>& columns, const ColorTable* colors);

// Runs AnalyseRow over rows, on up to threads threads (1: this thread only).
std::vector<UpkeepResult> AnalyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads);
