/*
 * Manages the columns users add to tblAd, named "UDF" plus a number. addUserField takes the next
 * free number from the table itself, builds the statements for the chosen type, runs them in a
 * transaction and stores the caption as a setting under the column's name. userFields goes the
 * other way: it reads the table's columns and derives caption, format and length from the settings
 * and the declared types. No separate list of the fields is kept, so the table's columns decide
 * which fields exist.
 */
#include "browser/data/UserFields.h"

#include "browser/data/SettingStore.h"
#include "db/ServerSchema.h"
#include "db/TableColumns.h"
#include "db/Transaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace {

struct AdColumn
{
    QString name;
    QString type; // as the file declares it
};

// tblAd's columns in the file's spelling and declarations, on either engine.
QList<AdColumn> adColumns(const QSqlDatabase& db, QString* error)
{
    QList<AdColumn> out;
    for (const TableColumn& c : tableColumns(db, QStringLiteral("tblAd")))
        out.append({c.name, c.declaredType});
    // An empty list is the sign of failure for callers; the text separates a missing table from a
    // connection that is not open.
    if (out.isEmpty() && error)
        *error = db.isOpen() ? QStringLiteral("Нет таблицы tblAd") : db.lastError().text();
    return out;
}

} // namespace

bool isUserFieldName(const QString& name)
{
    return name.startsWith(QLatin1String("UDF"), Qt::CaseInsensitive);
}

// Looks for the highest number and adds one, so gaps are not filled: UDF1 and UDF3 give 4. As
// numbers start at 1, 0 is free to mean failure.
int nextUdfNumber(const QSqlDatabase& db, QString* error)
{
    QString err;
    const QList<AdColumn> cols = adColumns(db, &err);
    if (cols.isEmpty()) {
        if (error)
            *error = err;
        return 0;
    }
    int highest = 0;
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    for (const AdColumn& c : cols) {
        if (!isUserFieldName(c.name))
            continue;
        const QString rest = c.name.mid(3);
        bool ok = false;
        const int n = rest.toInt(&ok);
        // Both tests are needed: toInt alone would take "+3" or "-3", while the pattern alone
        // would let through digits too long for an int. A bare "UDF" fails as well.
        if (!digits.match(rest).hasMatch() || !ok) {
            if (error)
                *error = QStringLiteral("Поле %1 не является полем пользователя с номером").arg(c.name);
            return 0;
        }
        highest = std::max(highest, n);
    }
    return highest + 1;
}

QStringList udfStatements(UdfType type, int n, bool server)
{
    const QString field = QStringLiteral("UDF") + QString::number(n);
    // The file's declared type; a server takes the type the schema maps it to.
    const auto add = [&](const QString& decl, const QString& rest = QString()) {
        return QStringLiteral("ALTER TABLE tblAd ADD COLUMN ") + field + QLatin1Char(' ') +
               (server ? serverColumnType(decl) : decl) + rest;
    };
    switch (type) {
    case UdfType::Text:
        // For n = 3 this adds UDF3 as VARCHAR(255) NOT NULL DEFAULT '' and then sets it to ''
        // where it is NULL, so existing ads hold an empty text.
        return {add(QStringLiteral("VARCHAR(255)"), QStringLiteral(" NOT NULL DEFAULT ''")),
                QStringLiteral("UPDATE tblAd SET ") + field + QStringLiteral("='' WHERE ") + field +
                    QStringLiteral(" IS NULL")};
    case UdfType::Number:
        // Numbers and dates carry no default, so existing ads hold NULL, meaning no value; a
        // yes/no field starts as 0.
        return {add(QStringLiteral("REAL"))};
    case UdfType::YesNo:
        return {add(QStringLiteral("INTEGER"), QStringLiteral(" NOT NULL DEFAULT 0"))};
    case UdfType::Date:
        return {add(QStringLiteral("DATE"))};
    }
    return {};
}

int addUserField(const QSqlDatabase& db, SettingStore& settings, UdfType type, const QString& caption, QString* error)
{
    if (caption.isEmpty() || caption.size() > 63) {
        if (error)
            *error = QStringLiteral("Название поля должно содержать от 1 до 63 символов");
        return 0;
    }
    // nextUdfNumber has already filled *error when it returns 0.
    const int n = nextUdfNumber(db, error);
    if (n == 0)
        return 0;
    Transaction transaction(db);
    if (!transaction.active()) {
        if (error)
            *error = transaction.errorText();
        return 0;
    }
    {
        // The inner block ends the query before the commit, so none of its statements is still
        // open on the connection then.
        QSqlQuery q(db);
        for (const QString& sql : udfStatements(type, n, db.driverName() == QLatin1String("QPSQL"))) {
            if (!q.exec(sql)) {
                if (error)
                    *error = q.lastError().text();
                return 0;
            }
        }
    }
    const QString name = QStringLiteral("UDF") + QString::number(n);
    // Written before the commit, so that a store working on the same connection puts the caption
    // into the same transaction as the column.
    settings.setValue(name, caption);
    if (!transaction.commit()) {
        if (error)
            *error = transaction.errorText();
        return 0;
    }
    return n;
}

QList<UserField> userFields(const QSqlDatabase& db, const SettingStore& settings)
{
    QList<UserField> out;
    static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
    for (const AdColumn& c : adColumns(db, nullptr)) {
        if (!isUserFieldName(c.name))
            continue;
        UserField f;
        f.name = c.name;
        // The key is rebuilt with a capital "UDF", as addUserField writes it: a column spelled
        // "udf3" still finds the caption under "UDF3".
        f.caption = settings.value(QStringLiteral("UDF") + c.name.mid(3));
        // Only the start of the declared type counts, in capitals: "integer" is a yes/no field,
        // "DOUBLE PRECISION" a number, "DATETIME" a date, and an unknown type falls to text.
        const QString t = c.type.toUpper();
        if (t.startsWith(QLatin1String("REAL")) || t.startsWith(QLatin1String("DOUBLE")))
            f.format = CellFormat::Number;
        else if (t.startsWith(QLatin1String("INT")) || t.startsWith(QLatin1String("YESNO")) ||
                 t.startsWith(QLatin1String("BOOL")))
            f.format = CellFormat::YesNo;
        else if (t.startsWith(QLatin1String("DATE")))
            f.format = CellFormat::Date;
        else
            f.format = CellFormat::Text;
        const QRegularExpressionMatch m = sized.match(t);
        // VARCHAR(255) gives 255; a text type without a size in brackets keeps 0.
        if (f.format == CellFormat::Text && m.hasMatch())
            f.maxLength = m.captured(1).toInt();
        out << f;
    }
    return out;
}
