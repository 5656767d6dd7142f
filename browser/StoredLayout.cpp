/*
 * Converts the column settings between blank-separated text and lists, and works out which columns
 * to show and in what order. Item i of a list belongs to column i, so an unreadable item keeps its
 * place as nullopt instead of shifting those after it. load and save use the same keys behind the
 * caller's prefix.
 */
#include "browser/data/StoredLayout.h"

#include "browser/data/SettingStore.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

// "120,5 x 30" becomes 121, nullopt, 30: fractions are rounded, with halves going away from zero.
QList<std::optional<int>> StoredLayout::splitNumbers(const QString& text)
{
    QList<std::optional<int>> out;
    const QStringList items = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& item : items) {
        const std::optional<double> v = readLocaleNumber(item);
        out << (v ? std::optional<int>(static_cast<int>(std::lround(*v))) : std::nullopt);
    }
    return out;
}

StoredLayout StoredLayout::load(const SettingStore& store, const QString& prefix)
{
    StoredLayout l;
    l.widths = splitNumbers(store.value(prefix + QLatin1String("ColWidth")));
    const QStringList vis =
        store.value(prefix + QLatin1String("ColVisible")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& v : vis)
        l.visible << (v == QLatin1String("1")   ? std::optional<bool>(true)
                      : v == QLatin1String("0") ? std::optional<bool>(false)
                                                : std::nullopt);
    l.order = splitNumbers(store.value(prefix + QLatin1String("ColOrder")));
    return l;
}

void StoredLayout::save(SettingStore& store, const QString& prefix, bool withOrder) const
{
    QStringList w, v, o;
    for (int i = 0; i < widths.size(); ++i)
        w << QString::number(widths.at(i).value_or(0));
    for (int i = 0; i < visible.size(); ++i)
        v << (visible.at(i).value_or(true) ? QStringLiteral("1") : QStringLiteral("0"));
    for (int i = 0; i < order.size(); ++i)
        o << QString::number(order.at(i).value_or(i));
    store.setValue(prefix + QLatin1String("ColWidth"), w.join(QLatin1Char(' ')));
    store.setValue(prefix + QLatin1String("ColVisible"), v.join(QLatin1Char(' ')));
    // Without withOrder the ColOrder already in the store stays untouched.
    if (withOrder)
        store.setValue(prefix + QLatin1String("ColOrder"), o.join(QLatin1Char(' ')));
}

QList<int> StoredLayout::displayedColumns(int columnCount) const
{
    struct Placed
    {
        int column;
        int position;
    };
    QList<Placed> placed;
    QList<int> rest;
    for (int c = 0; c < columnCount; ++c) {
        // An empty optional does not equal false, so a column with an unreadable item stays
        // visible.
        if (c < visible.size() && visible.at(c) == false)
            continue;
        if (c < order.size() && order.at(c))
            placed.append({c, *order.at(c)});
        else
            rest << c;
    }
    // Stability keeps equal positions in column order. With order "2 0 x" and four visible
    // columns, the result is 1, 0, 2, 3.
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Placed& a, const Placed& b) { return a.position < b.position; });
    QList<int> out;
    for (const Placed& p : placed)
        out << p.column;
    return out + rest;
}

std::optional<double> readLocaleNumber(const QString& text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}
