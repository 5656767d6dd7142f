#pragma once

#include <QString>

#include <optional>

// One row of the colour table: what the colour analysis reports for a colour name.
struct ColorRow
{
    QString colorDesc;
    QString colorExample; // number text as stored, red in the lowest byte; may be empty
    bool metallic = false;
};

// Looks a colour name up in the colour table of the open database. The analysis
// library knows nothing of databases; the database library implements this on
// tblColors, tests give a table of their own.
class ColorTable
{
public:
    virtual ~ColorTable() = default;
    // The row whose Color equals name exactly, or nothing.
    virtual std::optional<ColorRow> lookup(const QString& name) const = 0;
};
