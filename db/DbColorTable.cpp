/*
 * Serves the colour rows and makes of one database from memory. The first call of lookup or makes
 * runs load, which reads both tables into mutable members shared by the const methods. Later calls
 * only search those members, until reload empties them.
 */
#include "db/DbColorTable.h"

#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

DbColorTable::DbColorTable(const QSqlDatabase& con) : m_con(con) {}

// Only drops what is held; the next lookup or makes reads both tables again.
void DbColorTable::reload()
{
    m_loaded = false;
    m_rows.clear();
    m_makes = MakeTable();
    m_error.clear();
}

void DbColorTable::load() const
{
    // Set before the queries, so a failed read is not repeated at each lookup but stands until
    // reload.
    m_loaded = true;
    // The rows in the order they were written: a server's heap order there.
    const QString order = m_con.driverName() == QLatin1String("QPSQL") ? QStringLiteral(" ORDER BY ctid")
                                                                       : QStringLiteral(" ORDER BY rowid");
    {
        QSqlQuery makes(m_con);
        makes.setForwardOnly(true);
        if (makes.exec(QStringLiteral("SELECT Spelling, Make, Model FROM tblMakes") + order)) {
            while (makes.next())
                m_makes.add(makes.value(0).toString(), makes.value(1).toString(), makes.value(2).toString());
        }
    }
    QSqlQuery q(m_con);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT ColorName, ColorDesc, ColorExample, Metallic FROM tblColors") + order)) {
        m_error = q.lastError().text();
        return;
    }
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (m_rows.contains(name)) // the first row of a name counts
            continue;
        ColorRow row;
        row.colorDesc = q.value(1).toString();
        const QVariant example = q.value(2);
        if (!example.isNull()) {
            // A whole number is kept without a fraction, 5.0 as "5"; below 9.0e15 a double holds
            // whole numbers exactly and the cast cannot overflow.
            bool ok = false;
            const double v = example.toDouble(&ok);
            if (ok && std::floor(v) == v && std::abs(v) < 9.0e15)
                row.colorExample = QString::number(static_cast<qlonglong>(v));
            else
                row.colorExample = example.toString();
        }
        row.metallic = q.value(3).toLongLong() != 0;
        m_rows.insert(name, row);
    }
}

const MakeTable* DbColorTable::makes() const
{
    if (!m_loaded)
        load();
    return m_makes.isEmpty() ? nullptr : &m_makes;
}

std::optional<ColorRow> DbColorTable::lookup(const QString& name) const
{
    if (!m_loaded)
        load();
    const auto it = m_rows.constFind(name);
    if (it == m_rows.constEnd())
        return std::nullopt;
    return *it;
}
