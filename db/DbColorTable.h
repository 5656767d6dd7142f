#pragma once

#include "analysis/ColorTable.h"
#include "analysis/MakeTable.h"

#include <QHash>
#include <QSqlDatabase>

// The colour table of a database (tblColors) for the colour analysis, and its
// table of makes (tblMakes) for the model reading. The rows are read once, at
// the first lookup, and kept for the object's life: make a new object (or call
// reload) after the tables have changed. A database without tblMakes has no
// makes.
class DbColorTable : public ColorTable
{
public:
    // con: an open connection; borrowed, must outlive the object.
    explicit DbColorTable(const QSqlDatabase& con);

    std::optional<ColorRow> lookup(const QString& name) const override;
    const MakeTable* makes() const override;
    void reload();
    // Empty when the rows were read; otherwise why they could not be.
    QString errorString() const { return m_error; }

private:
    void load() const;

    QSqlDatabase m_con;
    mutable bool m_loaded = false;
    mutable QString m_error;
    mutable QHash<QString, ColorRow> m_rows;
    mutable MakeTable m_makes;
};
