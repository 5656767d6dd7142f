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

class MakeTable;

// Looks a colour name up in the colour table of the open database, and gives
// the table of makes the same database holds. The analysis library knows
// nothing of databases; the database library implements this on tblColors and
// tblMakes, tests give tables of their own.
class ColorTable
{
public:
    virtual ~ColorTable() = default;
    // The row whose Color equals name exactly, or nothing.
    virtual std::optional<ColorRow> lookup(const QString& name) const = 0;
    // The makes the model reading knows; none (the model is the first word) by default.
    virtual const MakeTable* makes() const { return nullptr; }
};
