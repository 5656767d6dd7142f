/*
 * Builds the addresses of two newspaper sites from the user's settings, with built-in roots as
 * fallback. The page builders rely on root() having cut trailing slashes, because they append
 * paths that begin with one.
 */
#include "app/Sites.h"

#include "db/UserSettings.h"

namespace {
const char* const IzrukDefault = "http://www.irr.ru";
const char* const ChanceDefault = "http://www.reklama-shans.ru";

QString root(const char* key, const char* fallback)
{
    QString value = UserSettings::instance().value(QStringLiteral("Sites"), QLatin1String(key)).trimmed();
    if (value.isEmpty())
        value = QLatin1String(fallback);
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    return value;
}
} // namespace

namespace Sites {

QString izrukRoot()
{
    return root("Izruk", IzrukDefault);
}

QString chanceRoot()
{
    return root("Chance", ChanceDefault);
}

QString displayAddress(const QString& rootAddress)
{
    const qsizetype scheme = rootAddress.indexOf(QStringLiteral("://"));
    return scheme < 0 ? rootAddress : rootAddress.mid(scheme + 3);
}

QString hostName(const QString& rootAddress)
{
    QString host = displayAddress(rootAddress);
    if (host.startsWith(QStringLiteral("www."), Qt::CaseInsensitive))
        host.remove(0, 4);
    return host;
}

QString izrukStartPage()
{
    return izrukRoot() + QStringLiteral("/russian/");
}

QString chanceForm(const QString& theme)
{
    return chanceRoot() + QStringLiteral("/find/form/?THEME=") + theme;
}

} // namespace Sites
