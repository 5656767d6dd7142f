#pragma once

#include "analysis/ColorTable.h"

#include <QHash>
#include <QSqlDatabase>

// The colour table of a database (tblColors) for the colour analysis. The rows
// are read once, at the first lookup, and kept for the object's life: make a
// new object (or call reload) after the table has changed.
class DbColorTable : public ColorTable
{
public:
    // con: an open connection; borrowed, must outlive the object.
    explicit DbColorTable(const QSqlDatabase& con);

    std::optional<ColorRow> lookup(const QString& name) const override;
    void reload();
    // Empty when the rows were read; otherwise why they could not be.
    QString errorString() const { return m_error; }

private:
    void load() const;

    QSqlDatabase m_con;
    mutable bool m_loaded = false;
    mutable QString m_error;
    mutable QHash<QString, ColorRow> m_rows;
};
