// Lookup from a tblAd column name to the CAd property that fills it.
#include "analysis/CAd.h"

#include <variant>

namespace {

using TextProperty = QString (CAd::*)();
using ConstTextProperty = QString (CAd::*)() const;
using FlagProperty = bool (CAd::*)();
using Getter = std::variant<TextProperty, ConstTextProperty, FlagProperty>;

struct Entry
{
    const char* column;
    Getter get;
};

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

// Column names compare without regard to case, as the database does.
const Entry* find(const QString& columnName)
{
    for (const Entry& e : kProperties) {
        if (columnName.compare(QLatin1StringView(e.column), Qt::CaseInsensitive) == 0)
            return &e;
    }
    return nullptr;
}

} // namespace

QVariant CAd::Property(const QString& columnName)
{
    const Entry* e = find(columnName);
    if (!e)
        return QVariant();
    return std::visit([this](auto member) -> QVariant { return QVariant((this->*member)()); }, e->get);
}

bool CAd::HasProperty(const QString& columnName)
{
    return find(columnName) != nullptr;
}
