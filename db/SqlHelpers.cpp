/*
 * Runs single statements, turns values into pieces of SQL text and reads what a failed statement
 * means, for SQLite and the PostgreSQL server alike. The two date functions share one reader,
 * readDateTime, which returns nothing for a value it cannot read; both then give the empty text
 * without delimiters. The functions pass no state to one another between calls. Only
 * runForFirstValue touches a connection, and it alone throws.
 */
#include "db/SqlHelpers.h"

#include "analysis/KvError.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <optional>

QVariant runForFirstValue(const QSqlDatabase& con, const QString& sql, const QVariantList& binds)
{
    if (!con.isOpen())
        throw KvError(QStringLiteral("Нет открытой базы данных"), KvError::Kind::Database);
    QSqlQuery q(con);
    // One row at most is read, so the driver need not keep rows for going back.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        throw KvError(q.lastError().text(), KvError::Kind::Database);
    // next() is asked only of a statement that gives rows; an INSERT falls through to the invalid
    // QVariant, as does a query without rows.
    if (q.isSelect() && q.next())
        return q.value(0);
    return QVariant();
}

QString sqlText(const QVariant& value)
{
    QString text = value.isNull() ? QString() : value.toString();
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString sqlName(const QString& name)
{
    QString text = name;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

namespace {

// A date (and time) of a value: a QDate/QDateTime, or a text in ISO order
// (year first) or the Russian day.month.year order, with an optional time.
std::optional<QDateTime> readDateTime(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? std::optional<QDateTime>(dt) : std::nullopt;
    }
    if (value.typeId() == QMetaType::QDate) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDateTime>(QDateTime(d, QTime(0, 0))) : std::nullopt;
    }
    // Groups 1 and 3 both take up to four digits because either may be the year; their lengths
    // decide below.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\d{1,4})[-./](\d{1,2})[-./](\d{1,4})(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?\s*$)"));
    const QRegularExpressionMatch m = re.match(value.toString());
    if (!m.hasMatch())
        return std::nullopt;
    int year = 0, month = m.captured(2).toInt(), day = 0;
    QString yearText;
    // Four digits in front mean year first: "2024-3-5" gives day 5 of month 3. Anything else is
    // read day first: "5.3.24" gives the same date through the short-year rule below.
    if (m.captured(1).size() == 4) {
        yearText = m.captured(1);
        day = m.captured(3).toInt();
        if (m.captured(3).size() > 2)
            return std::nullopt;
    } else {
        day = m.captured(1).toInt();
        yearText = m.captured(3);
        if (m.captured(1).size() > 2 || yearText.size() == 3)
            return std::nullopt;
    }
    year = yearText.toInt();
    // The length of the text decides, not the number: "0024-01-01" stays in year 24, while
    // "1.1.24" becomes 2024.
    if (yearText.size() <= 2)
        year += year < 30 ? 2000 : 1900;
    // QDate checks the calendar: 31.02.2024 fits the expression but is refused here.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        // A bad time such as 25:00 makes the whole value unreadable, rather than leaving its date.
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}

} // namespace

QString sqlDate(const QVariant& value, const QString& delimiter)
{
    const auto dt = readDateTime(value);
    if (!dt)
        return QString();
    return delimiter + dt->date().toString(QStringLiteral("yyyy-MM-dd")) + delimiter;
}

QString sqlDateTime(const QVariant& value, const QString& delimiter)
{
    const auto dt = readDateTime(value);
    if (!dt)
        return QString();
    return delimiter + dt->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + delimiter;
}

QString textOrDefault(const QVariant& value, const QVariant& defaultValue)
{
    if (value.isNull() || !value.isValid() || value.toString().isEmpty())
        return defaultValue.isNull() ? QString() : defaultValue.toString();
    return value.toString();
}

bool hasField(const QSqlRecord& record, const QString& fieldName)
{
    for (int i = 0; i < record.count(); ++i) {
        // Compared by hand because QSqlRecord's own lookup by name ignores case.
        if (record.fieldName(i) == fieldName)
            return true;
    }
    return false;
}

bool isConstraintRefusal(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // The server's codes are five characters of SQLSTATE; SQLite's are
    // numbers of at most four digits (extended codes stay below 10000).
    if (code.size() == 5)
        return code.startsWith(QLatin1String("23"));
    // The low byte of an extended code is its primary code: 2067 (a UNIQUE refusal) & 0xFF is 19.
    // A code that is no number reads as 0 and gives false.
    return (code.toInt() & 0xFF) == 19; // SQLITE_CONSTRAINT
}

QString orderWithSqliteNulls(const QString& orderBy)
{
    // Only a comma outside parentheses ends a term: "coalesce(a, b), c DESC" gives two terms and
    // becomes "coalesce(a, b) NULLS FIRST, c DESC NULLS LAST".
    QStringList terms;
    int depth = 0;
    QString current;
    for (const QChar c : orderBy) {
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (c == QLatin1Char(',') && depth == 0) {
            terms << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    // The last term has no comma after it; a blank orderBy leaves no terms and gives the empty
    // text.
    if (!current.trimmed().isEmpty())
        terms << current.trimmed();
    for (QString& t : terms) {
        if (t.contains(QLatin1String(" NULLS "), Qt::CaseInsensitive))
            continue;
        t += t.endsWith(QLatin1String(" DESC"), Qt::CaseInsensitive) ? QStringLiteral(" NULLS LAST")
                                                                     : QStringLiteral(" NULLS FIRST");
    }
    return terms.join(QStringLiteral(", "));
}
