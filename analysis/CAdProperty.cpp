// Lookup from a tblAd column name to the CAd property that fills it.
#include "analysis/CAd.h"

#include <QHash>

#include <variant>

namespace {

using TextProperty = QString (CAd::*)();
using ConstTextProperty = QString (CAd::*)() const;
using FlagProperty = bool (CAd::*)();
using Getter = std::variant<TextProperty, ConstTextProperty, FlagProperty>;

// One row pairs a column name with the member function that computes its value; a getter with
// another signature needs its own alternative in Getter.
struct Entry
{
    const char* column;
    Getter get;
};

// A row's position is the index PropertyIndex returns, so reordering rows changes what a kept
// index means.
const Entry kProperties[] = {
    {"Model", &CAd::Model},
    {"Price", &CAd::Price},
    {"PriceCurrency", &CAd::PriceCurrency},
    {"Year", &CAd::Year},
    {"Distance", &CAd::Distance},
    {"State", &CAd::State},
    {"Color", &CAd::Color},
    {"ColorDesc", &CAd::ColorDesc},
    {"ColorExample", &CAd::ColorExample},
    {"Metallic", &CAd::Metallic},
    {"Corrosion", &CAd::Corrosion},
    {"Injector", &CAd::Injector},
    {"Automat", &CAd::Automat},
    {"Farkop", &CAd::Farkop},
    {"MulTLock", &CAd::MulTLock},
    {"CenterLock", &CAd::CenterLock},
    {"Tonic", &CAd::Tonic},
    {"AntiNoise", &CAd::AntiNoise},
    {"Phone1", &CAd::Phone1},
    {"Phone2", &CAd::Phone2},
};

// Column names compare without regard to case, as the database does. Callers
// spell them as the columns do, so a table of the exact names answers first.
int indexOf(const QString& columnName)
{
    // Built on the first call and only read afterwards.
    static const QHash<QString, int> exact = [] {
        QHash<QString, int> h;
        // A repeated name would keep its last row here, while the scan below would return its
        // first.
        for (std::size_t i = 0; i < std::size(kProperties); ++i)
            h.insert(QString::fromLatin1(kProperties[i].column), static_cast<int>(i));
        return h;
    }();
    if (const auto it = exact.constFind(columnName); it != exact.constEnd())
        return *it;
    // Reached by other spellings: "phone1" misses the hash and matches row 18 here.
    for (std::size_t i = 0; i < std::size(kProperties); ++i) {
        if (columnName.compare(QLatin1StringView(kProperties[i].column), Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// Resolving a name once lets a caller use Property(int) repeatedly without another lookup.
int CAd::PropertyIndex(const QString& columnName)
{
    return indexOf(columnName);
}

QVariant CAd::Property(int index)
{
    // The -1 for an unknown name ends here as an invalid QVariant.
    if (index < 0 || index >= static_cast<int>(std::size(kProperties)))
        return QVariant();
    // The result holds a QString or a bool, by the getter's type. Getters may change the object,
    // as Phone1 does.
    return std::visit([this](auto member) -> QVariant { return QVariant((this->*member)()); },
                      kProperties[index].get);
}

QVariant CAd::Property(const QString& columnName)
{
    return Property(indexOf(columnName));
}

bool CAd::HasProperty(const QString& columnName)
{
    return indexOf(columnName) >= 0;
}
