/*
 * Translates between sort strings such as "City Desc" and one sign tag per column, held in m_tags
 * parallel to m_fields. A tag is "imgSign" for ascending or "imgSignDesc" for descending, with a
 * digit for the column's place when several are sorted. plainClick returns its new sort at once,
 * while multiClick only changes tags and shiftReleased later builds the sort from them.
 * restoreSigns goes the other way, from a sort string to tags.
 */
#include "browser/data/SortOrder.h"

#include <algorithm>

namespace {

bool endsWithDigit(const QString& s)
{
    return !s.isEmpty() && s.back().isDigit();
}

// Tags of a sort on several columns match "imgSign*#".
bool isNumberedTag(const QString& tag)
{
    return tag.startsWith(QLatin1String("imgSign")) && endsWithDigit(tag);
}

// Ignores case because restoreSigns copies the direction into the tag as it was written.
bool hasDesc(const QString& tag)
{
    return tag.contains(QLatin1String("Desc"), Qt::CaseInsensitive);
}

} // namespace

SortOrder::SortOrder(const QStringList& dataFields)
{
    setDataFields(dataFields);
}

void SortOrder::setDataFields(const QStringList& dataFields)
{
    // Signs follow their field by name to its new position, and new fields start without one.
    // columnOf searches the old m_fields, so the new lists are assigned only after the loop.
    QStringList tags;
    tags.reserve(dataFields.size());
    for (const QString& f : dataFields) {
        const int old = columnOf(f);
        tags << (old >= 0 ? m_tags.at(old) : QString());
    }
    m_fields = dataFields;
    m_tags = tags;
}

