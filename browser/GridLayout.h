#pragma once

#include "browser/data/StoredLayout.h"

#include <QSize>

class UserSettings;
class QTableView;
class SettingStore;

// Saving and restoring the look of the two grids of the ad browser in the
// settings of the database: the ad grid's row height ("GridRowHeight", twips),
// column widths, visibility and display order ("GridCol…"), and the filter
// list's widths and visibility ("FltGridCol…"). Every step ignores what does
// not fit: a shorter list applies as far as it goes.
namespace GridLayout {

StoredLayout capture(const QTableView* view, bool withOrder);
void apply(QTableView* view, const StoredLayout& layout);

void saveAdGrid(const QTableView* view, SettingStore& store);
void restoreAdGrid(QTableView* view, const SettingStore& store);
void saveFilterGrid(const QTableView* view, SettingStore& store);
void restoreFilterGrid(QTableView* view, const SettingStore& store);

// The filter list's size in twips, per user ("Settings"/"W" and "H").
void saveListSize(UserSettings& settings, QSize twips);
QSize restoreListSize(const UserSettings& settings, QSize fallback);

} // namespace GridLayout
