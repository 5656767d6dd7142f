#include "db/AdUpkeep.h"

#include "analysis/CAd.h"
#include "analysis/KvError.h"

#include <thread>

namespace {

// A number property's text ("NULL", digits) as the value to bind; false when
// the column could not take it.
bool numberValue(const QVariant& v, QVariant& out)
{
    if (v.typeId() == QMetaType::Bool) {
        out = v.toBool() ? -1 : 0;
        return true;
    }
    const QString text = v.toString().trimmed();
    if (text.isEmpty() || text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) {
        out = QVariant(QMetaType(QMetaType::Double));
        return true;
    }
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        out = -1;
        return true;
    }
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        out = 0;
        return true;
    }
    bool ok = false;
    const double d = text.toDouble(&ok);
    if (!ok)
        return false;
    out = d;
    return true;
}

bool isStoredEmptyText(const QVariant& v)
{
    return !v.isNull() && v.toString().isEmpty();
}

} // namespace

UpkeepResult AnalyseRow(const UpkeepRow& row, const QList<TableColumn>& columns, const ColorTable* colors)
{
    UpkeepResult r;
    CAd ad(colors);
    ad.Init(row.ad, row.newspaper, QString());
    int columnIndex = 0;
    auto add = [&](const QString& name, const QVariant& value) {
        r.columns << name;
        r.values << value;
        r.signature += static_cast<char>(columnIndex & 0x7F);
        r.signature += static_cast<char>(columnIndex >> 7);
    };
    auto cut = [](QString text, const TableColumn& c) {
        if (c.size > 0 && text.size() > c.size)
            text.truncate(c.size);
        return text;
    };
    for (qsizetype ci = 0; ci < columns.size(); ++ci) {
        const TableColumn& c = columns.at(ci);
        columnIndex = static_cast<int>(ci);
        if (IsNeverTouchedColumn(c.name))
            continue;
        const QString& name = c.name;
        try {
            if (name.compare(QLatin1String("Price"), Qt::CaseInsensitive) == 0) {
                if (row.newspaper != QStringLiteral("Шанс") || row.priceIsNull) {
                    QVariant price;
                    if (!numberValue(ad.Price(), price)) {
                        r.refused = true;
                        continue;
                    }
                    add(name, price);
                    columnIndex = -1; // the currency goes with the price
                    add(QStringLiteral("PriceCurrency"), ad.PriceCurrency());
                }
                continue;
            }
            if (name.compare(QLatin1String("PriceCurrency"), Qt::CaseInsensitive) == 0)
                continue;
            if (name.compare(QLatin1String("Phone1"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Phone2"), Qt::CaseInsensitive) == 0) {
                const bool first = name.compare(QLatin1String("Phone1"), Qt::CaseInsensitive) == 0;
                if (isStoredEmptyText(first ? row.phone1 : row.phone2))
                    add(name, cut(ad.Property(name).toString(), c));
                continue;
            }
            if (name.compare(QLatin1String("Phone1District"), Qt::CaseInsensitive) == 0 ||
                name.compare(QLatin1String("Phone2District"), Qt::CaseInsensitive) == 0) {
                const bool first = name.compare(QLatin1String("Phone1District"), Qt::CaseInsensitive) == 0;
                const QVariant& phone = first ? row.phone1 : row.phone2;
                r.districtSlots << static_cast<int>(r.values.size());
                r.lookupPhone << (phone.isNull() ? QString() : phone.toString());
                add(name, QString());
                continue;
            }
            const QVariant v = ad.Property(name);
            if (c.kind == TableColumn::Kind::Text) {
                add(name, cut(v.isValid() ? v.toString() : QString(), c));
                continue;
            }
            QVariant value;
            if (!v.isValid() || !numberValue(v, value)) {
                r.refused = true;
                continue;
            }
            add(name, value);
        } catch (...) {
            // A value that cannot be computed stays as it was.
        }
    }
    return r;
}

std::vector<UpkeepResult> AnalyseRows(const std::vector<UpkeepRow>& rows, const QList<TableColumn>& columns,
                                      const ColorTable* colors, int threads)
{
    std::vector<UpkeepResult> results(rows.size());
    const std::size_t n = rows.size();
    const std::size_t workers =
        std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(threads), n / 64 + 1));
    if (workers == 1) {
        for (std::size_t i = 0; i < n; ++i)
            results[i] = AnalyseRow(rows[i], columns, colors);
        return results;
    }
    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (std::size_t w = 0; w < workers; ++w) {
        pool.emplace_back([&, w]() {
            for (std::size_t i = w; i < n; i += workers)
                results[i] = AnalyseRow(rows[i], columns, colors);
        });
    }
    for (std::thread& t : pool)
        t.join();
    return results;
}