int SortOrder::columnOf(const QString& dataField) const
{
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields.at(i).compare(dataField, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString SortOrder::tag(int column) const
{
    return column >= 0 && column < m_tags.size() ? m_tags.at(column) : QString();
}

bool SortOrder::hasSigns() const
{
    for (const QString& t : m_tags)
        if (isSignName(t))
            return true;
    return false;
}

QString SortOrder::orderByClause(const QString& gridSort)
{
    // ID as the last key gives rows with equal values a fixed order.
    if (!gridSort.isEmpty())
        return gridSort + QLatin1String(", ID");
    const int id = columnOf(QStringLiteral("ID"));
    if (id >= 0)
        m_tags[id] = QStringLiteral("imgSign");
    return QStringLiteral("ID");
}

// Returns a sort only when the given one starts with a number and was replaced by "ID"; an empty
// sort marks the ID column but returns nullopt.
std::optional<QString> SortOrder::restoreSigns(const QString& gridSort)
{
    std::optional<QString> replaced;
    QString s = gridSort.isEmpty() ? QStringLiteral("ID") : gridSort;
    bool isNumber = false;
    s.section(QLatin1Char(' '), 0, 0).toDouble(&isNumber);
    if (isNumber) {
        s = QStringLiteral("ID");
        replaced = s;
    }
    const QStringList items = s.split(QLatin1Char(','));
    for (int i = 0; i < items.size(); ++i) {
        const QString item = items.at(i).trimmed();
        const int firstBlank = item.indexOf(QLatin1Char(' '));
        const int lastBlank = item.lastIndexOf(QLatin1Char(' '));
        const QString field = firstBlank < 0 ? item : item.left(firstBlank);
        const QString direction = lastBlank < 0 ? QString() : item.mid(lastBlank + 1);
        // "Price Desc, City" gives Price "imgSignDesc1" and City "imgSign2"; a single item gets no
        // digit. An unknown field is skipped but still uses up its number.
        QString name = QStringLiteral("imgSign") + direction;
        if (items.size() > 1)
            name += QString::number(i + 1);
        const int c = columnOf(field);
        if (c >= 0)
            m_tags[c] = name;
    }
    return replaced;
}

QString SortOrder::plainClick(int column)
{
    if (column < 0 || column >= m_tags.size())
        return {};
    // Copied before the loop clears every tag, since the old sign decides the new direction: none
    // or descending turns ascending, ascending turns descending.
    const QString old = m_tags.at(column);
    for (QString& t : m_tags)
        t.clear();
    QString sort = m_fields.at(column);
    if (old.isEmpty() || hasDesc(old)) {
        m_tags[column] = QStringLiteral("imgSign");
    } else {
        m_tags[column] = QStringLiteral("imgSignDesc");
        sort += QLatin1String(" Desc");
    }
    const QString& f = m_fields.at(column);
    m_merged = (f == QLatin1String("Phone1") || f == QLatin1String("Phone2")) ? f : QString();
    return sort;
}

void SortOrder::multiClick(int column)
{
    if (column < 0 || column >= m_tags.size())
        return;
    // Signs without a digit belong to a single-column sort and would not fit among numbered ones.
    // The clicked column is left alone because its own sign is handled below.
    for (int i = 0; i < m_tags.size(); ++i) {
        if (i == column)
            continue;
        if (m_tags.at(i) == QLatin1String("imgSign") || m_tags.at(i) == QLatin1String("imgSignDesc"))
            m_tags[i].clear();
    }
    QString& t = m_tags[column];
    if (t.isEmpty() || t == QLatin1String("imgSign") || t == QLatin1String("imgSignDesc")) {
        const QString next = nextSortSignName();
        // Three places are already taken, so a further column starts a new sort as its first key.
        if (next.isEmpty()) {
            clearSortSigns();
            m_tags[column] = QStringLiteral("imgSign1");
        } else {
            m_tags[column] = next;
        }
    } else if (hasDesc(t)) {
        t.remove(QLatin1String("Desc"), Qt::CaseInsensitive);
    } else {
        // Only the direction flips and the digit stays: "imgSign2" becomes "imgSignDesc2", and the
        // next click turns it back.
        t = QStringLiteral("imgSignDesc") + t.back();
    }
}

std::optional<QString> SortOrder::shiftReleased(const QString& gridSort)
{
    // Slots are indexed by the tag's digit, so the keys come out in the order of their numbers,
    // not of the columns: City "imgSign2" and Price "imgSignDesc1" give "Price Desc, City".
    QString places[3];
    for (int i = 0; i < m_tags.size(); ++i) {
        const QString& t = m_tags.at(i);
        if (!isNumberedTag(t))
            continue;
        const int n = t.back().digitValue();
        if (n < 1 || n > 3)
            continue;
        places[n - 1] = m_fields.at(i) + (hasDesc(t) ? QStringLiteral(" Desc") : QString());
    }
    QStringList parts;
    for (const QString& p : places)
        if (!p.isEmpty())
            parts << p;
    const QString sort = parts.join(QLatin1String(", "));
    // Without numbered signs, or with the sort already in force, there is nothing to apply and
    // m_merged stays as it was.
    if (sort.isEmpty() || sort == gridSort)
        return std::nullopt;
    m_merged.clear();
    return sort;
}

QString SortOrder::nextSortSignName() const
{
    int count = 0;
    for (const QString& t : m_tags)
        if (isNumberedTag(t) && isSignName(t))
            ++count;
    if (count >= 3)
        return {};
    return QStringLiteral("imgSign") + QString::number(count + 1);
}

void SortOrder::clearSortSigns()
{
    for (QString& t : m_tags)
        t.clear();
}

// Rebuilds the clause from dataFields, so no text of gridSort is copied into it: "price desc, Foo"
// with only Price known gives "Price" in quotes, then DESC, ID. A sort starting with a number
// yields just ID.
QString SortOrder::safeOrderBy(const QString& gridSort, const QStringList& dataFields)
{
    bool isNumber = false;
    gridSort.section(QLatin1Char(' '), 0, 0).toDouble(&isNumber);
    QStringList parts;
    if (!isNumber) {
        for (const QString& raw : gridSort.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QString item = raw.trimmed();
            const QString field = item.section(QLatin1Char(' '), 0, 0);
            const QString direction = item.contains(QLatin1Char(' ')) ? item.section(QLatin1Char(' '), -1) : QString();
            const auto known = std::find_if(dataFields.begin(), dataFields.end(), [&field](const QString& f) {
                return f.compare(field, Qt::CaseInsensitive) == 0;
            });
            if (known == dataFields.end())
                continue;
            QString name = *known;
            // Inside a quoted SQL identifier a quote mark is written twice.
            name.replace(QLatin1Char('"'), QLatin1String("\"\""));
            QString part = QLatin1Char('"') + name + QLatin1Char('"');
            if (direction.compare(QLatin1String("Desc"), Qt::CaseInsensitive) == 0)
                part += QLatin1String(" DESC");
            parts << part;
        }
    }
    parts << QStringLiteral("ID");
    return parts.join(QLatin1String(", "));
}

bool SortOrder::isSignName(const QString& name)
{
    // Matched exactly, case included, so a numbered tag such as "imgSign4" is no sign name and
    // hasSigns passes over it.
    static const QStringList names = {
        QStringLiteral("imgSign"),      QStringLiteral("imgSignDesc"),  QStringLiteral("imgSign1"),
        QStringLiteral("imgSign2"),     QStringLiteral("imgSign3"),     QStringLiteral("imgSignDesc1"),
        QStringLiteral("imgSignDesc2"), QStringLiteral("imgSignDesc3"),
    };
    return names.contains(name);
}
