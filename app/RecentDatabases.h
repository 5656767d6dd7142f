#pragma once

#include <QStringList>

// The databases the user opened last, newest first, at most five, per user
// ("Db"/"Recent" in the settings). A file that is gone stays listed (the menu
// shows it disabled) until newer ones push it out.
namespace RecentDatabases {

constexpr int MaxCount = 5;

QStringList list();
// path opened: it moves to the top.
void add(const QString& path);

} // namespace RecentDatabases
