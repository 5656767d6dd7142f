/*
 * Builds the SELECT over tblAd for an AdQuery, runs it and turns each stored value into the text a
 * reader sees. adRowsSql writes the statement together with the JSON list of IDs; readAdRows binds
 * that list and then the condition's values, steps through the rows and passes each cell through
 * formatCell. PostgreSQL and SQLite get different SQL for unpacking the ID list and for placing
 * NULLs, so the connection's kind is settled before the statement is built.
 */
#include "browser/data/AdRows.h"

#include "browser/core/FilterCondition.h"
#include "db/SqlHelpers.h"
#include "db/Statement.h"

#include <QDate>
#include <QDateTime>
#include <QSqlDatabase>

#include <cmath>

QString quoteIdentifier(const QString& name)
{
    // Inner quotes are doubled before the outer ones are added: a"b becomes "a""b".
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

namespace {

// "YYYY-MM-DD" at the start, as the database stores dates.
bool isIsoDate(const QString& s)
{
    // The length is tested first, so the indexes up to 9 below are in range. Only the shape is
    // checked, not whether the day exists in the calendar.
    if (s.size() < 10 || s.at(4) != QLatin1Char('-') || s.at(7) != QLatin1Char('-'))
        return false;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!s.at(i).isDigit())
            return false;
    return true;
}

} // namespace

QString formatCell(const QVariant& value, CellFormat format, const QLocale& locale, bool isoDates)
{
    if (value.isNull())
        return {};
    switch (format) {
    case CellFormat::Text:
        return value.toString();
    case CellFormat::Number: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Text that does not parse as a number is shown as it is stored.
        if (!ok)
            return value.toString();
        return numberText(d, locale);
    }
    case CellFormat::Date: {
        const QString s = value.toString();
        if (isoDates) {
            // Only the first ten characters are parsed, so a time after the date is dropped; a
            // value that is no date comes back unchanged.
            const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
            return d.isValid() ? d.toString(Qt::ISODate) : s;
        }
        // The usual form is rearranged by position without parsing: "2004-03-12" gives
        // "12.03.2004".
        if (isIsoDate(s))
            return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4);
        const QDate d = QDate::fromString(s.left(10), Qt::ISODate);
        return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : s;
    }
    case CellFormat::DateTime: {
        const QString s = value.toString();
        if (isoDates) {
            // Tries seconds, then minutes, then the date alone, which counts as midnight:
            // "2004-03-12" gives "2004-03-12 00:00:00".
            QDateTime t = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            if (!t.isValid())
                t = QDateTime::fromString(s.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
            if (!t.isValid())
                t = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
            return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : s;
        }
        // Sixteen characters reach to the end of the minutes. "2004-03-12 14:30:00" gives
        // "12.03.2004 14:30"; the seconds are dropped.
        if (s.size() >= 16 && isIsoDate(s) && s.at(10) == QLatin1Char(' ') && s.at(13) == QLatin1Char(':'))
            return s.mid(8, 2) + QLatin1Char('.') + s.mid(5, 2) + QLatin1Char('.') + s.left(4) + QLatin1Char(' ') +
                   s.mid(11, 5);
        QDateTime t = QDateTime::fromString(s, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid())
            t = QDateTime(QDate::fromString(s.left(10), Qt::ISODate), QTime(0, 0));
        return t.isValid() ? t.toString(QStringLiteral("dd.MM.yyyy hh:mm")) : s;
    }
    case CellFormat::YesNo: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        // Text that is not a number counts as no. A Null never gets here: it has already returned
        // as an empty string.
        return ok && d != 0 ? QStringLiteral("Да") : QStringLiteral("Нет");
    }
    }
    return value.toString();
}

bool isServerConnection(const QSqlDatabase& db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

QString adOrderBy(const QString& orderBy, bool server)
{
    const QString order = orderBy.isEmpty() ? QStringLiteral("ID") : orderBy;
    return server ? orderWithSqliteNulls(order) : order;
}

QString adRowsSql(const AdQuery& query, QString* idList, bool server)
{
    QStringList names;
    // The tblAd prefix keeps the columns apart from those of the joined kvList; json_each has an
    // id column of its own.
    for (const OutColumn& c : query.columns)
        names << QStringLiteral("tblAd.") + quoteIdentifier(c.dataField);
    QString sql = QStringLiteral("SELECT ") + names.join(QLatin1String(", ")) + QStringLiteral(" FROM tblAd");
    // Emptied first, because an empty list is how the ORDER BY below and readAdRows know that no
    // IDs take part.
    idList->clear();
    if (!query.ids.isEmpty()) {
        // One bound JSON array, however many rows: its order is the rows' order.
        QString ids;
        ids.reserve(query.ids.size() * 8 + 2);
        ids += QLatin1Char('[');
        for (qsizetype i = 0; i < query.ids.size(); ++i) {
            if (i)
                ids += QLatin1Char(',');
            ids += QString::number(query.ids.at(i));
        }
        ids += QLatin1Char(']');
        *idList = ids;
        // An inner join: an ID without an ad gives no row, and an ID listed twice gives its ad
        // twice. The keys count from 1 on the server and from 0 in SQLite, which does not matter,
        // as they only set the order.
        sql += server ? QStringLiteral(" JOIN jsonb_array_elements_text(?::jsonb) WITH ORDINALITY AS kvList(value, key)"
                                       " ON kvList.value::bigint = tblAd.ID")
                      : QStringLiteral(" JOIN json_each(?) AS kvList ON kvList.value = tblAd.ID");
    }
    // The condition's placeholders come after the one in the JOIN, which fixes the order of
    // binding.
    if (!query.where.isEmpty())
        sql += QStringLiteral(" WHERE (") + query.where + QLatin1Char(')');
    if (idList->isEmpty())
        sql += QStringLiteral(" ORDER BY ") + adOrderBy(query.orderBy, server);
    else
        sql += QStringLiteral(" ORDER BY kvList.key");
    return sql;
}

bool readAdRows(const QSqlDatabase& db, const AdQuery& query, const std::function<bool(const QStringList&)>& onRow,
                QString* error)
{
    if (query.columns.isEmpty()) {
        if (error)
            *error = QStringLiteral("Нет видимых столбцов");
        return false;
    }
    QString idList;
    Statement st(db, adRowsSql(query, &idList, isServerConnection(db)));
    if (!st.prepared()) {
        if (error)
            *error = st.errorText();
        return false;
    }
    // Placeholders are numbered from 1. With an ID list the condition's values start at 2, without
    // one at 1.
    int at = 1;
    if (!idList.isEmpty())
        st.bind(at++, idList);
    for (const QVariant& v : query.whereValues)
        st.bind(at++, v);
    QStringList row;
    while (st.step()) {
        // The same list is refilled for each row, so onRow has to copy what it wants to keep.
        row.clear();
        for (int i = 0; i < query.columns.size(); ++i)
            row << formatCell(st.value(i), query.columns.at(i).format, query.locale, query.isoDates);
        // A stop asked for by onRow is a success, with *error left alone; the caller has to
        // remember why it stopped.
        if (!onRow(row))
            return true;
    }
    // step() ends the loop both after the last row and on an error; failed() tells the two apart.
    if (st.failed()) {
        if (error)
            *error = st.errorText();
        return false;
    }
    return true;
}
