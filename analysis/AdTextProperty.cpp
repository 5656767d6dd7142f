// Lookup from a tblAd column name to the AdText property that fills it.
#include "analysis/AdText.h"

#include <QHash>

#include <variant>

namespace {

using TextProperty = QString (AdText::*)();
using ConstTextProperty = QString (AdText::*)() const;
using FlagProperty = bool (AdText::*)();
using Getter = std::variant<TextProperty, ConstTextProperty, FlagProperty>;

// Ties a column name to the getter that computes its value; the entry's position in the table
// serves as the property index.
struct Entry
{
    // Plain Latin-1 text, since both lookups in indexOf decode it as such.
    const char* column;
    Getter get;
};

// Reordering entries changes the indexes propertyIndex hands out. Names must stay unique even
// ignoring case, or the hash and the scan could pick different entries.
const Entry kProperties[] = {
    {"Model", &AdText::model},
    {"Price", &AdText::price},
    {"PriceCurrency", &AdText::priceCurrency},
    {"Year", &AdText::year},
    {"Distance", &AdText::distance},
    {"State", &AdText::state},
    {"Color", &AdText::color},
    {"ColorDesc", &AdText::colorDesc},
    {"ColorExample", &AdText::colorExample},
    {"Metallic", &AdText::metallic},
    {"Corrosion", &AdText::corrosion},
    {"Injector", &AdText::injector},
    {"Automat", &AdText::automat},
    {"Farkop", &AdText::farkop},
    {"MulTLock", &AdText::mulTLock},
    {"CenterLock", &AdText::centerLock},
    {"Tonic", &AdText::tonic},
    {"AntiNoise", &AdText::antiNoise},
    {"Phone1", &AdText::phone1},
    {"Phone2", &AdText::phone2},
};

// Column names compare without regard to case, as the database does. Callers
// spell them as the columns do, so a table of the exact names answers first.
int indexOf(const QString& columnName)
{
    // Built once, on the first call, and only read afterwards; C++ makes that initialisation
    // thread-safe.
    static const QHash<QString, int> exact = [] {
        QHash<QString, int> h;
        for (std::size_t i = 0; i < std::size(kProperties); ++i)
            h.insert(QString::fromLatin1(kProperties[i].column), static_cast<int>(i));
        return h;
    }();
    if (const auto it = exact.constFind(columnName); it != exact.constEnd())
        return *it;
    // Reached only when the exact spelling is absent: "phone1" misses the hash, then matches
    // "Phone1" here and gives 18.
    for (std::size_t i = 0; i < std::size(kProperties); ++i) {
        if (columnName.compare(QLatin1StringView(kProperties[i].column), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

int AdText::propertyIndex(const QString& columnName)
{
    return indexOf(columnName);
}

QVariant AdText::property(int index)
{
    // Also catches the -1 of an unknown column, which yields an invalid QVariant, while a getter's
    // null string still yields a valid one.
    if (index < 0 || index >= static_cast<int>(std::size(kProperties)))
        return QVariant();
    // The lambda is instantiated for each pointer type in Getter, so a QString or bool result is
    // wrapped alike.
    return std::visit([this](auto member) -> QVariant { return QVariant((this->*member)()); }, kProperties[index].get);
}

QVariant AdText::property(const QString& columnName)
{
    return property(indexOf(columnName));
}

bool AdText::hasProperty(const QString& columnName)
{
    return indexOf(columnName) >= 0;
}
