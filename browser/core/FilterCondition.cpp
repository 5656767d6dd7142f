/*
 * Builds an SQL condition from the stored filter rows, and reads and writes numbers and dates as
 * users type them. buildFilterCondition walks the rows, finds the column by caption and has
 * rowCondition make each piece, which in turn calls pieceCondition once per alternative value. Two
 * results must be kept apart along this path: nullopt means the row restricts nothing and drops
 * out, whereas "1 = 0" stays in the expression and matches no row. Typed values enter the text as
 * number spellings, as quoted literals, or as NULL tests when empty.
 */
#include "browser/core/FilterCondition.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <cmath>

namespace {

// A condition no row meets, in a spelling both engines take (a server wants
// a truth value where SQLite takes a number).
const QString kFalse = QStringLiteral("1 = 0");

// Operators that go into SQL as they are.
bool isSqlOperator(const QString& o)
{
    // The comparison is case-sensitive, so the operator must have passed through
    // canonicalOperator, which turns "like" into "LIKE".
    static const QStringList ops = {QStringLiteral("="),    QStringLiteral("<>"),      QStringLiteral(">"),
                                    QStringLiteral(">="),   QStringLiteral("<"),       QStringLiteral("<="),
                                    QStringLiteral("LIKE"), QStringLiteral("NOT LIKE")};
    return ops.contains(o);
}

QString columnName(const QString& dataField)
{
    return sqlColumnName(dataField);
}

} // namespace

// Names made of ASCII letters, digits and underscores go in bare. Others are quoted with inner
// quotes doubled: a"b becomes "a""b".
QString sqlColumnName(const QString& dataField)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    if (plain.match(dataField).hasMatch())
        return dataField;
    QString quoted = dataField;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString canonicalOperator(const QString& stored)
{
    // Blanks inside ("NOT  LIKE") count as one.
    QString o = stored.simplified();
    // The number operators are merged in because the text list lacks ">", ">=", "<" and "<=". Date
    // columns use the same set as numbers, and the Yes/No operators are in the text list already.
    static const QStringList known = [] {
        QStringList all = operatorsFor(ColumnKind::Text);
        for (const QString& op : operatorsFor(ColumnKind::Number))
            if (!all.contains(op))
                all << op;
        return all;
    }();
    for (const QString& k : known)
        if (o.compare(k, Qt::CaseInsensitive) == 0)
            return k;
    // An unknown operator is passed on, not rejected here; with a non-empty value pieceCondition
    // turns it into the false condition.
    return o;
}

