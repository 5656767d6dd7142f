#pragma once

#include <QList>
#include <QString>

#include <optional>

class SettingStore;

// The stored layout of one grid's columns, as kept in the settings of the
// database: "<prefix>ColWidth", "<prefix>ColVisible" and (for the ad grid)
// "<prefix>ColOrder", one blank-separated item per column in column index
// order. A list shorter than the columns applies as far as it goes; an item
// that does not read is left out (nullopt) and leaves its column as it is.
struct StoredLayout
{
    QList<std::optional<int>> widths; // twips
    QList<std::optional<bool>> visible;
    QList<std::optional<int>> order; // display position per column

    static StoredLayout load(const SettingStore& store, const QString& prefix);
    // Writes the three lists (order only when withOrder). Items that are
    // nullopt are written as they would read back: width 0, visible, position i.
    void save(SettingStore& store, const QString& prefix, bool withOrder) const;

    // Column indices of the visible columns in display order, for columnCount
    // columns: stored visibility and positions where given, every other column
    // visible and after the placed ones in index order.
    QList<int> displayedColumns(int columnCount) const;

    static QList<std::optional<int>> splitNumbers(const QString& text);
};

// Reads a number written with a decimal point or a decimal comma; nullopt when
// it does not read.
std::optional<double> readLocaleNumber(const QString& text);

// Twips per device-independent pixel at 96 dpi.
constexpr double kTwipsPerPx = 15.0;
