/*
 * Works out a table's columns and the kind of value they hold from their declarations, without
 * looking at the data. declaredColumns() reads name, type and key flag from SQLite or from a
 * PostgreSQL catalogue and brings both to SQLite's form, so tableColumns() can classify them with
 * one set of rules. isNeverTouchedColumn() is a separate test by name that needs no connection.
 */
#include "db/TableColumns.h"

#include "db/ServerSchema.h"
#include "db/SqlHelpers.h"
#include "db/Statement.h"

#include <QRegularExpression>
#include <QSqlQuery>

namespace {

// name, SQLite's declared type, whether it is the primary key: from the
// file's PRAGMA table_info, or from the server's catalogue in the file's
// spelling (db/ServerSchema.h).
struct Declared
{
    QString name;
    QString type;
    bool primaryKey = false;
};

QList<Declared> declaredColumns(const QSqlDatabase& con, const QString& table)
{
    QList<Declared> out;
    if (con.driverName() == QLatin1String("QPSQL")) {
        Statement st(con, QByteArrayView("SELECT column_name, data_type, character_maximum_length, is_identity"
                                         " FROM information_schema.columns WHERE table_schema = current_schema()"
                                         " AND table_name = ?1 ORDER BY ordinal_position"));
        // PostgreSQL folds unquoted names to lower case, so the catalogue lookup needs the table
        // name in that form.
        st.bind(1, table.toLower());
        while (st.step()) {
            const bool identity = st.text(3) == QLatin1String("YES");
            // An identity column is reported as INTEGER and as primary key together, the pair that
            // tableColumns() turns into Key.
            out << Declared{schemaSpelling(table, st.text(0)),
                            identity ? QStringLiteral("INTEGER") : sqliteDeclOf(st.text(1), st.value(2)), identity};
        }
        return out;
    }
    QSqlQuery q(con);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("PRAGMA table_info(") + sqlName(table) + QLatin1Char(')')))
        return out;
    // Column 5 of table_info is the 1-based place in the primary key, 0 for a column outside it.
    while (q.next())
        out << Declared{q.value(1).toString(), q.value(2).toString(), q.value(5).toInt() > 0};
    return out;
}

} // namespace

QList<TableColumn> tableColumns(const QSqlDatabase& con, const QString& table)
{
    QList<TableColumn> columns;
    static const QRegularExpression sizeRe(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
    for (const Declared& d : declaredColumns(con, table)) {
        TableColumn c;
        c.name = d.name;
        c.declaredType = d.type;
        const QString type = c.declaredType.toUpper();
        const bool primaryKey = d.primaryKey;
        // The order of the tests matters: the key comes before the INT test, which would make it
        // YesNo. INT must start the type, so BIGINT ends as Number, as do REAL and an empty type.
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
        // VARCHAR(50) gives 50; DECIMAL(10,2) has no single number in its brackets and does not
        // match.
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
    // The list matches whole names, so Ad does not cover AddTime; the prefix test takes UDF1 and
    // udfNote alike.
    return fixed.contains(name, Qt::CaseInsensitive) || name.startsWith(QLatin1String("UDF"), Qt::CaseInsensitive);
}
