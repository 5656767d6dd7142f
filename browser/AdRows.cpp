/*
 * Turns an AdQuery into one SELECT on tblAd and hands the rows to a callback as display text.
 * ReadAdRows quotes the column names with QuoteIdentifier, binds the values and passes each cell
 * through FormatCell. The where and orderBy strings enter the statement as SQL, so whereValues
 * must match the placeholders in where, in order.
 */
#include "browser/AdRows.h"

#include <QDate>
#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <cmath>

QString QuoteIdentifier(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

QString FormatCell(const QVariant& value, CellFormat format)
{
    // Comes before the switch so that an unknown YesNo value stays blank instead of reading as
    // "Нет".
    if (value.isNull())
        return {};
    switch (format) {
    case CellFormat::Text:
        return value.toString();
    case CellFormat::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            return value.toString();
        // Below 1e15 a whole double is exact and fits qint64, so 1500.0 prints as 1500. Other
        // numbers keep up to 15 significant digits.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(static_cast<qint64>(d));
        return QString::number(d, 'g', 15);
    }
    case CellFormat::Date: {
        const QString s = value.toString();
        // Only the date part is parsed: "2006-03-05 20:00:00" gives 05.03.2006. Text that is no
        // date is shown as stored.
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : s;
    }
    case CellFormat::DateTime: {
        const QString s = value.toString();
        QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // A value without a readable time falls back to midnight: "2006-03-05" gives 05.03.2006
        // 00:00.
        if (!t.isValid())
            t = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : s;
    }
    case CellFormat::YesNo: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        return ok && d != 0 ? QStringLiteral("Да") : QStringLiteral("Нет");
    }
    }
    return value.toString();
}

bool ReadAdRows(const QSqlDatabase& db, const AdQuery& query,
                const std::function<bool(const QStringList&)>& onRow, QString* error)
{
    if (query.columns.isEmpty()) {
        if (error)
            *error = QStringLiteral("Нет видимых столбцов");
        return false;
    }
    QStringList names;
    for (const OutColumn& c : query.columns)
        names << QuoteIdentifier(c.dataField);
    QString sql = QStringLiteral("SELECT ") + names.join(QLatin1String(", ")) + QStringLiteral(" FROM tblAd");
    QStringList conds;
    // The parentheses keep an OR inside the filter from escaping the AND with the ID list.
    if (!query.where.isEmpty())
        conds << QLatin1Char('(') + query.where + QLatin1Char(')');
    QString idList;
    if (!query.ids.isEmpty()) {
        // One bound JSON array, however many rows are selected.
        QStringList ids;
        for (qint64 id : query.ids)
            ids << QString::number(id);
        idList = QLatin1Char('[') + ids.join(QLatin1Char(',')) + QLatin1Char(']');
        conds << QStringLiteral("ID IN (SELECT value FROM json_each(?))");
    }
    if (!conds.isEmpty())
        sql += QStringLiteral(" WHERE ") + conds.join(QLatin1String(" AND "));
    sql += QStringLiteral(" ORDER BY ") + (query.orderBy.isEmpty() ? QStringLiteral("ID") : query.orderBy);

    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    // Binding is positional: the filter's placeholders come before the json_each one in the SQL,
    // so its values go first.
    for (const QVariant& v : query.whereValues)
        q.addBindValue(v);
    if (!idList.isEmpty())
        q.addBindValue(idList);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    QStringList row;
    while (q.next()) {
        row.clear();
        for (int i = 0; i < query.columns.size(); ++i)
            row << FormatCell(q.value(i), query.columns.at(i).format);
        // A callback that returns false ends the read without an error, and the function still
        // returns true; the caller must remember why it stopped.
        if (!onRow(row))
            break;
    }
    // next() returns false both after the last row and on failure; only lastError tells them
    // apart.
    if (q.lastError().isValid()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    return true;
}
