/*
 * Defines the ad grid's columns and builds the list that fits a given database. A fixed table
 * supplies captions, field names and kinds; fromDatabase keeps the entries tblAd really has, adds
 * text sizes from the declarations, and appends the user's own fields. The resulting order
 * matters, because a column's index in it is what the stored layout refers to. Lookups by caption
 * are exact, while those by field name ignore case.
 */
#include "browser/core/AdColumn.h"

#include "db/TableColumns.h"

#include "analysis/AdText.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace {

struct StandardColumn
{
    const char* caption;
    const char* dataField;
    ColumnKind kind;
};

// The order here is the grid order. Captions also serve as keys: filter rows store them and
// byCaption compares them exactly, so a changed caption no longer matches rows saved with the
// former one.
const StandardColumn kStandard[] = {
    {"ID", "ID", ColumnKind::Number},
    {"Полный текст объявления", "Ad", ColumnKind::Text},
    {"Газета", "Newspaper", ColumnKind::Text},
    {"Дата публикации", "PubDate", ColumnKind::Date},
    {"Марка авто", "Model", ColumnKind::Text},
    {"Цена", "Price", ColumnKind::Number},
    {"Валюта цены", "PriceCurrency", ColumnKind::Text},
    {"Год выпуска", "Year", ColumnKind::Number},
    {"Пробег", "Distance", ColumnKind::Number},
    {"Состояние", "State", ColumnKind::Text},
    {"Цвет", "Color", ColumnKind::Text},
    {"Описание цвета", "ColorDesc", ColumnKind::Text},
    {"Пример цвета", "ColorExample", ColumnKind::Number},
    {"Металлик", "Metallic", ColumnKind::YesNo},
    {"Коррозия", "Corrosion", ColumnKind::YesNo},
    {"Инжектор", "Injector", ColumnKind::YesNo},
    {"КПП-автомат", "Automat", ColumnKind::YesNo},
    {"Фаркоп", "Farkop", ColumnKind::YesNo},
    {"MulTLock", "MulTLock", ColumnKind::YesNo},
    {"Центральный замок", "CenterLock", ColumnKind::YesNo},
    {"Тонировка", "Tonic", ColumnKind::YesNo},
    {"Шумоизоляция", "AntiNoise", ColumnKind::YesNo},
    {"Телефон 1", "Phone1", ColumnKind::Text},
    {"Телефон 2", "Phone2", ColumnKind::Text},
    {"Район телефона 1", "Phone1District", ColumnKind::Text},
    {"Район телефона 2", "Phone2District", ColumnKind::Text},
    {"Заметки пользователя", "UserNotes", ColumnKind::Text},
    {"Время извлечения", "AddTime", ColumnKind::DateTime},
    {"Избранное", "Favorites", ColumnKind::YesNo},
    {"Цена, $", "PriceUsd", ColumnKind::Number},
    {"Оценка, $", "FairPrice", ColumnKind::Number},
    {"Отклонение, %", "PriceDeviation", ColumnKind::Number},
    {"Объявлений с тел.", "PhoneAds", ColumnKind::Number},
    {"Перекупщик?", "Dealer", ColumnKind::YesNo},
    {"Впервые", "FirstSeen", ColumnKind::DateTime},
    {"Цена тогда, $", "FirstPrice", ColumnKind::Number},
};

