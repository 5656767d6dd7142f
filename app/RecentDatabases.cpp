#include "app/RecentDatabases.h"

#include "db/ServerAddress.h"
#include "db/UserSettings.h"

#include <QDir>
#include <QFileInfo>

namespace {
const QString Section = QStringLiteral("Db");
const QString Key = QStringLiteral("Recent");
// A character no path on the desktop holds.
const QChar Separator = QLatin1Char('\n');
} // namespace

QStringList RecentDatabases::list()
{
    QStringList paths = UserSettings::instance().value(Section, Key).split(Separator, Qt::SkipEmptyParts);
    if (paths.size() > MaxCount)
        paths.resize(MaxCount);
    return paths;
}

void RecentDatabases::add(const QString& path)
{
    if (path.isEmpty())
        return;
    // A server's address is kept as given, never with a password.
    const QString file =
        isServerAddress(path) ? withoutPassword(path) : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList paths = list();
    paths.removeAll(file);
    paths.prepend(file);
    if (paths.size() > MaxCount)
        paths.resize(MaxCount);
    UserSettings::instance().setValue(Section, Key, paths.join(Separator));
}
