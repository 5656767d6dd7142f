#include "db/TableColumns.h"

#include "db/ServerSchema.h"
#include "db/SqlHelpers.h"
#include "db/Statement.h"

#include <QHash>
#include <QRegularExpression>
#include <QVariant>
#include <QSqlQuery>

QList<TableColumn> tableColumns(const QSqlDatabase& con, const QString& table)
{
    QList<TableColumn> columns;
    static const QRegularExpression sizeRe(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
    for (const DeclaredColumn& d : declaredColumns(con, table)) {
        TableColumn c;
        c.name = d.name;
        c.declaredType = d.decl;
        const QString type = c.declaredType.toUpper();
        const bool primaryKey = d.primaryKey;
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

namespace {

QString sqliteTypeOfServer(const QString& dataType, const QVariant& length)
{
    const QString t = dataType.toLower();
    if (t == QLatin1String("bigint") || t == QLatin1String("integer") || t == QLatin1String("smallint") ||
        t == QLatin1String("boolean"))
        return QStringLiteral("INTEGER");
    if (t == QLatin1String("double precision") || t == QLatin1String("real"))
        return QStringLiteral("REAL");
    if (t == QLatin1String("numeric"))
        return QStringLiteral("NUMERIC");
    if (t == QLatin1String("character varying") && !length.isNull())
        return QStringLiteral("VARCHAR(") + length.toString() + QLatin1Char(')');
    return QStringLiteral("TEXT");
}

} // namespace

QString schemaSpelling(const QString& table, const QString& name)
{
    static const QHash<QString, QHash<QString, QString>> spelling = [] {
        QHash<QString, QHash<QString, QString>> out;
        for (const SchemaTable& t : schemaTables()) {
            out[t.name.toLower()][QString()] = t.name;
            for (const QString& c : t.columns)
                out[t.name.toLower()][c.toLower()] = c;
        }
        return out;
    }();
    const QString known = spelling.value(table.toLower()).value(name.toLower());
    if (!known.isEmpty())
        return known;
    // The program names the user's columns UDF1, UDF2, ...
    static const QRegularExpression udf(QStringLiteral("^udf(\\d+)$"), QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = udf.match(name); m.hasMatch())
        return QStringLiteral("UDF") + m.captured(1);
    return name;
}

QList<DeclaredColumn> declaredColumns(const QSqlDatabase& con, const QString& table)
{
    QList<DeclaredColumn> out;
    if (con.driverName() == QLatin1String("QPSQL")) {
        Statement st(con,
                     QByteArrayView("SELECT column_name, data_type, character_maximum_length, is_nullable,"
                                    " column_default, is_identity FROM information_schema.columns WHERE table_schema ="
                                    " current_schema() AND table_name = ?1 ORDER BY ordinal_position"));
        st.bind(1, table.toLower());
        while (st.step()) {
            QString dflt = st.text(4);
            // "''::character varying", "0": the value without the server's cast.
            static const QRegularExpression cast(QStringLiteral("::[a-z ]+$"));
            dflt.remove(cast);
            out << DeclaredColumn{schemaSpelling(table, st.text(0)), sqliteTypeOfServer(st.text(1), st.value(2)),
                                  st.text(3) == QLatin1String("NO"), dflt, st.text(5) == QLatin1String("YES")};
        }
    } else {
        Statement st(con, QByteArrayView("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?1)"));
        st.bind(1, table);
        while (st.step())
            out << DeclaredColumn{st.text(0), st.text(1), st.int64(2) != 0, st.text(3), st.int64(4) > 0};
    }
    return out;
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