namespace {

// "Vol*" becomes "Vol%" and "20?5" becomes "20_5". Signs that SQL already treats as wildcards stay
// as typed.
QString likePattern(QString v)
{
    v.replace(QLatin1Char('*'), QLatin1Char('%'));
    v.replace(QLatin1Char('?'), QLatin1Char('_'));
    v.replace(QLatin1Char('#'), QLatin1String("[0-9]"));
    return v;
}

// Steps 2 and 3 for one value (one alternative).
std::optional<QString> pieceCondition(const AdColumn& column, const QString& o, const QString& rawValue,
                                      const QLocale& locale)
{
    const QString f = columnName(column.DataField);
    const bool like = o == QLatin1String("LIKE") || o == QLatin1String("NOT LIKE");
    // Only LIKE and NOT LIKE translate wildcards; for "=" a "*" in the value remains a plain
    // character.
    const QString v = like ? likePattern(rawValue) : rawValue;
    auto binary = [&](const QString& x) { return f + QLatin1Char(' ') + o + QLatin1Char(' ') + x; };

    switch (column.Kind) {
    case ColumnKind::Number:
    case ColumnKind::YesNo: {
        // An empty value stands for NULL, taken as lower than any other: "=" and "<=" ask for
        // NULL, ">" and "<>" for anything else, and "<" can match nothing.
        if (v.isEmpty()) {
            if (o == QLatin1String("=") || o == QLatin1String("<="))
                return f + QLatin1String(" IS NULL");
            if (o == QLatin1String(">") || o == QLatin1String("<>"))
                return f + QLatin1String(" IS NOT NULL");
            if (o == QLatin1String("<") || o.isEmpty())
                return kFalse;
            // ">=" holds for every row under that reading, so no condition is made. LIKE and the
            // caption operators end here as well.
            return std::nullopt;
        }
        if (!isSqlOperator(o))
            return kFalse;
        // The two words are recognised only in this exact spelling, for number columns as well as
        // Yes/No ones: "=" with "Да" on Metallic gives Metallic = -1.
        if (v == QStringLiteral("Да"))
            return binary(QStringLiteral("-1"));
        if (v == QStringLiteral("Нет"))
            return binary(QStringLiteral("0"));
        if (const auto n = numberLiteral(v, locale))
            return binary(*n);
        return kFalse;
    }
    case ColumnKind::Date:
    case ColumnKind::DateTime: {
        // Unlike in the number branch, LIKE and NOT LIKE with an empty value act here as "=" and
        // "<>".
        if (v.isEmpty()) {
            if (o == QLatin1String("=") || o == QLatin1String("<=") || o == QLatin1String("LIKE"))
                return f + QLatin1String(" IS NULL");
            if (o == QLatin1String(">") || o == QLatin1String("<>") || o == QLatin1String("NOT LIKE"))
                return f + QLatin1String(" IS NOT NULL");
            if (o == QLatin1String("<") || o.isEmpty())
                return kFalse;
            return std::nullopt;
        }
        if (!isSqlOperator(o))
            return kFalse;
        const auto d = readUserDate(v);
        if (!d)
            return kFalse;
        // "5.3.24" is written as '2024-03-05' for a Date column and as '2024-03-05 00:00:00' for a
        // DateTime column, so a date typed without a time means midnight there.
        const QString text = column.Kind == ColumnKind::Date ? d->date().toString(QStringLiteral("yyyy-MM-dd"))
                                                             : d->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return binary(sqlLiteral(text));
    }
    case ColumnKind::Text:
        break;
    }

    struct Caption
    {
        const char* op;
        bool negated;
        bool leading;
        bool trailing;
    };
    // The spellings must stay equal to those in operatorsFor, since they are compared exactly
    // after canonicalOperator has run.
    static const Caption captions[] = {
        {"Содержит", false, true, true},      {"Не содержит", true, true, true},
        {"Начинается с", false, false, true}, {"Не начинается с", true, false, true},
        {"Кончается на", false, true, false}, {"Не кончается на", true, true, false},
    };
    for (const auto& c : captions) {
        if (o == QString::fromUtf8(c.op)) {
            // With the value "Audi", "Содержит" gives '%Audi%', "Начинается с" gives 'Audi%' and
            // "Кончается на" gives '%Audi'.
            const QString pattern =
                (c.leading ? QStringLiteral("%") : QString()) + v + (c.trailing ? QStringLiteral("%") : QString());
            return f + (c.negated ? QLatin1String(" NOT LIKE ") : QLatin1String(" LIKE ")) + sqlLiteral(pattern);
        }
    }
    if (!isSqlOperator(o))
        return kFalse;
    // Every comparison of texts folds case on both sides, as = does.
    if (!like)
        return QLatin1String("kvfold(") + f + QLatin1String(") ") + o + QLatin1String(" kvfold(") + sqlLiteral(v) +
               QLatin1Char(')');
    return binary(sqlLiteral(v));
}

// Only bracket characters count; anything else stored there is dropped.
QString brackets(const QString& stored, QChar bracket)
{
    QString t = stored.trimmed();
    // One stray character voids the whole entry, and a blank between two brackets counts as one,
    // since trimming removes only the outer blanks.
    for (QChar ch : t)
        if (ch != bracket)
            return {};
    return t;
}

QString conjunction(const QString& stored)
{
    const QString c = stored.trimmed();
    // The Russian word must be in capitals, while OR is accepted in any case. Everything else, an
    // empty entry included, means AND.
    if (c == QStringLiteral("ИЛИ") || c.compare(QLatin1String("OR"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("OR");
    return QStringLiteral("AND");
}

} // namespace

QString FilterCondition::where() const
{
    // An unknown field yields no condition at all, so the rows come unfiltered, whereas unbalanced
    // brackets yield none of them. Callers need status to tell the first case from an empty
    // filter.
    switch (status) {
    case Status::Ok:
        return text;
    case Status::UnknownField:
        return {};
    case Status::UnbalancedBrackets:
        return kFalse;
    }
    return {};
}

QString unbalancedBracketsMessage()
{
    return QStringLiteral("Количество открывающих и закрывающих скобок должно быть одинаково! Проверьте фильтры.");
}

std::optional<QString> rowCondition(const QString& leftBracket, const AdColumn& column, const QString& op,
                                    const QString& value, const QString& rightBracket, const QLocale& locale)
{
    const QString o = canonicalOperator(op);
    // A semicolon separates alternatives, except in the Ad column, where it is taken as part of
    // the searched text.
    if (column.DataField.compare(QLatin1String("Ad"), Qt::CaseInsensitive) != 0 && value.contains(QLatin1Char(';'))) {
        QStringList parts;
        // Empty pieces are kept: "5;" with "=" on Year gives (Year = 5 OR Year IS NULL).
        for (const QString& piece : value.split(QLatin1Char(';'))) {
            if (auto c = pieceCondition(column, o, piece, locale))
                parts << *c;
        }
        if (parts.isEmpty())
            return std::nullopt;
        // The extra brackets hold the alternatives together, because AND from a neighbouring row
        // would bind tighter than OR.
        return leftBracket + QLatin1Char('(') + parts.join(QLatin1String(" OR ")) + QLatin1Char(')') + rightBracket;
    }
    const auto c = pieceCondition(column, o, value, locale);
    if (!c)
        return std::nullopt;
    return leftBracket + *c + rightBracket;
}

FilterCondition buildFilterCondition(const QList<FilterRow>& rows, const AdCatalogue& catalogue, const QLocale& locale)
{
    QString cond;
    // Opening brackets of rows that added no condition wait for the next row
    // that does, so no conjunction is left dangling and the balance holds.
    QString pendingOpen;
    for (const FilterRow& row : rows) {
        if (!row.TurnOn)
            continue;
        // Disabled rows are skipped before this lookup, so only an enabled row with an unknown
        // caption can stop the build. It then discards the conditions gathered so far.
        const AdColumn* column = catalogue.byCaption(row.Field);
        if (!column)
            return {FilterCondition::Status::UnknownField, {}};
        const QString left = brackets(row.LeftBracket, QLatin1Char('('));
        const QString right = brackets(row.RightBracket, QLatin1Char(')'));
        const auto c = rowCondition(pendingOpen + left, *column, row.Op, row.Value, right, locale);
        if (c) {
            // The conjunction belongs to the row it precedes, so the first row that adds a
            // condition has its own ignored.
            if (!cond.isEmpty())
                cond += QLatin1Char(' ') + conjunction(row.Conj) + QLatin1Char(' ');
            cond += *c;
            pendingOpen.clear();
            continue;
        }
        // For example, a first row "(" with Year ">=" and no value adds nothing; when the next row
        // is Year = 5 with ")", the result is (Year = 5).
        pendingOpen += left;
        for (int i = 0; i < right.size(); ++i) {
            if (!pendingOpen.isEmpty())
                pendingOpen.chop(1); // a pair that encloses nothing
            else
                cond += QLatin1Char(')');
        }
    }
    // Brackets still waiting are put back so that the count below finds them unmatched.
    cond += pendingOpen;
    if (cond.count(QLatin1Char('(')) != cond.count(QLatin1Char(')')))
        return {FilterCondition::Status::UnbalancedBrackets, kFalse};
    return {FilterCondition::Status::Ok, cond};
}

QList<FilterRow> readFilterRows(const QSqlDatabase& db, QString* error)
{
    QList<FilterRow> rows;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // ID order decides how the rows are chained, as conjunctions and brackets refer to
    // neighbouring rows.
    if (!q.exec(QStringLiteral(
            "SELECT ID, TurnOn, Conj, LeftBracket, Field, Op, Value, RightBracket FROM tblAdFilters ORDER BY ID"))) {
        if (error)
            *error = q.lastError().text();
        return rows;
    }
    while (q.next()) {
        FilterRow r;
        r.ID = q.value(0).toLongLong();
        // NULL counts as off and any non-zero number, such as -1, as on.
        r.TurnOn = !q.value(1).isNull() && q.value(1).toLongLong() != 0;
        r.Conj = q.value(2).toString();
        r.LeftBracket = q.value(3).toString();
        r.Field = q.value(4).toString();
        r.Op = q.value(5).toString();
        r.Value = q.value(6).toString();
        r.RightBracket = q.value(7).toString();
        rows.append(r);
    }
    return rows;
}

// Doubles single quotes inside the text: O'Neil becomes 'O''Neil'.
QString sqlLiteral(const QString& text)
{
    QString v = text;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

std::optional<double> readNumber(const QString& text, const QLocale& locale)
{
    QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Digit groups split by a blank ("1 500", also the no-break spaces of
    // Russian and French writing) are one number in every locale.
    static const QRegularExpression blankGroups(
        QStringLiteral("^[+-]?\\d{1,3}(?:[ \\x{00a0}\\x{202f}\\x{2009}]\\d{3})+(?:[.,]\\d+)?$"));
    // "1 500,5" loses its blank and is read as 1500,5, while "12 34" does not form groups of three
    // and fails to read.
    if (blankGroups.match(t).hasMatch())
        t.remove(QRegularExpression(QStringLiteral("[ \\x{00a0}\\x{202f}\\x{2009}]")));
    bool ok = false;
    // The given locale has the first say, so "1,500" is 1500 in English and 1.5 in Russian. C
    // notation comes next, and a lone comma is taken as the decimal sign only when both have
    // failed.
    double d = locale.toDouble(t, &ok);
    if (!ok)
        d = QLocale::c().toDouble(t, &ok);
    if (!ok) {
        static const QRegularExpression comma(QStringLiteral("^[+-]?\\d+,\\d+$"));
        if (comma.match(t).hasMatch())
            d = QLocale::c().toDouble(QString(t).replace(QLatin1Char(','), QLatin1Char('.')), &ok);
    }
    if (!ok || !std::isfinite(d))
        return std::nullopt;
    return d;
}

std::optional<QString> numberLiteral(const QString& text, const QLocale& locale)
{
    const auto d = readNumber(text, locale);
    if (!d)
        return std::nullopt;
    // Whole numbers keep every typed digit; anything else is written from
    // the value read, so a separator means what it means in the locale.
    static const QRegularExpression digits(QStringLiteral("^[+-]?\\d+$"));
    QString t = text.trimmed();
    // A long run of digits, such as a 20-digit number, would lose its last places if it went
    // through a double. Only a leading plus is removed.
    if (digits.match(t).hasMatch()) {
        if (t.startsWith(QLatin1Char('+')))
            t.remove(0, 1);
        return t;
    }
    return QLocale::c().toString(*d, 'g', QLocale::FloatingPointShortest);
}

QString numberText(double value, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const double a = std::fabs(value);
    // Zero is tested separately because it lies below the 1e-6 limit. Values outside the range
    // switch to exponent form, which avoids long runs of zeros.
    const bool plain = a == 0 || (a >= 1e-6 && a < 1e21);
    return l.toString(value, plain ? 'f' : 'g', QLocale::FloatingPointShortest);
}

std::optional<QDateTime> readUserDate(const QString& text)
{
    static const QRegularExpression dayFirst(QStringLiteral(
        "^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{4}|\\d{2})(?:\\s+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    static const QRegularExpression iso(
        QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T](\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?$"));
    const QString t = text.trimmed();
    int day = 0, month = 0, year = 0;
    QRegularExpressionMatch m = dayFirst.match(t);
    if (m.hasMatch()) {
        day = m.captured(1).toInt();
        month = m.captured(2).toInt();
        year = m.captured(3).toInt();
        // Two-digit years turn at 30: 29 becomes 2029 and 30 becomes 1930.
        if (m.captured(3).size() == 2)
            year += year < 30 ? 2000 : 1900;
    } else {
        m = iso.match(t);
        if (!m.hasMatch())
            return std::nullopt;
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    // The patterns check only the digit count; this is where "31.02.2024" is turned down.
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    // Both patterns keep hour, minute and second in groups 4 to 6, so one reading serves either
    // form. "5.3.24 7:05" gives 07:05:00, and an hour of 24 makes the whole text unreadable.
    if (!m.captured(4).isEmpty()) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    return QDateTime(date, time);
}
