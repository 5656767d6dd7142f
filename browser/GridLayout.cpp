/*
 * Converts between the look of a table view, in pixels, and a StoredLayout in twips, and moves
 * that layout to and from the settings. capture and apply are the two halves shared by both grids;
 * the save and restore functions add the key prefix and whatever is special to one grid. The
 * filter list's order is neither saved nor restored.
 */
#include "browser/widgets/GridLayout.h"

#include "browser/data/SettingStore.h"
#include "db/UserSettings.h"

#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace GridLayout {

StoredLayout capture(const QTableView* view, bool withOrder)
{
    StoredLayout l;
    const QHeaderView* h = view->horizontalHeader();
    const int n = view->model() ? view->model()->columnCount() : 0;
    for (int i = 0; i < n; ++i) {
        // A hidden section reports width 0, which restoring skips: it comes back at its own width.
        l.widths << static_cast<int>(std::lround(h->sectionSize(i) * kTwipsPerPx));
        l.visible << !h->isSectionHidden(i);
        // Entry i is the screen position of column i, not the column found at position i.
        if (withOrder)
            l.order << h->visualIndex(i);
    }
    return l;
}

void apply(QTableView* view, const StoredLayout& l)
{
    QHeaderView* h = view->horizontalHeader();
    const int n = view->model() ? view->model()->columnCount() : 0;
    for (int i = 0; i < n; ++i) {
        // A missing, null or zero width falls to the branch below, which only ever widens a
        // column, and leaves a hidden one alone.
        if (i < l.widths.size() && l.widths.at(i) && *l.widths.at(i) > 0)
            h->resizeSection(i, std::max(1, static_cast<int>(std::lround(*l.widths.at(i) / kTwipsPerPx))));
        else if (!h->isSectionHidden(i))
            h->resizeSection(i, std::max(h->sectionSize(i), h->sectionSizeHint(i))); // room for the caption
        if (i < l.visible.size() && l.visible.at(i))
            h->setSectionHidden(i, !*l.visible.at(i));
    }
    // Place columns by ascending target position, so a column once placed stays.
    QList<std::pair<int, int>> targets; // position, column
    // Positions outside 0..n-1 are dropped; a column without a target ends up wherever the moves
    // of the others leave it.
    for (int i = 0; i < n && i < l.order.size(); ++i)
        if (l.order.at(i) && *l.order.at(i) >= 0 && *l.order.at(i) < n)
            targets.append({*l.order.at(i), i});
    std::stable_sort(targets.begin(), targets.end());
    // With targets A=2, B=0, C=1 the order A B C becomes B A C, then B C A, and A is already in
    // place.
    for (const auto& [pos, col] : targets)
        h->moveSection(h->visualIndex(col), pos);
}

void saveAdGrid(const QTableView* view, SettingStore& store)
{
    const double twips = view->verticalHeader()->defaultSectionSize() * kTwipsPerPx;
    store.setValue(QStringLiteral("GridRowHeight"), QString::number(static_cast<float>(twips)));
    capture(view, true).save(store, QStringLiteral("Grid"), true);
}

void restoreAdGrid(QTableView* view, const SettingStore& store)
{
    // A height that is absent, unreadable or rounds to 0 leaves the view's own row height.
    if (const auto twips = readLocaleNumber(store.value(QStringLiteral("GridRowHeight")))) {
        const int px = static_cast<int>(std::lround(*twips / kTwipsPerPx));
        if (px > 0)
            view->verticalHeader()->setDefaultSectionSize(px);
    }
    apply(view, StoredLayout::load(store, QStringLiteral("Grid")));
}

void saveFilterGrid(const QTableView* view, SettingStore& store)
{
    capture(view, false).save(store, QStringLiteral("FltGrid"), false);
}

void restoreFilterGrid(QTableView* view, const SettingStore& store)
{
    StoredLayout l = StoredLayout::load(store, QStringLiteral("FltGrid"));
    // With no order entries apply makes no moves, even if the store holds some.
    l.order.clear();
    apply(view, l);
}

void saveListSize(UserSettings& settings, QSize twips)
{
    settings.set(UserSettings::Key::FilterWidth, QString::number(static_cast<float>(twips.width())));
    settings.set(UserSettings::Key::FilterHeight, QString::number(static_cast<float>(twips.height())));
}

QSize restoreListSize(const UserSettings& settings, QSize fallback)
{
    // Width and height fall back separately, so one unreadable number does not discard the other.
    const auto w = readLocaleNumber(settings.get(UserSettings::Key::FilterWidth, QString()));
    const auto h = readLocaleNumber(settings.get(UserSettings::Key::FilterHeight, QString()));
    return {w ? static_cast<int>(std::lround(*w)) : fallback.width(),
            h ? static_cast<int>(std::lround(*h)) : fallback.height()};
}

} // namespace GridLayout