// "VARCHAR( 50 )" gives 50. "TEXT" gives 0, and so does "NUMERIC(10,2)", since only a single
// number in brackets matches.
int declaredSize(const QString& type)
{
    static const QRegularExpression size(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
    const auto m = size.match(type);
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

// Matches parts of the declared type, so "BIGINT" counts as INT and gives YesNo. DATETIME contains
// DATE and gives Date; a user field is never of kind DateTime.
ColumnKind userFieldKind(const QString& declared)
{
    const QString t = declared.toUpper();
    if (t.contains(QLatin1String("DATE")))
        return ColumnKind::Date;
    if (t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DOUB")) || t.contains(QLatin1String("FLOA")) ||
        t.contains(QLatin1String("NUMERIC")))
        return ColumnKind::Number;
    if (t.contains(QLatin1String("INT")) || t.contains(QLatin1String("YESNO")) || t.contains(QLatin1String("BOOL")))
        return ColumnKind::YesNo;
    return ColumnKind::Text;
}

} // namespace

QList<AdColumn> AdCatalogue::standardColumns()
{
    QList<AdColumn> list;
    // Sizes start at 0 here; fromDatabase fills them in for text columns once the declarations are
    // known.
    for (const auto& s : kStandard)
        list.append(AdColumn{QString::fromUtf8(s.caption), QString::fromLatin1(s.dataField), s.kind, 0, false});
    return list;
}

AdCatalogue AdCatalogue::fromDatabase(const QSqlDatabase& db, QString* error)
{
    struct Declared
    {
        QString name;
        QString type;
    };
    QList<Declared> table;
    // The file's declarations, or the server's in the file's spelling.
    for (const TableColumn& c : tableColumns(db, QStringLiteral("tblAd")))
        table.append({c.name, c.declaredType});
    if (table.isEmpty()) {
        if (error)
            *error = QStringLiteral("no table tblAd");
        return {};
    }
    // The returned pointer points into table, which must therefore not change after this point.
    auto find = [&](const QString& name) -> const Declared* {
        for (const auto& c : table)
            if (c.name.compare(name, Qt::CaseInsensitive) == 0)
                return &c;
        return nullptr;
    };

    QList<AdColumn> list;
    // Each column is a copy, because its size is set before it is appended. A standard column
    // missing from tblAd is skipped, which moves the later ones to lower indices.
    for (AdColumn c : standardColumns()) {
        if (const Declared* t = find(c.DataField)) {
            // Ad holds the whole text whatever an older file declares for it.
            if (c.DataField == QLatin1String("Ad"))
                c.maxLength = static_cast<int>(AdText::kMaxAdLength);
            else if (c.Kind == ColumnKind::Text)
                c.maxLength = declaredSize(t->type);
            list.append(c);
        }
    }
    // The whole name must match: "udf12" is a user field, while "UDF" and "UDF1x" are not and stay
    // out of the grid.
    static const QRegularExpression udf(QStringLiteral("^UDF\\d+$"), QRegularExpression::CaseInsensitiveOption);
    for (const auto& t : table) {
        if (!udf.match(t.name).hasMatch())
            continue;
        AdColumn c;
        c.DataField = t.name;
        c.Kind = userFieldKind(t.type);
        c.maxLength = c.Kind == ColumnKind::Text ? declaredSize(t.type) : 0;
        c.isUserField = true;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (q.prepare(QStringLiteral("SELECT SettingValue FROM tblSettings WHERE SettingName = ?"))) {
            // Dropping the first three letters and putting "UDF" in front makes the setting name
            // upper case whatever the table's spelling: "udf7" looks up "UDF7".
            q.addBindValue(QString(QLatin1String("UDF") + t.name.mid(3)));
            if (q.exec() && q.next())
                c.Caption = q.value(0).toString();
        }
        // The field is added even when its caption could not be read; it then has an empty caption
        // and can still be found by field name.
        list.append(c);
    }
    return AdCatalogue(std::move(list));
}

const AdColumn* AdCatalogue::byCaption(const QString& caption) const
{
    // If a user field carries the same caption as a standard column, the standard one is found, as
    // it comes earlier in a catalogue built by fromDatabase.
    for (const auto& c : m_columns)
        if (c.Caption == caption)
            return &c;
    return nullptr;
}

const AdColumn* AdCatalogue::byDataField(const QString& dataField) const
{
    const int i = indexOfDataField(dataField);
    // The pointer refers to an element of this catalogue and must not outlive it.
    return i < 0 ? nullptr : &m_columns.at(i);
}

int AdCatalogue::indexOfDataField(const QString& dataField) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).DataField.compare(dataField, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QStringList AdCatalogue::captions() const
{
    QStringList list;
    for (const auto& c : m_columns)
        list << c.Caption;
    return list;
}

bool AdCatalogue::operator==(const AdCatalogue& other) const
{
    // The order counts too: the same columns in a different sequence make unequal catalogues.
    return m_columns == other.m_columns;
}

bool operator==(const AdColumn& a, const AdColumn& b)
{
    // Lists every member of AdColumn; a member added there must be added here, or catalogues
    // differing only in it compare equal.
    return a.Caption == b.Caption && a.DataField == b.DataField && a.Kind == b.Kind && a.maxLength == b.maxLength &&
           a.isUserField == b.isUserField;
}

// canonicalOperator builds its list of known spellings from the Text and Number lists. An operator
// added here also needs handling in pieceCondition, which otherwise answers a non-empty value with
// a condition no row meets.
QStringList operatorsFor(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Text:
        return {QStringLiteral("="),
                QStringLiteral("<>"),
                QStringLiteral("Содержит"),
                QStringLiteral("Не содержит"),
                QStringLiteral("Начинается с"),
                QStringLiteral("Не начинается с"),
                QStringLiteral("Кончается на"),
                QStringLiteral("Не кончается на"),
                QStringLiteral("LIKE"),
                QStringLiteral("NOT LIKE")};
    case ColumnKind::Number:
    case ColumnKind::Date:
    case ColumnKind::DateTime:
        return {QStringLiteral("="), QStringLiteral(">"),  QStringLiteral(">="),
                QStringLiteral("<"), QStringLiteral("<="), QStringLiteral("<>")};
    case ColumnKind::YesNo:
        return {QStringLiteral("="), QStringLiteral("<>")};
    }
    return {};
}
