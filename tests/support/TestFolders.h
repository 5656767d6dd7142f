#pragma once

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

// Points the user's folders (data, cache, settings) at a folder of this test
// process alone, so that test programs running side by side never share a
// file such as the converted text page.
inline void IsolateUserFolders()
{
    static QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
}
