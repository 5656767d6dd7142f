#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// How a column of the ad grid is shown, edited and filtered.
enum class ColumnKind { Text, Number, Date, DateTime, YesNo };

// One column of the ad grid: the header text the user sees (and the filter
// rows store in Field), the column of tblAd it shows, and its kind.
struct AdColumn
{
    QString Caption;
    QString DataField;
    ColumnKind Kind = ColumnKind::Text;
    // Declared size of a text column (VARCHAR(n)); 0 when it has none.
    int maxLength = 0;
    // A UDF<n> column the user added.
    bool isUserField = false;
};

// The ordered columns of the ad grid: the standard columns present in the
// open database's tblAd, then one per user field (UDF<n>, in table order).
class AdCatalogue
{
public:
    AdCatalogue() = default;
    explicit AdCatalogue(QList<AdColumn> columns) : m_columns(std::move(columns)) {}

    // Every standard column, in grid order, whether or not a database has it.
    static QList<AdColumn> standardColumns();
    // The catalogue of the database open on db. Missing tblAd gives an empty
    // catalogue and fills error. User field captions come from tblSettings
    // (the setting named like the field; empty when absent). A user field's
    // kind follows its declared type: REAL/DOUBLE/FLOAT/NUMERIC -> Number,
    // DATE/DATETIME -> Date, INTEGER/YESNO/BOOLEAN -> YesNo, anything else Text.
    static AdCatalogue fromDatabase(const QSqlDatabase& db, QString* error = nullptr);

    const QList<AdColumn>& columns() const { return m_columns; }
    int size() const { return static_cast<int>(m_columns.size()); }
    bool isEmpty() const { return m_columns.isEmpty(); }
    const AdColumn& at(int i) const { return m_columns.at(i); }

    // The first column whose caption equals caption exactly; null when none.
    const AdColumn* byCaption(const QString& caption) const;
    // The column showing dataField (compared without regard to ASCII case,
    // as the engine does); null when none.
    const AdColumn* byDataField(const QString& dataField) const;
    int indexOfDataField(const QString& dataField) const;
    QStringList captions() const;

    bool operator==(const AdCatalogue& other) const;

private:
    QList<AdColumn> m_columns;
};

bool operator==(const AdColumn& a, const AdColumn& b);

// The operators offered for a column of the kind, in drop-down order.
QStringList operatorsFor(ColumnKind kind);
