#include "db/TableColumns.h"

#include "db/SqlHelpers.h"

#include <QRegularExpression>
#include <QSqlQuery>

QList<TableColumn> tableColumns(const QSqlDatabase& con, const QString& table)
{
    QList<TableColumn> columns;
    QSqlQuery q(con);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + sqlName(table) + QLatin1Char(')')))
        return columns;
    static const QRegularExpression sizeRe(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
    while (q.next()) {
        TableColumn c;
        c.name = q.value(1).toString();
        c.declaredType = q.value(2).toString();
        const QString type = c.declaredType.toUpper();
        const bool primaryKey = q.value(5).toInt() > 0;
        if (primaryKey && type.startsWith(QLatin1String("INTEGER")))
            c.kind = TableColumn::Kind::Key;
        else if (type.contains(QLatin1String("CHAR")))
            c.kind = TableColumn::Kind::Text;
        else if (type.startsWith(QLatin1String("INT")) || type.startsWith(QLatin1String("BOOL")) ||
                 type == QLatin1String("BIT") || type == QLatin1String("YESNO"))
            c.kind = TableColumn::Kind::YesNo;
        else if (type == QLatin1String("TEXT") || type.startsWith(QLatin1String("DATE")))
            c.kind = TableColumn::Kind::Date;
        else
            c.kind = TableColumn::Kind::Number;
        const auto m = sizeRe.match(type);
        // Ad holds the whole text whatever an older file declares for it.
        if (c.kind == TableColumn::Kind::Text && m.hasMatch() &&
            c.name.compare(QLatin1String("Ad"), Qt::CaseInsensitive) != 0)
            c.size = m.captured(1).toInt();
        columns << c;
    }
    return columns;
}

bool isNeverTouchedColumn(const QString& name)
{
    static const QStringList fixed = {
        QStringLiteral("ID"), QStringLiteral("Ad"), QStringLiteral("Newspaper"), QStringLiteral("PubDate"),
        QStringLiteral("UserNotes"), QStringLiteral("AddTime"), QStringLiteral("Favorites"), QStringLiteral("CityCode"),
        QStringLiteral("SourceUrl"),
        // the market columns: filled from all ads at once, not from one ad's text
        QStringLiteral("PriceUsd"), QStringLiteral("FairPrice"), QStringLiteral("PriceDeviation"),
        QStringLiteral("PhoneAds"), QStringLiteral("Dealer"), QStringLiteral("FirstSeen"),
        QStringLiteral("FirstPrice")};
    return fixed.contains(name, Qt::CaseInsensitive) || name.startsWith(QLatin1String("UDF"), Qt::CaseInsensitive);
}
